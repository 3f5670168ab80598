// The calculator in a real terminal, used as a person would: a tmux pane
// of a private tmux server runs the program; send-keys types (-H for raw
// bytes), capture-pane reads the screen, pipe-pane records every byte the
// program writes. A small shell script around the program records the
// terminal's modes before and after, and the exit code.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/worked_dialogues.h"

namespace terminal_e2e {
using e2e::dialogue;
using e2e::worked_dialogues;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    pclose(pipe);
  }
  return output;
}

inline std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

inline std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Deadlines in the tests are what a quiet machine needs; every wait allows
// five times as much, as a loaded 2-core machine may need.
inline bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + 5 * timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// pt_BR.UTF-8, the locale of a Brazilian machine (decimal comma), made by
// localedef from the package locales into the build folder, as it needs no
// root: the folder to give as LOCPATH. Made once, under a temporary name
// and renamed, so a run cut short never leaves half a locale.
inline std::string brazilian_locale_folder() {
  const fs::path folder = VP_LOCALE_FOLDER;
  const fs::path locale = folder / "pt_BR.UTF-8";
  if (!fs::exists(locale)) {
    const fs::path making = folder / ("pt_BR.UTF-8." + std::to_string(getpid()));
    fs::create_directories(folder);
    run("localedef -i pt_BR -f UTF-8 " + quoted(making.string()) + " 2>&1");
    std::error_code ignored;
    fs::rename(making, locale, ignored);
    fs::remove_all(making, ignored);
  }
  return folder.string();
}

inline std::string padded(std::string line) {
  line.resize(80, ' ');
  return line;
}

// The pane the program runs in.
struct pane_setup {
  std::string term = "tmux-256color";
  int columns = 80;
  int rows = 25;
  std::string lang = "C.UTF-8";
  std::string locale_path;  // LOCPATH, where the C library also looks for locales
  bool wait_for_prompt = true;  // the first prompt is on the screen before the test goes on
};

class terminal_program : public ::testing::Test {
 protected:
  void SetUp() override { start(pane_setup{}); }

  void start(const pane_setup& setup) {
    char pattern[] = "/tmp/vp-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    socket = "vp-" + std::to_string(getpid()) + "-" + fs::path(folder).filename().string();
    std::ofstream script(folder / "run.sh");
    // The program starts once pipe-pane records the pane ("go").
    script << "cd " << quoted(folder) << "\n"
           << "export TERM=" << setup.term << " LANG=" << setup.lang << " LC_ALL=" << setup.lang << "\n"
           << (setup.locale_path.empty() ? "" : "export LOCPATH=" + quoted(setup.locale_path) + "\n")
           << "while [ ! -e go ]; do sleep 0.05; done\n"
           << "stty -a > before\n"
           << "sh -c 'echo $$ > pid; exec " << VP_TERMINAL_COMMAND << "'\n"
           << "echo $? > code.tmp && mv code.tmp code\n"
           << "stty -a > after\n"
           << "echo restored\n"
           << "exec sleep 100000\n";
    script.close();
    setenv("LANG", "C.UTF-8", 1);
    tmux("-f /dev/null new-session -d -x " + std::to_string(setup.columns) + " -y " + std::to_string(setup.rows) +
         " -s program " + quoted("sh " + (folder / "run.sh").string()));
    tmux("pipe-pane -o -t program " + quoted("cat >> " + (folder / "output").string()));
    std::ofstream(folder / "go").close();
    started = true;
    if (setup.wait_for_prompt) {
      ASSERT_TRUE(wait_for_row("N=? ", 10s)) << dump();
    }
  }

  // Raw bytes, as a terminal sends them: "1b 5b 41" is Up.
  void send_bytes(const std::string& hex) { tmux("send-keys -t program -H " + hex); }

  // Every byte the program has written to the terminal so far.
  std::string output() { return read_file(folder / "output"); }

  void TearDown() override { stop(); }

  // The tmux server and the pane's folder gone: start() may run again.
  void stop() {
    if (!started) return;
    tmux("kill-server");
    fs::remove_all(folder);
    started = false;
  }

  std::string tmux(const std::string& arguments) {
    return run(std::string(VP_TMUX) + " -L " + socket + " " + arguments + " 2>&1");
  }

  // The pane's rows, each padded to 80 columns.
  std::vector<std::string> screen() {
    std::vector<std::string> rows;
    std::istringstream text(tmux("capture-pane -p -t program"));
    std::string line;
    // capture-pane leaves out the spaces at the ends of rows.
    while (std::getline(text, line)) rows.push_back(line.size() < 80 ? padded(line) : line);
    return rows;
  }

  // The 1-based row that starts with prefix, or 0.
  int find_row(const std::string& prefix) {
    const std::vector<std::string> rows = screen();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].rfind(prefix, 0) == 0) return static_cast<int>(i) + 1;
    }
    return 0;
  }

  bool screen_contains(const std::string& text) {
    for (const std::string& row : screen()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  bool wait_for_row(const std::string& prefix, std::chrono::milliseconds timeout = 5s) {
    return wait_until([&] { return find_row(prefix) != 0; }, timeout);
  }

  std::string dump() {
    std::string text;
    for (const std::string& row : screen()) text += "|" + row + "|\n";
    return text;
  }

  // Literal text, then Enter when asked.
  void type(const std::string& text) { tmux("send-keys -t program -l -- " + quoted(text)); }
  void key(const std::string& name) { tmux("send-keys -t program " + name); }

  void enter(const std::string& value, const std::string& next_prompt = "") {
    type(value);
    key("Enter");
    if (!next_prompt.empty()) {
      ASSERT_TRUE(wait_for_row(next_prompt)) << "after " << value << "\n" << dump();
    }
  }

  void run_dialogue(const std::string& n, const std::string& h, const std::string& b, const std::string& z,
                    const std::vector<std::string>& v, const std::vector<std::string>& y) {
    enter(n, "H=? ");
    enter(h, "B=? ");
    enter(b, "Z=? ");
    enter(z, "ENTRE COM OS VALORES DAS VELOCIDADES");
    for (const auto& value : v) enter(value);
    ASSERT_TRUE(wait_for_row("ENTRE COM OS VALORES CORRESPONDENTES")) << dump();
    for (const auto& value : y) enter(value);
  }

  // The program's exit code, once it has ended.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 5s) {
    if (!wait_until([&] { return fs::exists(folder / "code"); }, timeout)) return std::nullopt;
    return std::stoi(read_file(folder / "code"));
  }

  // The terminal as it was before the program: the same modes, the main
  // screen, the cursor shown, and the shell's next line in plain colours.
  void expect_terminal_restored() {
    ASSERT_TRUE(wait_until([&] { return screen_contains("restored"); }, 3s)) << dump();
    EXPECT_EQ(read_file(folder / "after"), read_file(folder / "before"));
    EXPECT_EQ(tmux("display-message -p -t program '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    std::istringstream coloured(tmux("capture-pane -e -p -t program"));
    std::string line;
    while (std::getline(coloured, line)) {
      if (line.find("restored") != std::string::npos) {
        EXPECT_EQ(line, "restored");
      }
    }
  }

  pid_t program_pid() { return static_cast<pid_t>(std::stoi(read_file(folder / "pid"))); }

  fs::path folder;
  std::string socket;
  bool started = false;
};

}  // namespace terminal_e2e
