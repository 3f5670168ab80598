// Private to compute/: what every batch run does around its reading and
// computing, for profiles and sections alike: the outputs checked before
// anything is written, the inputs opened in turn, messages on standard
// error (with the progress line out of their way), standard output
// checked, signals and a closed pipe, the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "compute/compute.h"
#include "reading/reading.h"
#include "results/results.h"

namespace rt::batch {

// A one-line count of the work done, on standard error when it is a
// terminal and the run has lasted a second; erased before any message and
// at the end.
class progress_line {
 public:
  progress_line();
  void update(uint64_t items, uint64_t points);
  void erase();

 private:
  bool shown_on_terminal_;
  bool visible_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_drawn_{};
};

// One input being read.
struct open_input {
  std::FILE* stream = nullptr;  // null: the input was skipped (said already)
  std::string name;             // as messages call it
  std::string stem;             // the name of its single profile or section
  bool standard_input = false;
  bool regular = false;  // a regular file, read while the batch before is computed
};

class batch_runner {
 public:
  explicit batch_runner(const compute_options& options);
  batch_runner(const batch_runner&) = delete;
  batch_runner& operator=(const batch_runner&) = delete;

  // The inputs, "-" (standard input) when none were named.
  const std::vector<std::string>& files() const { return files_; }

  // Before anything is written: no output may take an input's place, and
  // no two outputs one place (said, status 2); no input may be the file
  // standard output writes to (said, status 1); then the plot folder is
  // made (a failure said, status 1, and no plots). False: end with finish().
  bool start();
  bool plotting() const { return plots_; }

  // Opens an input: a file that cannot be opened or a directory is said
  // and skipped (status 1).
  open_input open(const std::string& path);
  void close(open_input& input);
  // After an input was read to its end: its faults and an empty input
  // count against the status.
  void finished(const open_input& input, const point_table_reader& reader, uint64_t skipped);

  // A failure said on standard error: the run goes on, with status 1.
  void fail(const std::string& message);
  // A figure could not be given: status 1, nothing said.
  void mark_failed() { status_ = 1; }

  // Checks what was written to standard output: a write error ends the run
  // (status 1, said), a closed pipe or a signal too (as the signal ends it).
  void check_output(bool flush);
  // Notes a close signal that arrived; true when one has.
  bool signalled();
  // The run has to end: a signal, a closed pipe, standard output lost.
  bool stopped() const { return interrupted_ || broken_pipe_ || output_failed_; }
  // The exit status, with the signal's message where a signal ended the run.
  int finish();

  progress_line& progress() { return progress_; }

 private:
  const compute_options& options_;
  std::vector<std::string> files_;
  int status_ = 0;
  bool plots_ = false;
  bool interrupted_ = false;
  bool broken_pipe_ = false;
  bool pipe_signal_taken_ = false;  // SIGPIPE was not ignored before the run
  bool output_failed_ = false;
  progress_line progress_;
};

}  // namespace rt::batch
