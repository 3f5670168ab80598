/*
 * Helpers that run run_compute in a forked child and collect what it printed. The child's standard
 * input, output and error are sent to files in a private scratch folder. The parent waits for the
 * child, then reads its exit status and both outputs. scratch_folder makes a unique temporary
 * folder and deletes it with all its contents when destroyed, so each run's stream files are gone
 * once run_in_child returns. command_output and page_count run shell tools and return their text,
 * which is empty, or zero pages, when the tool prints nothing.
 */
#include "run_compute_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rt::testing {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

scratch_folder::scratch_folder() {
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "compute_test.XXXXXX").string();
  path_ = mkdtemp(pattern.data());
}

scratch_folder::~scratch_folder() { std::filesystem::remove_all(path_); }

std::string scratch_folder::write(const std::string& name, const std::string& contents) const {
  const std::string path = path_ + "/" + name;
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

compute_run run_in_child(const compute_options& options, const std::string& standard_input, input_kind kind) {
  scratch_folder streams;
  const std::string input = streams.write("stdin", standard_input);
  const std::string out = streams.path() + "/stdout";
  const std::string errors = streams.path() + "/stderr";
  int pipe_ends[2] = {-1, -1};
  // If the pipe cannot be made, a default run with status -1 is returned and no child is started.
  if (kind == input_kind::pipe && pipe(pipe_ends) != 0) return {};
  // Pending buffered output is flushed before fork so the child cannot inherit it and write it a
  // second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in_descriptor = kind == input_kind::pipe ? pipe_ends[0] : open(input.c_str(), O_RDONLY);
    // The child closes its copy of the write end, or its reads would never see the end of input.
    if (kind == input_kind::pipe) close(pipe_ends[1]);
    const int out_descriptor = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error_descriptor = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in_descriptor, STDIN_FILENO);
    dup2(out_descriptor, STDOUT_FILENO);
    dup2(error_descriptor, STDERR_FILENO);
    const int status = run_compute(options);
    std::fflush(nullptr);
    // _exit skips atexit handlers and static destructors inherited from the test process, so the
    // fflush before it is what gets the output into the files.
    _exit(status);
  }
  if (kind == input_kind::pipe) {
    // The child reads the pipe to its end; should it stop early, the
    // writes fail instead of ending the test with SIGPIPE.
    close(pipe_ends[0]);
    const auto previous = signal(SIGPIPE, SIG_IGN);
    for (size_t written = 0; written < standard_input.size();) {
      const ssize_t n = write(pipe_ends[1], standard_input.data() + written, standard_input.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    close(pipe_ends[1]);
    signal(SIGPIPE, previous);
  }
  compute_run run;
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  // A child ended by a signal gives status -1.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  run.out = read_file(out);
  run.errors = read_file(errors);
  return run;
}

std::string command_output(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  return output;
}

int page_count(const std::string& pdf) {
  // atoi gives 0 when pdfinfo prints no Pages line, for example for a missing file.
  return std::atoi(command_output("pdfinfo '" + pdf + "' | awk '/^Pages:/ {print $2}'").c_str());
}

}  // namespace rt::testing
