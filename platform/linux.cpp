// The portable Linux side of the platform: threads, sleeps, process exit,
// the executable's path and modules, the working directory and the locale.
#include "platform/platform.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <climits>
#include <dlfcn.h>
#include <sys/stat.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>
#else
#include <linux/futex.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>
#include <string_view>
#include <vector>

namespace rt {

namespace {

std::atomic<exit_function> installed_exit{nullptr};
std::atomic<sleep_function> installed_sleep{nullptr};

void* thread_trampoline(void* argument) {
  auto entry = reinterpret_cast<void (*)()>(argument);
  entry();
  return nullptr;
}

}  // namespace

void set_sleep_function(sleep_function function) { installed_sleep.store(function); }

void sleep_ms(int ms) {
  if (sleep_function function = installed_sleep.load()) {
    function(ms);
    return;
  }
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// A futex on the atomic's word: the kernel compares the word with seen and
// sleeps only while they are equal, so no wake between look and wait is lost.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

void wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, std::chrono::microseconds timeout) {
  if (timeout.count() <= 0) return;
#if defined(__EMSCRIPTEN__)
  // The browser's futex (Atomics.wait), which takes milliseconds.
  emscripten_futex_wait(const_cast<std::atomic<uint32_t>*>(&word), seen,
                        std::chrono::duration<double, std::milli>(timeout).count());
#else
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  timespec wait{static_cast<time_t>(seconds.count()),
                static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(timeout - seconds).count())};
  syscall(SYS_futex, const_cast<std::atomic<uint32_t>*>(&word), FUTEX_WAIT_PRIVATE, seen, &wait, nullptr, 0);
#endif
}

void wake_waiters(std::atomic<uint32_t>& word) {
#if defined(__EMSCRIPTEN__)
  emscripten_futex_wake(&word, INT_MAX);
#else
  syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#endif
}

void start_thread(void (*entry)()) {
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // Generous stacks: the runtime keeps a few large buffers on the stack.
  pthread_attr_setstacksize(&attributes, 8u << 20);
  if (pthread_create(&thread, &attributes, thread_trampoline, reinterpret_cast<void*>(entry)) != 0) {
    std::fprintf(stderr, "cannot start a thread\n");
    std::fflush(stderr);
    _exit(1);
  }
  pthread_attr_destroy(&attributes);
}

void set_exit_function(exit_function function) { installed_exit.store(function); }

void exit_process(int code) {
  if (exit_function function = installed_exit.load()) {
    function(code);
  }
  std::fflush(nullptr);
  _exit(code);
}

std::string executable_path() {
  // The path buffer is made once and holds 65,536 bytes.
  static std::vector<char> buffer(65536);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

void* module_entry(const char* file_name, const char* entry, std::string& error) {
  std::string folder = executable_path();
  if (folder.empty()) {
    error = std::string("cannot load ") + file_name + ": the program's own path cannot be read";
    return nullptr;
  }
  folder.erase(folder.find_last_of('/') + 1);
  // The build tree has the modules beside the program, an installation in
  // their own folder, at the same place relative to the program.
  std::string path = folder + file_name;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) path = folder + VP_MODULE_FOLDER_FROM_PROGRAM + "/" + file_name;
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  void* address = module != nullptr ? dlsym(module, entry) : nullptr;
  if (address == nullptr) {
    const char* reason = dlerror();
    std::string_view why = reason != nullptr ? reason : "no reason given";
    if (why.starts_with(path + ": ")) why.remove_prefix(path.size() + 2);  // the loader names the file too
    error = "cannot load " + path + ": " + std::string(why);
  }
  return address;
}

bool change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

void use_environment_locale() {
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
}

}  // namespace rt
