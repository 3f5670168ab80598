// The batch command: every input in turn, one profile at a time, into the
// table, the plots and the report.
#include "compute/compute.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "drawing/drawing.h"
#include "reading/reading.h"
#include "results/results.h"
#include "compute/runs.h"
#include "files/files.h"
#include "kernel/kernel.h"

namespace rt {

namespace {

using namespace batch;

bool regular_output(std::FILE* stream) {
  struct stat status {};
  return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

// A one-line count of the work done, on standard error when it is a
// terminal and the run has lasted a second; erased before any message and
// at the end.
class progress_line {
 public:
  progress_line() : shown_on_terminal_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

  void update(uint64_t profiles, uint64_t points) {
    if (!shown_on_terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_drawn_ < std::chrono::milliseconds(200)) return;
    last_drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r\033[Kvelocity_profile: %llu profiles, %llu points read, %.0f s",
                 static_cast<unsigned long long>(profiles), static_cast<unsigned long long>(points), seconds);
    std::fflush(stderr);
    visible_ = true;
  }

  void erase() {
    if (!visible_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    visible_ = false;
  }

 private:
  bool shown_on_terminal_;
  bool visible_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_drawn_{};
};

}  // namespace

// The table's form: text on a terminal unless a format was chosen.
table_format batch::table_format_for(output_format chosen) {
  switch (chosen) {
    case output_format::automatic: return isatty(STDOUT_FILENO) ? table_format::text : table_format::csv;
    case output_format::text: return table_format::text;
    case output_format::csv: return table_format::csv;
    case output_format::json: return table_format::json;
  }
  return table_format::csv;
}


// The report's first lines: the title given or the inputs' names, the
// site and the date given, and how the numbers are shown.
report_heading batch::report_heading_of(const compute_options& options) {
  report_heading heading;
  heading.title = options.title;
  if (heading.title.empty()) {
    for (const std::string& file : options.files) {
      heading.title += (heading.title.empty() ? "" : ", ") + (file == "-" ? std::string("standard input") : file);
    }
    if (heading.title.empty()) heading.title = "standard input";
  }
  heading.site = options.site;
  heading.date = options.date;
  if (options.section) {
    heading.notes.push_back("Each section summed by the mid-section method.");
    heading.notes.push_back("Each vertical extended to the bed and the surface, " +
                            extension_rules_text(options.extension) + " (--bottom, --top, --exponent).");
  } else {
    heading.notes.push_back("VM_x, Q_x, ALFA_x and BETA_x: each profile extended to the bed and the surface, " +
                            extension_rules_text(options.extension) + " (--bottom, --top, --exponent).");
  }
  heading.notes.push_back(
      "Figures rounded to 4 significant digits; the CSV and JSON output give them exactly. "
      "Units: metres and seconds.");
  return heading;
}

namespace {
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

class batch_run {
 public:
  explicit batch_run(const compute_options& options) : options_(options) {}

  int run() {
    std::vector<std::string> files = options_.files;
    if (files.empty()) files.push_back("-");
    if (!outputs_spare_inputs(files, options_.report_path, options_.plot_directory)) return 2;
    if (!options_.plot_directory.empty()) {
      std::string error;
      plots_ = make_folder(options_.plot_directory, error);
      if (!plots_) fail(options_.plot_directory + ": cannot make the plot folder (" + error + ")");
    }
    if (!options_.report_path.empty()) {
      std::string error;
      reporting_ = report_.open(options_.report_path, report_heading_of(options_), error);
      if (!reporting_) fail(options_.report_path + ": cannot write the report (" + error + ")");
    }
    flush_each_row_ = !regular_output(stdout);
    // The table is written in blocks of 64 KiB rather than a page at a
    // time; a terminal keeps its lines. Whatever the process wrote before
    // goes out first, from the buffer it is in.
    static char table_buffer[1 << 16];
    if (isatty(STDOUT_FILENO) != 1 && std::fflush(stdout) == 0) {
      std::setvbuf(stdout, table_buffer, _IOFBF, sizeof table_buffer);
    }
    file_column_ = files.size() >= 2;
    for (const std::string& file : files) {
      if (!read_file(file) || stopped()) break;
    }
    if (!stopped()) {
      if (!table_) start_table(',', false);
      table_->finish();
      check_standard_output(true);
    }
    if (reporting_ && !stopped()) {
      std::string error;
      if (!report_.finish(error)) {
        if (close_signal_received()) {
          interrupted_ = true;
        } else {
          fail(options_.report_path + ": cannot write the report (" + error + ")");
        }
      }
    }
    progress_.erase();
    if (interrupted_) {
      report_.abandon();
      return interrupted_status();
    }
    if (output_failed_) report_.abandon();
    return status_;
  }

 private:
  void fail(const std::string& message) {
    progress_.erase();
    std::fprintf(stderr, "%s\n", message.c_str());
    status_ = 1;
  }

  bool stopped() const { return interrupted_ || output_failed_; }

  void start_table(char separator, bool decimal_comma) {
    const table_format format = table_format_for(options_.format);
    // The CSV follows the first file: semicolons and decimal commas, or
    // commas and decimal points.
    const bool semicolons = separator == ';' && decimal_comma;
    table_.emplace(stdout, format, semicolons ? ';' : ',', semicolons, file_column_);
  }

  // A failed write to standard output ends the run at once with status 1:
  // said on standard error, except for a closed pipe (whoever read it has
  // what they wanted). The buffered rest is dropped so that it is not
  // written, and reported, a second time at exit.
  void check_standard_output(bool flush) {
    switch (check_table_output(stdout, flush, [this] { progress_.erase(); })) {
      case output_check::written: break;
      case output_check::interrupted: interrupted_ = true; break;
      case output_check::failed:
        output_failed_ = true;
        status_ = 1;
        break;
    }
  }

  // False when the run has to end (a signal, standard output lost).
  bool read_file(const std::string& path) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? std::string(standard_input_name) : path;
    std::FILE* stream = standard_input ? stdin : std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
      fail(name + ": cannot open (" + std::strerror(errno) + ")");
      return true;
    }
    struct stat status {};
    if (fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
      fail("velocity_profile: " + name + ": is a directory");
      if (!standard_input) std::fclose(stream);
      return true;
    }
    current_file_ = path;
    if (standard_input && isatty(STDIN_FILENO) == 1) {
      progress_.erase();
      std::fputs("velocity_profile: reading profiles from standard input; end with Ctrl+D\n", stderr);
    }
    profile_reader reader(stream, name, file_stem(path), stderr);
    reader.set_before_message([this] { progress_.erase(); });
    // A regular file is read while the batch before is computed; other
    // inputs may pause, so each of their profiles is written as it ends.
    const bool batched = fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
    measured_profile profile;
    while (reader.next(profile)) {
      if (close_signal_received()) {
        interrupted_ = true;
        break;
      }
      if (!table_) start_table(reader.separator(), reader.decimal_comma_seen());
      reading_.add(profile);
      if (!batched || reading_.full()) hand_over(batched && second_thread_available);
      if (stopped()) break;
    }
    if (!stopped()) hand_over(false);
    finish_batches();
    if (!standard_input) std::fclose(stream);
    if (close_signal_received()) interrupted_ = true;  // a wait for input ended by the signal
    if (stopped()) return false;
    if (reader.stream_failed() || reader.skipped_profiles() > 0) status_ = 1;
    if (reader.empty() && !reader.stream_failed()) {
      fail(name + ": empty input: no header and point rows");
    }
    return true;
  }

  // The batch being computed is written, and the batch just read starts
  // computing: on the second thread when asked, else at once.
  void hand_over(bool on_second_thread) {
    write_computed();
    if (stopped() || reading_.count == 0) return;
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
    for (size_t i = 0; i < computing_.count && !stopped(); ++i) {
      take(computing_.profiles[i], computing_.rows[i], i < computing_.lines.size() ? &computing_.lines[i] : nullptr);
    }
    if (flush_each_row_ && !stopped()) check_standard_output(true);
    computing_.count = computing_.points = 0;
  }

  // After a stop, the second thread's batch is awaited and dropped.
  void finish_batches() {
    if (std::exchange(computed_, false)) second_thread_.finish();
    reading_.count = reading_.points = computing_.count = computing_.points = 0;
  }

  // line: the row as the table writes it, when formed already.
  void take(const measured_profile& profile, const profile_row& row, const std::string* line) {
    if (!yields_figure(row)) status_ = 1;
    if (line != nullptr) {
      table_->write_line(*line);
    } else {
      table_->write(row, current_file_);
    }
    check_standard_output(false);
    if (output_failed_) return;
    if (plots_ || reporting_) {
      const plot_data plot = make_plot_data(profile, row, options_.extension);
      if (plots_) {
        const std::string path = options_.plot_directory + "/" + plot_names_.name_for(row.id) + ".svg";
        std::string error;
        if (!write_plot_svg(path, plot, error)) fail(path + ": cannot write the plot (" + error + ")");
      }
      if (reporting_) report_.add(plot, row);
    }
    if (close_signal_received()) interrupted_ = true;
    profiles_done_ += 1;
    points_read_ += profile.heights.size();
    progress_.update(profiles_done_, points_read_);
  }

  const compute_options& options_;
  int status_ = 0;
  bool plots_ = false;
  bool reporting_ = false;
  bool interrupted_ = false;
  bool output_failed_ = false;
  bool flush_each_row_ = false;
  bool file_column_ = false;  // several inputs: each row names its file
  progress_line progress_;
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

int run_compute(const compute_options& options) {
  set_extended_precision();
  // A signal ends the run between two profiles, in order, or at once when
  // the run waits for input.
  take_close_signals();
  if (options.section) return run_sections(options);
  return batch_run(options).run();
}

namespace {

// text in unit, exactly, in metres.
bool read_exact(std::string_view text, std::string_view unit, batch::exact_decimal& value, std::string& why) {
  batch::unit_factor factor;
  if (!batch::find_unit(unit, factor)) {
    why = "unknown unit \"" + std::string(unit) + "\"";
    return false;
  }
  if (!batch::parse_decimal(text, false, value, why)) return false;
  value = batch::scaled(std::move(value), factor);
  return true;
}

}  // namespace

bool read_measured_number(std::string_view text, std::string_view unit, float& value, std::string& why) {
  if (unit.empty() && read_single_field(text, value)) return true;
  batch::exact_decimal exact;
  return read_exact(text, unit, exact, why) && batch::round_to_single(exact, value, why);
}

bool height_from_depth(std::string_view depth, std::string_view depth_below_surface, std::string_view unit,
                       float& height, std::string& why) {
  batch::exact_decimal surface, point;
  return read_exact(depth, unit, surface, why) && read_exact(depth_below_surface, unit, point, why) &&
         batch::round_to_single(batch::difference(surface, point), height, why);
}

const char* compute_input_help() {
  return R"help(Input: delimited text with a header line; one row per measured point.
  The separator is found from the header (comma, semicolon or tab), or
  named by a first line sep=; as spreadsheets write it. With semicolons a
  decimal comma is accepted too (0,85). Blank lines (or lines of separators
  alone) and lines starting with # are skipped. UTF-8 with or without a
  byte-order mark, UTF-16 with its byte-order mark, and Windows-1252 (a
  file that is not UTF-8) are read, names come out in UTF-8; LF, CRLF and
  CR line ends. A spreadsheet workbook (.xlsx, .ods, .xls) must be saved
  as CSV first.

Columns, by header name (any case, with or without accents, spaces or
underscores, any order; other columns are ignored):
  profile  perfil: the profile's name (optional: without it the file is
           one profile)
  H        depth, flow depth, profundidade, lamina: flow depth (m)
  B        width, bottom width, largura, largura do fundo: bottom width (m)
  Z        side slope, talude: horizontal per 1 vertical
  Y        height, altura: height of the point above the bed (m)
  D        point depth, profundidade do ponto: depth of the point below
           the surface (m), instead of Y: Y = H - D
  V        velocity, velocidade: velocity at that point (m/s)
  A unit may follow a name in parentheses or brackets: (m), (cm), (mm),
  (ft) for H, B, Y and D; (m/s), (cm/s), (mm/s), (ft/s) for V. Values are
  converted to metres exactly from their decimal text and rounded once, so
  35 in "Altura (cm)" is the same number as 0.35 in metres.
  The rows of a profile are consecutive and are taken in file order (an id
  that comes back after another profile starts a profile of its own). H, B
  and Z may be given on the profile's first row only, or on every row, where
  they must agree. A profile whose heights strictly decrease (given from
  the surface down) is read in reverse, with a warning.
  Numbers: an optional sign, digits with at most one decimal separator, an
  optional exponent with E or D (+0.5, 05, .25, 2., 5.00E-01, 1D-3),
  rounded once to single precision from the whole decimal text; nan, inf,
  hexadecimal and thousands separators are refused.

Example:
  profile,H,B,Z,Y,V
  P1,1.2,3,1.5,0.1,0.5
  P1,,,,0.6,0.8
  P1,,,,1.2,0.9

Cross-sections (--section): one row per measured point, with the columns
  section  secao, seção: the section's name (optional: without it the file
           is one section)
  station  estaca, distance, distância: distance across the section (m)
  H        depth at that station (m)
  Y, V     height of the point above the bed (m) and its velocity (m/s);
           D, the point's depth below the surface, instead of Y: Y = H - D
  Names, units and numbers are read as for profiles (H (cm), Profundidade
  do ponto, Velocidade (cm/s), ...), Y = H - D exactly.
  The rows of a vertical share its station and H, its points from the bed
  up or from the surface down; stations increase across the section. A
  bank or an edge is a row with H = 0 and no Y (or D) and V. Each
  vertical's profile is extended as for profiles, and the section is
  summed by the mid-section method: one row per section with section,
  verticals, width, A, Q, V, ALFA and BETA; --verticals adds each
  vertical's station, H, width b, discharge per metre q, mean velocity v
  and share of Q. --plot draws each section (the bed, the verticals and
  their points, the water coloured by velocity); --report gives the table
  of sections, then a page per section with its plot and verticals.

Output: one row per profile: profile, N, H, B, Z, T, A, VM, ALFA, BETA, Q,
  m, ALFA_m, BETA_m, VM_x, Q_x, ALFA_x, BETA_x, coverage, warnings; with
  two or more input files a first column, file, holds the file's name as
  given. T to Q are the calculator's, from the lowest to the highest
  point; m is the fitted power law v = a y^(1/m) and ALFA_m, BETA_m its
  coefficients over the trapezoid. VM_x, Q_x, ALFA_x and BETA_x extend the
  profile to the bed and the surface (--top, --bottom, --exponent) and are
  computed in double precision. Where the calculator itself would stop
  with a runtime error (VM, ALFA or BETA not finite), VM, ALFA, BETA and Q
  are left empty and the warnings name the error. Faults are reported on
  standard error as FILE:LINE: what is wrong (the text found); the profile
  is then skipped and the exit status is 1. No report or plot may be an
  input file. On a terminal a run of more than a second shows its progress
  on standard error.
)help";
}

}  // namespace rt
