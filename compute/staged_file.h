// Private to compute/: an output file written under a temporary name in
// its own folder and renamed to its name only when complete, so that a
// failed or interrupted run never leaves a half-written file there.
#pragma once

#include <cstdio>
#include <string>

#include <cairo.h>

namespace rt::batch {

class staged_file {
 public:
  staged_file() = default;
  staged_file(const staged_file&) = delete;
  staged_file& operator=(const staged_file&) = delete;
  ~staged_file() { abandon(); }

  // Creates the temporary file beside path; false with a reason in error.
  bool open(const std::string& path, std::string& error);
  std::FILE* stream() const { return stream_; }
  // Closes the temporary file and renames it to path; false with a reason
  // (the temporary file is then removed).
  bool commit(std::string& error);
  // Removes the temporary file.
  void abandon();

 private:
  std::string path_;
  std::string temporary_path_;
  std::FILE* stream_ = nullptr;
};

// Cairo's write callback over a staged file's stream.
cairo_status_t write_to_stream(void* stream, const unsigned char* data, unsigned int length);

}  // namespace rt::batch
