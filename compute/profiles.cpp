// The batch command over files of profiles: every input in turn, read in
// batches while the batch before is computed (on a second thread where
// there is one), each profile into the table, the plots and the report.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "compute/runner.h"
#include "compute/runs.h"
#include "drawing/drawing.h"
#include "extended/extended.h"
#include "messages/messages.h"
#include "reading/reading.h"
#include "results/results.h"

namespace rt::batch {

namespace {

bool regular_output(std::FILE* stream) {
  struct stat status {};
  return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

// Profiles read in a row and their rows. A batch holds at most
// batch_points points (or a single profile of any length) so memory does
// not grow with the input; its vectors are reused from batch to batch.
struct profile_batch {
  static constexpr size_t batch_points = 1 << 14;
  static constexpr size_t batch_profiles = 1024;

  std::vector<measured_profile> profiles;
  std::vector<profile_row> rows;
  std::vector<std::string> lines;  // the rows' table lines, where the table forms them apart
  size_t count = 0;   // profiles in use
  size_t points = 0;  // their points

  // Takes the profile, handing back an empty one whose storage can be reused.
  void add(measured_profile& profile) {
    points += profile.heights.size();
    if (count == profiles.size()) profiles.emplace_back();
    swap(profiles[count++], profile);
    profile.heights.clear();
    profile.velocities.clear();
  }
  bool full() const { return points >= batch_points || count >= batch_profiles; }
  // Room for the rows (and their lines, where the table forms them apart).
  void prepare(const table_writer& table) {
    if (rows.size() < count) rows.resize(count);
    lines.resize(table.forms_lines_apart() ? count : 0);
  }
  // Computes the profiles not yet taken, taking a few at a time from next;
  // one or two threads at once, each profile by one of them.
  void compute(std::atomic<size_t>& next, const hydrometry::extension_rules& rules, const table_writer& table,
               std::string_view file) {
    constexpr size_t taken_at_once = 8;
    const bool formed = !lines.empty();
    csv_number_memory numbers;
    for (size_t first = next.fetch_add(taken_at_once, std::memory_order_relaxed); first < count;
         first = next.fetch_add(taken_at_once, std::memory_order_relaxed)) {
      for (size_t i = first; i < std::min(first + taken_at_once, count); ++i) {
        rows[i] = compute_row(profiles[i], rules);
        if (formed) table.csv_row(rows[i], file, lines[i], numbers);
      }
    }
  }
};

// The second thread: started by the first batch handed to it and kept for
// the batches after, each computed while the main thread reads the next.
class second_thread {
 public:
  second_thread() = default;
  second_thread(const second_thread&) = delete;
  second_thread& operator=(const second_thread&) = delete;
  // Waits for the batch in hand, then ends the thread.
  ~second_thread() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Runs work on the thread; false where no thread can be had.
  bool start(std::function<void()> work) {
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { serve(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      work_ = std::move(work);
      busy_ = true;
    }
    changed_.notify_all();
    return true;
  }
  // Waits until the work started last is done; what it threw, if anything.
  std::exception_ptr finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    return std::exchange(failure_, nullptr);
  }

 private:
  void serve() {
    set_extended_precision();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return busy_ || ending_; });
      if (!busy_) return;
      const std::function<void()> work = std::move(work_);
      lock.unlock();
      try {
        work();
      } catch (...) {
        failure_ = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> work_;
  bool busy_ = false;
  bool ending_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The run over files of profiles: each profile into the table, the plots
// and the report as it is computed.
class profile_run {
 public:
  explicit profile_run(const compute_options& options) : options_(options), runner_(options) {}

  int run() {
    if (!runner_.start()) return runner_.finish();
    if (!options_.report_path.empty()) {
      std::string error;
      reporting_ = report_.open(options_.report_path, report_heading_of(options_), error);
      if (!reporting_) runner_.fail(options_.report_path + ": " + translate_with("cannot write the report (%s)", {error}));
    }
    flush_each_row_ = !regular_output(stdout);
    table_on_terminal_ = isatty(STDOUT_FILENO) == 1;
    // The table is written in blocks of 64 KiB rather than a page at a
    // time; a terminal keeps its lines. Whatever the process wrote before
    // goes out first, from the buffer it is in.
    static char table_buffer[1 << 16];
    if (isatty(STDOUT_FILENO) != 1 && std::fflush(stdout) == 0) {
      std::setvbuf(stdout, table_buffer, _IOFBF, sizeof table_buffer);
    }
    file_column_ = runner_.files().size() >= 2;
    for (const std::string& file : runner_.files()) {
      read_file(file);
      if (runner_.stopped()) break;
    }
    if (!runner_.stopped()) {
      if (!table_) start_table(',', false);
      table_->finish();
      runner_.check_output(true);
    }
    if (reporting_ && !runner_.stopped()) {
      std::string error;
      if (!report_.finish(error) && !runner_.signalled()) {
        runner_.fail(options_.report_path + ": " + translate_with("cannot write the report (%s)", {error}));
      }
    }
    if (runner_.stopped()) report_.abandon();
    return runner_.finish();
  }

 private:
  void start_table(char separator, bool decimal_comma) {
    const table_format format = table_format_for(options_.format);
    // The CSV follows the first file: semicolons and decimal commas, or
    // commas and decimal points.
    const bool semicolons = separator == ';' && decimal_comma;
    table_.emplace(stdout, format, semicolons ? ';' : ',', semicolons, file_column_);
  }

  void read_file(const std::string& path) {
    open_input input = runner_.open(path);
    if (input.stream == nullptr) return;
    current_file_ = path;
    profile_reader reader(input.stream, input.name, input.stem, stderr);
    reader.set_before_message([this] { runner_.progress().erase(); });
    // A regular file is read while the batch before is computed; other
    // inputs may pause, so each of their profiles is written as it ends.
    const bool batched = input.regular;
    measured_profile profile;
    while (reader.next(profile)) {
      if (runner_.signalled()) break;
      if (!table_) start_table(reader.separator(), reader.decimal_comma_seen());
      reading_.add(profile);
      if (!batched || reading_.full()) hand_over(batched && second_thread_available);
      if (runner_.stopped()) break;
    }
    if (!runner_.stopped()) hand_over(false);
    finish_batches();
    runner_.close(input);
    runner_.signalled();  // a wait for input ended by the signal
    if (!runner_.stopped()) runner_.finished(input, reader, reader.skipped_profiles());
  }

  // The batch being computed is written, and the batch just read starts
  // computing: on the second thread when asked, else at once.
  void hand_over(bool on_second_thread) {
    write_computed();
    if (runner_.stopped() || reading_.count == 0) return;
    std::swap(reading_, computing_);
    reading_.count = reading_.points = 0;
    computing_.prepare(*table_);
    next_to_compute_ = 0;
    computed_ = on_second_thread && second_thread_.start([this] { compute_profiles(); });
    if (!computed_) {
      compute_profiles();
      write_computed();
    }
  }

  void compute_profiles() { computing_.compute(next_to_compute_, options_.extension, *table_, current_file_); }

  // Computes what is left of the batch beside the second thread, waits for
  // it, and writes the rows in order; where each row would be flushed on
  // its own, the batch is flushed at its end.
  void write_computed() {
    if (std::exchange(computed_, false)) {
      compute_profiles();
      if (const std::exception_ptr failure = second_thread_.finish()) std::rethrow_exception(failure);
    }
    if (computing_.count == 0) return;
    for (size_t i = 0; i < computing_.count && !runner_.stopped(); ++i) {
      take(computing_.profiles[i], computing_.rows[i], i < computing_.lines.size() ? &computing_.lines[i] : nullptr);
    }
    if (flush_each_row_ && !runner_.stopped()) runner_.check_output(true);
    computing_.count = computing_.points = 0;
  }

  // After a stop, the second thread's batch is awaited and dropped.
  void finish_batches() {
    if (std::exchange(computed_, false)) second_thread_.finish();
    reading_.count = reading_.points = computing_.count = computing_.points = 0;
  }

  // line: the row as the table writes it, when formed already.
  void take(const measured_profile& profile, const profile_row& row, const std::string* line) {
    if (!yields_figure(row)) runner_.mark_failed();
    // On a terminal the rows and the progress line share the screen: the
    // line goes before a row, and comes back below it.
    if (table_on_terminal_) runner_.progress().erase();
    if (line != nullptr) {
      table_->write_line(*line);
    } else {
      table_->write(row, current_file_);
    }
    runner_.check_output(false);
    if (runner_.stopped()) return;
    if (runner_.plotting() || reporting_) {
      const plot_data plot = make_plot_data(profile, row, options_.extension);
      if (runner_.plotting()) {
        const std::string path = options_.plot_directory + "/" + plot_names_.name_for(row.id) + ".svg";
        std::string error;
        if (!write_plot_svg(path, plot, error)) runner_.fail(path + ": " + translate_with("cannot write the plot (%s)", {error}));
      }
      if (reporting_) report_.add(plot, row);
    }
    runner_.signalled();
    profiles_done_ += 1;
    points_read_ += profile.heights.size();
    runner_.progress().update(profiles_done_, points_read_);
  }

  const compute_options& options_;
  batch_runner runner_;
  bool reporting_ = false;
  bool flush_each_row_ = false;
  bool table_on_terminal_ = false;
  bool file_column_ = false;  // several inputs: each row names its file
  uint64_t profiles_done_ = 0;
  uint64_t points_read_ = 0;
  std::string current_file_;
  profile_batch reading_, computing_;
  std::atomic<size_t> next_to_compute_ = 0;  // computing_'s next profile not yet taken
  std::optional<table_writer> table_;
  plot_names plot_names_;
  report_writer report_;
  bool computed_ = false;  // the second thread makes computing_'s rows
  // Last, so that it is destroyed first: its destructor waits for the
  // batch in hand, which uses the members above.
  second_thread second_thread_;
};

}  // namespace

int run_profiles(const compute_options& options) { return profile_run(options).run(); }

}  // namespace rt::batch
