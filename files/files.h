// Output files that are either complete or absent, and the close signals
// that end a run.
// A regular file (or a missing one) is written under a temporary name in
// its own folder and renamed over its name only when complete, so that a
// failed or interrupted run never leaves a half-written file there; a
// character device or a FIFO is written directly.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace rt::batch {

// Which file a path names, after following links: device and inode.
struct file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const file_identity&) const = default;
};

// The identity of the file at path (links followed); false when there is none.
bool identify_file(const std::string& path, file_identity& identity);

class staged_file {
 public:
  staged_file() = default;
  staged_file(const staged_file&) = delete;
  staged_file& operator=(const staged_file&) = delete;
  ~staged_file() { abandon(); }

  // Gets ready to write path; false with a reason in error. A symbolic
  // link is followed and its target replaced, unless it lies in a shared
  // folder (sticky and writable by all, as /tmp) and belongs neither to
  // the folder's owner nor to the user running: another user may have
  // planted it to make this one write elsewhere. A directory, a file with
  // other hard links, a read-only file and anything but a regular file, a
  // character device or a FIFO are refused. A replaced file keeps its
  // permissions. A path the system itself leads to a pipe (/dev/fd/N, as
  // the shell's >(command) gives) is written directly.
  bool open(const std::string& path, std::string& error);
  std::FILE* stream() const { return stream_; }
  // Writes bytes; false on a failure, whose reason commit gives.
  bool write(const unsigned char* data, size_t length);
  // Finishes the file: a staged file is closed and renamed into place;
  // false with a reason (the temporary file is then removed).
  bool commit(std::string& error);
  // Removes the temporary file (a device or FIFO is only closed).
  void abandon();

 private:
  bool open_direct(const std::string& target, std::string& error);
  bool open_staged(const std::string& target, const struct stat* replaced, std::string& error);

  std::string target_;
  std::string temporary_path_;
  std::FILE* stream_ = nullptr;
  bool direct_ = false;
  int write_error_ = 0;  // the first failed write's errno
};

// Makes the folder at path unless it is one; false with a reason in error.
bool make_folder(const std::string& path, std::string& error);

// No report or plot may take the place of an input (the files, "-" for
// standard input), under any of its names: false, said on standard error,
// when one would.
bool outputs_spare_inputs(const std::vector<std::string>& files, const std::string& report_path,
                          const std::string& plot_directory);

// No two outputs in one place: the report is not the table's standard
// output (unless that is the null device), nor a file in the plot folder
// under a plot's name (.svg). False, said on standard error, when it would be.
bool outputs_apart(const std::string& report_path, const std::string& plot_directory);

// Makes SIGTERM, SIGINT and SIGHUP end a batch run in order: the handler
// only notes which signal came, and a blocking read or write that the
// signal meets ends with EINTR instead of resuming, so that a run waiting
// on a terminal or a pipe stops at once. A signal that was ignored when the
// program started stays ignored.
void take_close_signals();
// True once one of them came since take_close_signals.
bool close_signal_received();
// The signal that came (the last one, if several did), or 0.
int close_signal_number();

// Says on standard error that a close signal ended the run and that the
// outputs not finished were removed; the shell's status for the signal
// (128 + its number).
int interrupted_status();

}  // namespace rt::batch
