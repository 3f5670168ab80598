#include "files/files.h"
#include "messages/messages.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>


namespace rt::batch {

namespace {

// The pointer to the help that follows a refused command line.
std::string try_help() { return translate_with("Try '%s --help' for more information.", {"velocity_profile"}); }

// As the kernel allows in one path.
constexpr int most_links_followed = 40;

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A link in a folder that is sticky and writable by all, owned neither by
// the folder's owner nor by the user running: the kernel's own rule for
// following links there (fs.protected_symlinks), kept whatever the system's
// setting.
bool planted_link(const std::string& link, const struct stat& link_status) {
  const std::string folder = folder_of(link);
  struct stat folder_status {};
  if (stat(folder.empty() ? "." : folder.c_str(), &folder_status) != 0) return false;
  const bool shared = (folder_status.st_mode & S_ISVTX) != 0 && (folder_status.st_mode & S_IWOTH) != 0;
  return shared && link_status.st_uid != folder_status.st_uid && link_status.st_uid != geteuid();
}

// The path a chain of symbolic links ends at (which need not exist);
// false with a reason when the chain cannot be followed.
bool follow_links(const std::string& path, std::string& target, std::string& error) {
  target = path;
  for (int i = 0; i < most_links_followed; ++i) {
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::vector<char> text(static_cast<size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
    const ssize_t length = readlink(target.c_str(), text.data(), text.size());
    if (length < 0 || static_cast<size_t>(length) >= text.size()) {
      error = length < 0 ? std::strerror(errno) : translate("the link changed while it was read");
      return false;
    }
    if (planted_link(target, status)) {
      error = translate_with("'%s' is a link in a shared folder that another user made; it is not followed", {target});
      return false;
    }
    const std::string next(text.data(), static_cast<size_t>(length));
    target = next.front() == '/' ? next : folder_of(target) + next;
  }
  error = std::strerror(ELOOP);
  return false;
}

// A folder's path without a leading ./ or trailing slashes, to compare.
std::string trimmed_folder(std::string path) {
  while (path.starts_with("./")) path.erase(0, 2);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? "." : path;
}

}  // namespace

bool identify_file(const std::string& path, file_identity& identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  identity = {status.st_dev, status.st_ino};
  return true;
}

bool staged_file::open(const std::string& path, std::string& error) {
  abandon();
  std::string target;
  if (!follow_links(path, target, error)) return false;
  struct stat status {};
  if (lstat(target.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      error = std::strerror(errno);
      return false;
    }
    // /dev/fd/N and /proc/self/fd/N lead to a pipe that has no name.
    struct stat followed {};
    if (stat(path.c_str(), &followed) == 0 && (S_ISFIFO(followed.st_mode) || S_ISCHR(followed.st_mode))) {
      return open_direct(path, error);
    }
    return open_staged(target, nullptr, error);
  }
  if (S_ISDIR(status.st_mode)) {
    error = translate("it is a directory");
    return false;
  }
  if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) return open_direct(target, error);
  if (!S_ISREG(status.st_mode)) {
    error = translate("it is not a regular file");
    return false;
  }
  // Renaming over a file with other names would cut it off from them, and
  // a read-only file is one its owner asked to keep (root may write anything).
  if (status.st_nlink > 1) {
    error = translate("it has other hard links; it is not replaced");
    return false;
  }
  if ((status.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
    error = translate("it is read-only; it is not replaced");
    return false;
  }
  return open_staged(target, &status, error);
}

bool staged_file::open_direct(const std::string& target, std::string& error) {
  const int descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0 || (stream_ = fdopen(descriptor, "wb")) == nullptr) {
    error = std::strerror(errno);
    if (descriptor >= 0) close(descriptor);
    return false;
  }
  direct_ = true;
  write_error_ = 0;
  target_ = target;
  return true;
}

bool staged_file::open_staged(const std::string& target, const struct stat* replaced, std::string& error) {
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder_of(target) + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int descriptor = mkostemp(buffer.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = std::strerror(errno);
    return false;
  }
  if (replaced != nullptr) {
    // The file keeps its permissions, and its owner where the user may set it.
    if (fchown(descriptor, replaced->st_uid, replaced->st_gid) != 0) errno = 0;
    fchmod(descriptor, replaced->st_mode & 07777);
  } else {
    // mkstemp makes the file private; a new file gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
  }
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    error = std::strerror(errno);
    close(descriptor);
    unlink(buffer.data());
    return false;
  }
  target_ = target;
  temporary_path_ = buffer.data();
  direct_ = false;
  write_error_ = 0;
  return true;
}

bool staged_file::commit(std::string& error) {
  if (stream_ == nullptr) {
    error = translate("not open");
    return false;
  }
  errno = 0;
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && write_error_ == 0;
  const int write_error = write_error_ != 0 ? write_error_ : errno;
  const bool closed = std::fclose(stream_) == 0;
  const int close_error = errno;
  stream_ = nullptr;
  if (!written || !closed) {
    const int reason = !written ? write_error : close_error;
    error = reason != 0 ? std::strerror(reason) : translate("write failed");
    abandon();
    return false;
  }
  if (!direct_ && std::rename(temporary_path_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    abandon();
    return false;
  }
  temporary_path_.clear();
  return true;
}

void staged_file::abandon() {
  write_error_ = 0;
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_path_.empty()) {
    unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
}

bool staged_file::write(const unsigned char* data, size_t length) {
  if (stream_ == nullptr) return false;
  errno = 0;
  if (std::fwrite(data, 1, length, stream_) == length) return true;
  if (write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
  return false;
}

bool make_folder(const std::string& path, std::string& error) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    error = translate("not a folder");
    return false;
  }
  if (mkdir(path.c_str(), 0777) == 0) return true;
  error = std::strerror(errno);
  return false;
}

// No report or plot may take the place of an input, under any of its
// names: refused before anything is written.
bool outputs_spare_inputs(const std::vector<std::string>& files, const std::string& report_path,
                          const std::string& plot_directory) {
  std::vector<file_identity> inputs;
  for (const std::string& file : files) {
    file_identity identity;
    struct stat status {};
    if (file == "-") {
      if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
        inputs.push_back({status.st_dev, status.st_ino});
      }
    } else if (identify_file(file, identity)) {
      inputs.push_back(identity);
    }
  }
  auto is_input = [&](const std::string& path) {
    file_identity identity;
    return identify_file(path, identity) && std::find(inputs.begin(), inputs.end(), identity) != inputs.end();
  };
  auto refuse = [](const std::string& what) {
    std::fprintf(stderr, "velocity_profile: %s\n%s\n",
                 translate_with("%s; an output never replaces an input", {what}).c_str(), try_help().c_str());
    return false;
  };
  if (!report_path.empty() && is_input(report_path)) {
    return refuse(translate_with("the report '%s' is an input", {report_path}));
  }
  const std::string& folder = plot_directory;
  if (folder.empty()) return true;
  if (is_input(folder)) return refuse(translate_with("the plot folder '%s' is an input", {folder}));
  // A plot's name comes from its profile, so any SVG in the folder may be
  // one: none of them may be an input.
  if (DIR* listing = opendir(folder.c_str())) {
    std::string found;
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.ends_with(".svg") && is_input(folder + "/" + name)) {
        found = name;
        break;
      }
    }
    closedir(listing);
    if (!found.empty()) return refuse(translate_with("the plot '%s' is an input", {folder + "/" + found}));
  }
  return true;
}

bool outputs_apart(const std::string& report_path, const std::string& plot_directory) {
  if (report_path.empty()) return true;
  auto refuse = [](const std::string& what) {
    std::fprintf(stderr, "velocity_profile: %s\n%s\n",
                 translate_with("%s; two outputs never share a place", {what}).c_str(), try_help().c_str());
    return false;
  };
  struct stat report {}, output {};
  if (stat(report_path.c_str(), &report) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
      report.st_dev == output.st_dev && report.st_ino == output.st_ino) {
    const bool null_device = S_ISCHR(report.st_mode) && report.st_rdev == makedev(1, 3);
    if (!null_device) return refuse(translate_with("the report '%s' is standard output, where the table goes", {report_path}));
  }
  if (plot_directory.empty()) return true;
  const size_t slash = report_path.rfind('/');
  const std::string name = slash == std::string::npos ? report_path : report_path.substr(slash + 1);
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!lower.ends_with(".svg")) return true;
  // The same folder under any name; one not made yet is known by its path.
  const std::string report_folder = slash == std::string::npos ? "." : report_path.substr(0, slash + 1);
  file_identity plots, folder;
  const bool same = identify_file(plot_directory, plots) ? identify_file(report_folder, folder) && plots == folder
                                                          : trimmed_folder(report_folder) == trimmed_folder(plot_directory);
  if (!same) return true;
  return refuse(
      translate_with("the report '%s' is in the plot folder '%s' under a plot's name", {report_path, plot_directory}));
}

int interrupted_status() {
  const int signal_number = close_signal_number();
  const char* name = signal_number == SIGINT    ? "SIGINT"
                     : signal_number == SIGTERM ? "SIGTERM"
                     : signal_number == SIGHUP  ? "SIGHUP"
                                                : translate("a signal");
  std::fprintf(stderr, "velocity_profile: %s\n",
               translate_with("interrupted by %s; the outputs not finished were removed", {name}).c_str());
  return 128 + signal_number;
}

}  // namespace rt::batch
