// The batch command: measured points read, checked and computed per second
// (CSV in, CSV out to /dev/null, one core), and its peak memory for inputs
// of growing length, which must not grow with them; with plots and a
// report, the time per profile and the peak memory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compute/compute.h"

namespace {

constexpr int points_per_profile = 20;

// One profile of a gauging: H, B and Z on every row (the spreadsheet's
// usual export) or on the first row only.
void append_profile(std::string& out, long number, bool repeat_section) {
  char row[96];
  for (int i = 0; i < points_per_profile; ++i) {
    const double height = 0.05 + i * 0.1;
    const double velocity = 0.3 + 0.04 * i - 0.0007 * i * i + (number % 7) * 0.01;
    if (repeat_section || i == 0) {
      std::snprintf(row, sizeof row, "V%ld,2.05,3.5,1.5,%.2f,%.3f\n", number, height, velocity);
    } else {
      std::snprintf(row, sizeof row, "V%ld,,,,%.2f,%.3f\n", number, height, velocity);
    }
    out += row;
  }
}

std::string write_input(long points, bool repeat_section) {
  std::string text = "profile,H,B,Z,Y,V\n";
  for (long number = 0; number < points / points_per_profile; ++number) append_profile(text, number, repeat_section);
  char path[] = "/tmp/compute_bench_XXXXXX";
  const int descriptor = mkstemp(path);
  if (descriptor < 0 || write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  close(descriptor);
  return path;
}

// Runs the command with standard output sent to /dev/null.
int run_to_null(const rt::compute_options& options) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null_output = open("/dev/null", O_WRONLY);
  dup2(null_output, STDOUT_FILENO);
  const int status = rt::run_compute(options);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null_output);
  return status;
}

void compute_csv(benchmark::State& state) {
  const long points = 200'000;
  const std::string path = write_input(points, state.range(0) != 0);
  rt::compute_options options;
  options.format = rt::output_format::csv;
  options.files = {path};
  for (auto _ : state) {
    if (run_to_null(options) != 0) state.SkipWithError("the command failed");
  }
  state.SetItemsProcessed(state.iterations() * points);
  unlink(path.c_str());
}
BENCHMARK(compute_csv)->ArgName("section_on_every_row")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A child writes the input into a pipe as it goes (the input never exists
// whole anywhere); another runs the command on it; the peak resident size
// of that one is the figure.
void peak_memory(benchmark::State& state) {
  const long points = state.range(0);
  long peak_kib = 0;
  for (auto _ : state) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) std::abort();
    std::fflush(nullptr);
    const pid_t writer = fork();
    if (writer == 0) {
      close(pipe_ends[0]);
      std::string block = "profile,H,B,Z,Y,V\n";
      for (long number = 0; number < points / points_per_profile; ++number) {
        append_profile(block, number, true);
        if (block.size() > (1 << 16) || number + 1 == points / points_per_profile) {
          if (write(pipe_ends[1], block.data(), block.size()) != static_cast<ssize_t>(block.size())) _exit(1);
          block.clear();
        }
      }
      _exit(0);
    }
    const pid_t reader = fork();
    if (reader == 0) {
      close(pipe_ends[1]);
      dup2(pipe_ends[0], STDIN_FILENO);
      const int null_output = open("/dev/null", O_WRONLY);
      dup2(null_output, STDOUT_FILENO);
      rt::compute_options options;
      options.format = rt::output_format::csv;
      _exit(rt::run_compute(options));
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    int status = 0;
    rusage usage{};
    wait4(reader, &status, 0, &usage);
    waitpid(writer, nullptr, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the command failed");
    peak_kib = usage.ru_maxrss;
  }
  state.counters["peak_rss_KiB"] = static_cast<double>(peak_kib);
}
BENCHMARK(peak_memory)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kSecond);

// Plots and a report: profiles of the given count and length computed with
// --plot and --report in a child; its CPU time per profile and its peak
// resident size, which grow neither with the count nor with the length.
void plots_and_report(benchmark::State& state) {
  const long profiles = state.range(0);
  const long length = state.range(1);
  std::string text = "profile,H,B,Z,Y,V\n";
  char row[96];
  for (long number = 0; number < profiles; ++number) {
    for (long i = 0; i < length; ++i) {
      const double height = 0.01 + 2.0 * static_cast<double>(i) / static_cast<double>(length);
      std::snprintf(row, sizeof row, "P%ld,2.05,3.5,1.5,%.7f,%.4f\n", number, height,
                    0.3 + 0.5 * std::pow(height / 2.05, 1.0 / 6) + (i % 13) * 0.002);
      text += row;
    }
  }
  char folder[] = "/tmp/plots_and_report_XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  const std::string input = std::string(folder) + "/in.csv";
  if (std::FILE* file = std::fopen(input.c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  text = std::string();
  double cpu_seconds = 0;
  long peak_kib = 0;
  for (auto _ : state) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      const int null_output = open("/dev/null", O_WRONLY);
      dup2(null_output, STDOUT_FILENO);
      rt::compute_options options;
      options.format = rt::output_format::csv;
      options.plot_directory = std::string(folder) + "/plots";
      options.report_path = std::string(folder) + "/report.pdf";
      options.files = {input};
      _exit(rt::run_compute(options));
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the command failed");
    cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    peak_kib = usage.ru_maxrss;
  }
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
  state.counters["cpu_ms_per_profile"] = cpu_seconds * 1000 / static_cast<double>(profiles);
  state.counters["peak_rss_KiB"] = static_cast<double>(peak_kib);
}
BENCHMARK(plots_and_report)
    ->ArgNames({"profiles", "points"})
    ->Args({1'000, 5})
    ->Args({10'000, 5})
    ->Args({1, 1'000'000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
