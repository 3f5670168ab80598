// Key-to-pixel latency and the CPU cost of waiting, per process and thread.
#include "tests/e2e/measure.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

namespace e2e {

using namespace std::chrono_literals;

// ==== Key to pixels ======================================================================

latency_figures measure_key_latency(x_client& client, unsigned long first_key, unsigned long second_key, int count,
                                    const std::function<bool(int press)>& shows) {
  // A press that never shows ends the run early and returns these figures untouched, without key
  // count, percentiles or the complete flag.
  latency_figures figures;
  std::vector<double> latencies;
  for (int i = 0; i < count; ++i) {
    // Even presses send the first key and odd presses the second, and shows receives the press
    // index so it can look for that press's own effect.
    const unsigned long key = i % 2 == 0 ? first_key : second_key;
    const auto start = std::chrono::steady_clock::now();
    client.key_down(key);
    client.key_up(key);
    bool shown = false;
    // Polls every 500 µs for up to 2 s, so a latency is late by at most about half a millisecond
    // plus the time shows takes.
    while (std::chrono::steady_clock::now() - start < 2s) {
      if (shows(i)) {
        shown = true;
        break;
      }
      std::this_thread::sleep_for(500us);
    }
    if (!shown) return figures;
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // The pause varies from 20 to 42 ms with the press index; for example, i = 3 gives 20 + 21 =
    // 41 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 7) % 23));
  }
  std::sort(latencies.begin(), latencies.end());
  figures.keys = count;
  // For an even count this takes the upper of the two middle values; with 10 latencies it takes
  // index 5.
  figures.median_ms = latencies[latencies.size() / 2];
  // Nearest rank, rounded up: for 10 latencies, (950 + 99) / 100 - 1 = 9, the largest; for 20
  // latencies it gives index 18.
  figures.p95_ms = latencies[(latencies.size() * 95 + 99) / 100 - 1];
  figures.complete = true;
  return figures;
}

// ==== Cost of waiting ========================================================================

namespace {

struct thread_sample {
  std::string name;
  unsigned long long started = 0;  // clock ticks after boot
  unsigned long long ticks = 0;    // user + system
};

// /proc/<pid>/task/<tid>/stat, or /proc/<pid>/stat: the name and the times.
bool read_stat(const std::string& path, thread_sample& sample) {
  std::ifstream stat(path);
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t open = text.find('(');
  // The name sits in parentheses and may hold spaces or parentheses itself, so the last ')' ends
  // it.
  const size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  sample.name = text.substr(open + 1, close - open - 1);
  // Skipping ") " makes the first token field 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Fields from the third on: 14 utime, 15 stime, 22 starttime.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 14 || i == 15) sample.ticks += std::stoull(field);
    if (i == 22) sample.started = std::stoull(field);
  }
  return true;
}

// Keyed by thread id from the directory name; dot entries and unreadable stat files are skipped,
// and a missing process gives an empty map.
std::map<pid_t, thread_sample> sample_threads(pid_t pid) {
  std::map<pid_t, thread_sample> samples;
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(folder.c_str());
  if (!tasks) return samples;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    thread_sample sample;
    if (read_stat(folder + "/" + entry->d_name + "/stat", sample)) samples[std::stoi(entry->d_name)] = sample;
  }
  closedir(tasks);
  return samples;
}

}  // namespace

waiting_cost measure_waiting(pid_t pid, std::chrono::milliseconds span, const std::vector<std::string>& unnamed_labels) {
  thread_sample process_before;
  read_stat("/proc/" + std::to_string(pid) + "/stat", process_before);
  const auto before = sample_threads(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const auto after = sample_threads(pid);
  thread_sample process_after;
  read_stat("/proc/" + std::to_string(pid) + "/stat", process_after);

  waiting_cost cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  // Clock ticks over ticks per second over wall seconds give the share of one core: 50 ticks at
  // 100 per second over 2 s is 0.25.
  cost.share = static_cast<double>(process_after.ticks - process_before.ticks) / tick / cost.seconds;

  struct started_thread {
    unsigned long long started;
    pid_t tid;
    thread_sample sample;
  };
  std::vector<started_thread> threads;
  for (const auto& [tid, sample] : after) threads.push_back({sample.started, tid, sample});
  // Ordering by start time, then by id, hands unnamed_labels to unnamed threads in the order they
  // started.
  std::sort(threads.begin(), threads.end(), [](const started_thread& a, const started_thread& b) {
    return a.started != b.started ? a.started < b.started : a.tid < b.tid;
  });
  size_t unnamed = 0;
  for (const started_thread& thread : threads) {
    thread_cost entry;
    entry.name = thread.sample.name;
    // A thread that carries the process name, or the main thread, takes the next label, or "thread
    // <tid>" once the labels run out.
    if (entry.name == process_after.name || thread.tid == pid) {
      entry.name = unnamed < unnamed_labels.size() ? unnamed_labels[unnamed] : "thread " + std::to_string(thread.tid);
      ++unnamed;
    }
    auto earlier = before.find(thread.tid);
    // A thread started during the span has no earlier sample, so all its ticks count.
    const unsigned long long ticks = thread.sample.ticks - (earlier != before.end() ? earlier->second.ticks : 0);
    entry.share = static_cast<double>(ticks) / tick / cost.seconds;
    cost.threads.push_back(entry);
  }
  return cost;
}

std::string describe(const waiting_cost& cost) {
  char text[160];
  std::snprintf(text, sizeof text, "%.1f %% of one core over %.1f s", cost.share * 100, cost.seconds);
  std::string result = text;
  std::string parts;
  for (const thread_cost& thread : cost.threads) {
    // Threads under 0.05 % of a core are left out of the list.
    if (thread.share < 0.0005) continue;
    std::snprintf(text, sizeof text, "%s%s %.1f", parts.empty() ? "" : ", ", thread.name.c_str(), thread.share * 100);
    parts += text;
  }
  // The per-thread list is added in parentheses only when at least one thread passed the
  // threshold.
  return parts.empty() ? result : result + " (" + parts + ")";
}

}  // namespace e2e
