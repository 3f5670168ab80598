// What every batch run does around its reading and computing.
#include "compute/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "files/files.h"
#include "messages/messages.h"

namespace rt::batch {

// ==== The progress line ===================================================================

namespace {

// Seconds as a whole number, as %.0f prints them.
std::string whole_seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", seconds);
  return text;
}

}  // namespace

progress_line::progress_line()
    : shown_on_terminal_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

void progress_line::update(uint64_t items, uint64_t points) {
  if (!shown_on_terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < std::chrono::seconds(1) || now - last_drawn_ < std::chrono::milliseconds(200)) return;
  last_drawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string line = translate_with("%s profiles, %s points read, %s s",
                                          {std::to_string(items), std::to_string(points), whole_seconds(seconds)});
  std::fprintf(stderr, "\r\033[Kvelocity_profile: %s", line.c_str());
  std::fflush(stderr);
  visible_ = true;
}

void progress_line::erase() {
  if (!visible_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  visible_ = false;
}

namespace {

// True when path (or standard input, for "-") is the regular file standard
// output writes to.
bool input_is_output(const std::string& path) {
  struct stat input {}, output {};
  if (fstat(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode)) return false;
  const bool known = path == "-" ? fstat(STDIN_FILENO, &input) == 0 : stat(path.c_str(), &input) == 0;
  return known && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

}  // namespace

// ==== The run =============================================================================

batch_runner::batch_runner(const compute_options& options) : options_(options), files_(options.files) {
  if (files_.empty()) files_.push_back("-");
}

bool batch_runner::start() {
  if (!outputs_spare_inputs(files_, options_.report_path, options_.plot_directory) ||
      !outputs_apart(options_.report_path, options_.plot_directory)) {
    status_ = 2;
    return false;
  }
  // Reading a file while the table goes into it would read the table back
  // (without end, when appended to) or lose the file: nothing is written.
  for (const std::string& path : files_) {
    if (input_is_output(path)) {
      fail("velocity_profile: " + (path == "-" ? std::string(standard_input_name) : path) + ": " +
           translate("input file is output file"));
      return false;
    }
  }
  // A closed pipe is seen as a failed write (EPIPE), so that the run ends
  // in order, its unfinished outputs removed, rather than at once.
  struct sigaction inherited {};
  if (sigaction(SIGPIPE, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
    std::signal(SIGPIPE, SIG_IGN);
    pipe_signal_taken_ = true;
  }
  if (!options_.plot_directory.empty()) {
    std::string error;
    plots_ = make_folder(options_.plot_directory, error);
    if (!plots_) fail(options_.plot_directory + ": " + translate_with("cannot make the plot folder (%s)", {error}));
  }
  return true;
}

open_input batch_runner::open(const std::string& path) {
  open_input input;
  input.standard_input = path == "-";
  input.name = input.standard_input ? std::string(standard_input_name) : path;
  input.stem = file_stem(path);
  input.stream = input.standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (input.stream == nullptr) {
    fail(input.name + ": " + translate_with("cannot open (%s)", {std::strerror(errno)}));
    return input;
  }
  struct stat status {};
  const bool known = fstat(fileno(input.stream), &status) == 0;
  if (known && S_ISDIR(status.st_mode)) {
    fail("velocity_profile: " + input.name + ": " + translate("is a directory"));
    close(input);
    return input;
  }
  input.regular = known && S_ISREG(status.st_mode);
  if (input.standard_input && isatty(STDIN_FILENO) == 1) {
    progress_.erase();
    std::fprintf(stderr, "velocity_profile: %s\n",
                 options_.section ? translate("reading sections from standard input; end with Ctrl+D")
                                  : translate("reading profiles from standard input; end with Ctrl+D"));
  }
  return input;
}

void batch_runner::close(open_input& input) {
  if (input.stream != nullptr && !input.standard_input) std::fclose(input.stream);
  input.stream = nullptr;
}

void batch_runner::finished(const open_input& input, const point_table_reader& reader, uint64_t skipped) {
  if (reader.stream_failed() || skipped > 0) status_ = 1;
  if (reader.empty() && !reader.stream_failed()) fail(input.name + ": " + translate("empty input: no header and point rows"));
}

void batch_runner::fail(const std::string& message) {
  progress_.erase();
  std::fprintf(stderr, "%s\n", message.c_str());
  status_ = 1;
}

void batch_runner::check_output(bool flush) {
  switch (check_table_output(stdout, flush, [this] { progress_.erase(); })) {
    case output_check::written: break;
    case output_check::interrupted: interrupted_ = true; break;
    case output_check::closed: broken_pipe_ = true; break;
    case output_check::failed:
      output_failed_ = true;
      status_ = 1;
      break;
  }
}

bool batch_runner::signalled() {
  if (close_signal_received()) interrupted_ = true;
  return interrupted_;
}

int batch_runner::finish() {
  progress_.erase();
  if (interrupted_) return interrupted_status();
  // Whoever read standard output has what they wanted: the run ends,
  // quietly, with the status the signal would have given it; where whoever
  // started the program ignores the signal, with a failure's.
  if (broken_pipe_) return pipe_signal_taken_ ? 128 + SIGPIPE : 1;
  return status_;
}

}  // namespace rt::batch
