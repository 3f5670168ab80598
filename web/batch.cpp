// The batch command in the browser: the page writes the chosen files into
// the module's memory file system and runs `velocity_profile compute` on
// them through the command's own command line, with its standard output
// and standard error in files the page reads back. The table, the plots
// and the messages are the command's own, byte for byte.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "app/app.h"
#include "compute/compute.h"

namespace {

// Descriptor 1 or 2 sent to a file until the end of the scope.
class redirected {
 public:
  redirected(int descriptor, const char* path)
      : descriptor_(descriptor), saved_(dup(descriptor)) {
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file >= 0) {
      dup2(file, descriptor_);
      close(file);
    }
  }
  ~redirected() {
    if (saved_ < 0) return;
    dup2(saved_, descriptor_);
    close(saved_);
  }
  redirected(const redirected&) = delete;
  redirected& operator=(const redirected&) = delete;

 private:
  int descriptor_;
  int saved_;
};

}  // namespace

// Runs the command line argv (argv[0] the program's name) in the current
// folder; the table goes to table_path, the messages to messages_path.
// Returns the command's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int web_compute(int argc, const char* const* argv, const char* table_path,
                                                const char* messages_path) {
  std::fflush(stdout);
  std::fflush(stderr);
  int status;
  {
    const redirected table(STDOUT_FILENO, table_path);
    const redirected messages(STDERR_FILENO, messages_path);
    const rt::command_line line = rt::parse_command_line(argc, argv);
    if (line.mode == rt::run_mode::compute) {
      status = rt::run_compute(line.compute);
    } else {
      std::fputs(line.output.c_str(), stdout);
      std::fputs(line.error.c_str(), stderr);
      status = static_cast<int>(line.status);
    }
    std::fflush(stdout);
    std::fflush(stderr);
  }
  return status;
}
