/*
 * Writes an output under a hidden temporary name in the destination's own folder and moves it to
 * its real name only once everything written has been flushed and closed without error. A caller
 * opens, writes through stream(), then calls commit or abandon. Every failing commit, a second
 * open and the destructor all go through abandon, which closes the stream and deletes the
 * temporary file. write_to_stream lets cairo write into such a stream.
 */
#include "compute/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <cairo.h>

namespace rt::batch {

bool staged_file::open(const std::string& path, std::string& error) {
  abandon();
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // For "plots/a.svg" the pattern is "plots/.a.svg.XXXXXX", so the temporary file sits in the same
  // folder and the rename never has to cross file systems.
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int descriptor = mkstemp(buffer.data());
  if (descriptor < 0) {
    error = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; the finished file gets the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    error = std::strerror(errno);
    close(descriptor);
    unlink(buffer.data());
    return false;
  }
  path_ = path;
  temporary_path_ = buffer.data();
  return true;
}

bool staged_file::commit(std::string& error) {
  if (stream_ == nullptr) {
    error = "not open";
    return false;
  }
  const bool written = std::ferror(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  // errno is kept straight after fclose, before any later call can change it.
  const int close_error = errno;
  stream_ = nullptr;
  if (!written || !closed) {
    error = written ? std::strerror(close_error) : "write failed";
    abandon();
    return false;
  }
  if (std::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
    error = std::strerror(errno);
    abandon();
    return false;
  }
  temporary_path_.clear();
  return true;
}

void staged_file::abandon() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_path_.empty()) {
    unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
}

cairo_status_t write_to_stream(void* stream, const unsigned char* data, unsigned int length) {
  const size_t written = std::fwrite(data, 1, length, static_cast<std::FILE*>(stream));
  return written == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace rt::batch
