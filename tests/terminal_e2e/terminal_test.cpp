// The calculator in a real terminal, used as a person would: an 80 x 25
// tmux pane of a private tmux server runs the program; send-keys types,
// capture-pane reads the screen. A small shell script around the program
// records the terminal's modes before and after, and the exit code.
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

namespace {

using e2e::dialogue;
using e2e::worked_dialogues;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    pclose(pipe);
  }
  return output;
}

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Deadlines in the tests are what a quiet machine needs; every wait allows
// five times as much, as a loaded 2-core machine may need.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + 5 * timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

std::string padded(std::string line) {
  line.resize(80, ' ');
  return line;
}

class terminal_program : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vp-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    socket = "vp-" + std::to_string(getpid()) + "-" + fs::path(folder).filename().string();
    std::ofstream script(folder / "run.sh");
    script << "cd " << quoted(folder) << "\n"
           << "export TERM=tmux-256color LANG=C.UTF-8\n"
           << "stty -a > before\n"
           << "sh -c 'echo $$ > pid; exec " << VP_TERMINAL_COMMAND << "'\n"
           << "echo $? > code.tmp && mv code.tmp code\n"
           << "stty -a > after\n"
           << "echo restored\n"
           << "exec sleep 100000\n";
    script.close();
    setenv("LANG", "C.UTF-8", 1);
    tmux("-f /dev/null new-session -d -x 80 -y 25 -s program " + quoted("sh " + (folder / "run.sh").string()));
    ASSERT_TRUE(wait_for_row("N=? ", 10s)) << dump();
  }

  void TearDown() override {
    tmux("kill-server");
    fs::remove_all(folder);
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
  void type(const std::string& text) { tmux("send-keys -t program -l " + quoted(text)); }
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
};

TEST_F(terminal_program, shows_the_title_screen_in_light_grey_on_black) {
  const std::vector<std::string> rows = screen();
  ASSERT_EQ(rows.size(), 25u) << dump();
  const std::vector<std::pair<int, std::string>> expected_rows = {
      {1, "PROGRAMA PARA O CALCULO DA VELOCIDADE MEDIA E DOS COEFICIENTES"},
      {2, "DE CORIOLIS E BOUSSINESQ EM UM PERFIL DE VELOCIDADE DE UM ESCOAMENTO"},
      {3, "EM UM CANAL TRAPEZOIDAL OU PARA UMA LARGURA DE FUNDO GRANDE PARA UM"},
      {4, "ESCOAMENTO BIDIMENSIONAL"},
      {5, ""},
      {6, ""},
      {7, "ENTRE COM O NUMERO DE PONTOS DO PERFIL DE VELOCIDADE"},
      {8, "N=?"},
  };
  for (const auto& [row, line] : expected_rows) {
    EXPECT_EQ(padded(rows[static_cast<size_t>(row - 1)]).substr(0, 78), padded(line).substr(0, 78)) << row;
  }
  for (size_t row = 9; row < 25; ++row) EXPECT_EQ(padded(rows[row]), std::string(80, ' ')) << "row " << row + 1;
  // Light grey (the nearest of the 256 colours) on black.
  const std::string coloured = tmux("capture-pane -e -p -t program -S 0 -E 0");
  EXPECT_NE(coloured.find("38;5;248"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("48;5;16"), std::string::npos) << coloured;
  // The cursor waits after "N=? ".
  EXPECT_EQ(tmux("display-message -p -t program '#{cursor_x} #{cursor_y} #{cursor_flag}'"), "4 7 1\n");
}

class whole_dialogue : public terminal_program, public ::testing::WithParamInterface<dialogue> {};

TEST_P(whole_dialogue, gives_its_result_line_and_a_key_at_the_prompt_ends_the_program) {
  const dialogue& d = GetParam();
  run_dialogue(d.n, d.h, d.b, d.z, d.v, d.y);
  ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
  EXPECT_EQ(find_row("Press any key to continue"), 25);
  const int heading = find_row("     VEL MEDIA   ALFA    BETA");
  ASSERT_NE(heading, 0) << dump();
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[static_cast<size_t>(heading)].substr(0, 12), "       (m/s)");
  EXPECT_EQ(padded(rows[static_cast<size_t>(heading + 1)]).substr(0, d.result.size()), d.result) << dump();

  type("x");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

INSTANTIATE_TEST_SUITE_P(profiles, whole_dialogue, ::testing::ValuesIn(worked_dialogues()));

TEST_F(terminal_program, refused_keystrokes_leave_the_line_unchanged) {
  struct keystroke {
    std::string key;
    bool shows;
  };
  // In order, on the line of N: letters, a second sign and a character
  // outside the screen's code page are refused.
  const std::vector<keystroke> keystrokes = {
      {"a", false}, {"-", true}, {"-", false}, {"1", true}, {"€", false}, {"2", true}, {"+", false},
  };
  std::string line = "N=? ";
  for (const auto& [typed, shows] : keystrokes) {
    SCOPED_TRACE("key " + typed);
    const std::vector<std::string> before = screen();
    type(typed);
    if (shows) {
      line += typed;
      EXPECT_TRUE(wait_for_row(line, 2s)) << dump();
    } else {
      std::this_thread::sleep_for(200ms);
      EXPECT_EQ(screen(), before);
    }
  }
}

// Twelve points run past the arrays: six boxes in a row, each answered Yes
// by another of the box's keys; then the result, with nothing of the boxes
// left on the screen.
TEST_F(terminal_program, error_dialogs_for_twelve_points_are_answered_by_keys) {
  std::vector<std::string> heights;
  for (int i = 0; i < 12; ++i) heights.push_back(std::to_string(i));
  run_dialogue("12", "11", "2", "0", std::vector<std::string>(12, "1"), heights);
  const std::vector<std::vector<std::string>> yes_keys = {
      {"y"}, {"Y"}, {"Enter"}, {"Space"}, {"Tab", "Tab", "Enter"}, {"Right", "Left", "Enter"},
  };
  for (size_t i = 0; i < yes_keys.size(); ++i) {
    const std::string line = "Line:" + std::to_string(35 + i);
    SCOPED_TRACE(line);
    ASSERT_TRUE(wait_until([&] { return screen_contains(line); }, 5s)) << dump();
    EXPECT_TRUE(screen_contains("Unhandled Error #9")) << dump();
    EXPECT_TRUE(screen_contains("Subscript out of range")) << dump();
    EXPECT_TRUE(screen_contains("Continue?")) << dump();
    EXPECT_TRUE(screen_contains("[ Yes  ]")) << dump();
    for (const std::string& name : yes_keys[i]) key(name);
  }
  ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
  EXPECT_TRUE(wait_for_row("        0.91     1.21    1.10")) << dump();
  for (const std::string& row : screen()) {
    EXPECT_EQ(row.find("Unhandled"), std::string::npos) << dump();
    EXPECT_EQ(row.find("\u2502"), std::string::npos) << dump();  // the box's side
  }
  type("x");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

TEST_F(terminal_program, point_twenty_one_is_answered_no_and_ends_with_code_0) {
  enter("21", "H=? ");
  enter("1", "B=? ");
  enter("1", "Z=? ");
  enter("0", "ENTRE COM OS VALORES DAS VELOCIDADES");
  for (int i = 0; i < 20; ++i) enter("1");
  ASSERT_TRUE(wait_until([&] { return screen_contains("Unhandled Error #9"); }, 5s)) << dump();
  EXPECT_TRUE(screen_contains("Line:20")) << dump();
  // The box stands over the screen; Tab moves to No, and Enter presses it.
  key("Tab");
  key("Enter");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

TEST_F(terminal_program, ctrl_c_during_an_entry_is_break_and_ends_the_program) {
  type("12");
  ASSERT_TRUE(wait_for_row("N=? 12"));
  key("C-c");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

TEST_F(terminal_program, sigterm_during_an_entry_ends_the_program_in_order) {
  type("12");
  ASSERT_TRUE(wait_for_row("N=? 12"));
  kill(program_pid(), SIGTERM);
  const std::optional<int> code = wait_exit();
  ASSERT_TRUE(code.has_value());
  expect_terminal_restored();
  // SIGTERM acts as the window's close button: the program ends in order
  // with code 0.
  EXPECT_EQ(*code, 0);
}

TEST_F(terminal_program, ctrl_s_pauses_and_the_next_key_only_ends_the_pause) {
  key("C-s");
  std::this_thread::sleep_for(100ms);
  type("5");  // ends the pause and is consumed
  type("7");
  ASSERT_TRUE(wait_for_row("N=? 7", 2s)) << dump();
  EXPECT_EQ(find_row("N=? 57"), 0);
}

TEST_F(terminal_program, a_pane_smaller_than_80_by_25_shows_a_notice_and_the_program_goes_on) {
  tmux("resize-window -t program -x 60 -y 20");
  ASSERT_TRUE(wait_until([&] { return screen_contains("at least 80 x 25"); }, 3s)) << dump();
  type("34");
  std::this_thread::sleep_for(200ms);
  tmux("resize-window -t program -x 80 -y 25");
  ASSERT_TRUE(wait_for_row("N=? 34", 3s)) << dump();
  EXPECT_TRUE(wait_for_row("PROGRAMA PARA O CALCULO")) << dump();
  EXPECT_FALSE(screen_contains("at least 80 x 25"));
}

}  // namespace
