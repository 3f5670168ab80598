// The batch command's numbers for other front ends: one profile from
// arrays, tables from a file, from text in memory or from columns, each
// row the figures the command prints.
#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

#include "compute/compute.h"
#include "reading/reading.h"
#include "results/results.h"
#include "compute/runs.h"
#include "kernel/kernel.h"

namespace rt {

namespace {

using namespace batch;

// The number that stands for a missing figure: figure_value gives it for text columns and unknown
// columns, and value_or_none gives it for an absent optional figure.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// The extended precision for the length of a call; the caller's rounding
// modes, precision and exception flags are given back at the end.
class calculation_scope {
 public:
  // The whole floating-point environment is saved before anything is changed, so that the
  // destructor's fesetenv restores the caller's rounding mode and exception flags even if the
  // calculation raises flags.
  calculation_scope() {
    std::fegetenv(&saved_);
    std::fesetround(FE_TONEAREST);
    set_extended_precision();
  }
  ~calculation_scope() { std::fesetenv(&saved_); }
  // Copying is refused because each copy's destructor would restore the saved environment again.
  calculation_scope(const calculation_scope&) = delete;
  calculation_scope& operator=(const calculation_scope&) = delete;

 private:
  std::fenv_t saved_;
};

// An absent float stays absent; a present one widens to double exactly.
std::optional<double> widened(const std::optional<float>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

// The identity, section figures, T and A are copied for every row; the velocity figures are copied
// only when the calculator ran to its end.
profile_figures figures_of(const profile_row& row) {
  profile_figures figures;
  figures.id = row.id;
  figures.points = row.points;
  figures.depth = row.depth;
  figures.bottom_width = row.bottom_width;
  figures.slope = row.slope;
  const profile_result& n = row.numbers;
  figures.surface_width = n.T;
  figures.area = n.A;
  // Where the calculator stops with its runtime error, its VM, ALFA, BETA
  // and Q are not results; the row's warnings carry the error.
  if (row.calculated()) {
    figures.mean_velocity = n.VM;
    figures.alfa = n.ALFA;
    figures.beta = n.BETA;
    figures.discharge = row.discharge;
  } else {
    figures.calculator_error = warning_text(warning::calculator_error);
  }
  figures.exponent = widened(row.exponent);
  figures.alfa_power_law = widened(row.alfa_power_law);
  figures.beta_power_law = widened(row.beta_power_law);
  figures.coverage = row.coverage;
  if (row.extended) {
    figures.mean_velocity_x = row.extended->mean_velocity;
    figures.discharge_x = row.extended->discharge;
    figures.alfa_x = row.extended->alfa;
    figures.beta_x = row.extended->beta;
  }
  // Warning kinds are visited in enum order, so a row's warning texts always come out in that
  // order, one for each warning the row has.
  for (int i = 0; i < static_cast<int>(warning::count); ++i) {
    if (row.has(static_cast<warning>(i))) figures.warnings.push_back(warning_text(row, static_cast<warning>(i)));
  }
  figures.has_figure = yields_figure(row);
  return figures;
}

double value_or_none(const std::optional<double>& value) { return value ? *value : no_value; }

// Each column of the table by name, and how a row gives its number.
struct column_number {
  const char* name;
  double (*of)(const profile_figures&);
};
// The order here is free: columns() takes its order from table_column_names and looks each name up
// in this list.
constexpr column_number column_numbers[] = {
    {"N", [](const profile_figures& f) { return static_cast<double>(f.points); }},
    {"H", [](const profile_figures& f) { return f.depth; }},
    {"B", [](const profile_figures& f) { return f.bottom_width; }},
    {"Z", [](const profile_figures& f) { return f.slope; }},
    {"T", [](const profile_figures& f) { return f.surface_width; }},
    {"A", [](const profile_figures& f) { return f.area; }},
    {"VM", [](const profile_figures& f) { return value_or_none(f.mean_velocity); }},
    {"ALFA", [](const profile_figures& f) { return value_or_none(f.alfa); }},
    {"BETA", [](const profile_figures& f) { return value_or_none(f.beta); }},
    {"Q", [](const profile_figures& f) { return value_or_none(f.discharge); }},
    {"m", [](const profile_figures& f) { return value_or_none(f.exponent); }},
    {"ALFA_m", [](const profile_figures& f) { return value_or_none(f.alfa_power_law); }},
    {"BETA_m", [](const profile_figures& f) { return value_or_none(f.beta_power_law); }},
    {"VM_x", [](const profile_figures& f) { return value_or_none(f.mean_velocity_x); }},
    {"Q_x", [](const profile_figures& f) { return value_or_none(f.discharge_x); }},
    {"ALFA_x", [](const profile_figures& f) { return value_or_none(f.alfa_x); }},
    {"BETA_x", [](const profile_figures& f) { return value_or_none(f.beta_x); }},
    {"coverage", [](const profile_figures& f) { return static_cast<double>(f.coverage); }},
};

struct column_table {
  std::vector<std::string> names;
  // Index-for-index with names; an entry is null where no column_numbers entry matches the name.
  std::vector<double (*)(const profile_figures&)> numbers;  // null for the texts
};

// The table is built once, on the first call, and shared afterwards. For example, the name "VM"
// gets the lambda that reads mean_velocity, and a name missing from column_numbers gets null.
const column_table& columns() {
  static const column_table table = [] {
    column_table built;
    for (const char* name : table_column_names) {
      built.names.emplace_back(name);
      double (*of)(const profile_figures&) = nullptr;
      for (const column_number& known : column_numbers) {
        if (built.names.back() == known.name) of = known.of;
      }
      built.numbers.push_back(of);
    }
    return built;
  }();
  return table;
}

// Splits on '\n' only, so a '\r' stays in the line. "a\n\nb" gives "a", "" and "b". A final
// newline adds no empty line, and an empty text gives no lines.
std::vector<std::string> lines_of(const char* text, size_t size) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] != '\n') continue;
    lines.emplace_back(text + start, i - start);
    start = i + 1;
  }
  if (start < size) lines.emplace_back(text + start, size - start);
  return lines;
}

// Runs read(messages) with a stream that gathers the messages in memory;
// they come back as lines.
template <class Read>
std::vector<std::string> gathering_messages(Read&& read) {
  // read runs before the null check, so it is also called with a null stream when open_memstream
  // fails; in that case no messages come back. buffer and size are valid only after fclose, and
  // the buffer is released with free.
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* messages = open_memstream(&buffer, &size);
  read(messages);
  if (messages == nullptr) return {};
  std::fclose(messages);
  std::vector<std::string> lines = lines_of(buffer, size);
  std::free(buffer);
  return lines;
}

// Writes only when there is a message stream.
void empty_input(std::FILE* messages, const std::string& name) {
  if (messages != nullptr) std::fprintf(messages, "%s: empty input: no header and point rows\n", name.c_str());
}

// Every profile of a stream through the command's reader.
figures_table read_table(std::FILE* stream, const std::string& name, const hydrometry::extension_rules& rules) {
  // The scope covers both reading and computing, so every profile is computed in extended
  // precision with round-to-nearest.
  calculation_scope scope;
  figures_table table;
  table.messages = gathering_messages([&](std::FILE* messages) {
    profile_reader reader(stream, name, file_stem(name), messages);
    measured_profile profile;
    while (reader.next(profile)) table.rows.push_back(figures_of(compute_row(profile, rules)));
    // The table fails on a stream error or a skipped profile. An input with no profiles also
    // fails, with its own message, unless a stream error already explains it.
    table.failed = reader.stream_failed() || reader.skipped_profiles() > 0;
    if (reader.empty() && !reader.stream_failed()) {
      table.failed = true;
      empty_input(messages, name);
    }
  });
  return table;
}

// Every cross-section of a stream through the command's section reader.
sections_table read_sections(std::FILE* stream, const std::string& name, const hydrometry::extension_rules& rules,
                             const hydrometry::section_rules& section_rules) {
  calculation_scope scope;
  sections_table table;
  table.messages = gathering_messages([&](std::FILE* messages) {
    section_reader reader(stream, name, file_stem(name), messages);
    // Wall edges are accepted only when the edge coefficient is positive.
    reader.allow_wall_edges(section_rules.edge_coefficient > 0);
    measured_section section;
    while (reader.next(section)) {
      section_result result;
      result.id = section.id;
      result.figures = compute_section(section, rules, &result.verticals, section_rules);
      table.sections.push_back(std::move(result));
    }
    table.failed = reader.stream_failed() || reader.skipped_sections() > 0;
    if (reader.empty() && !reader.stream_failed()) {
      table.failed = true;
      empty_input(messages, name);
    }
  });
  return table;
}

// A table read from a file, or the message that it cannot be opened.
template <class Table, class Read>
Table from_file(const std::string& path, Read&& read) {
  // The file is opened in binary mode, and errno is read right after the failed fopen so the
  // message gives its cause.
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    Table table;
    table.failed = true;
    table.messages.push_back(path + ": cannot open (" + std::strerror(errno) + ")");
    return table;
  }
  Table table = read(stream, path);
  std::fclose(stream);
  return table;
}

// The same from text in memory.
template <class Table, class Read>
Table from_text(std::string_view text, const std::string& name, Read&& read) {
  // An empty text is a stream at its end: one byte, read at once.
  static char nothing = 0;
  // The stream is opened read-only, so the const_cast text is never written.
  std::FILE* stream =
      text.empty() ? fmemopen(&nothing, 1, "r") : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (stream == nullptr) {
    Table table;
    table.failed = true;
    table.messages.push_back(name + ": cannot be read (" + std::strerror(errno) + ")");
    return table;
  }
  // Taking the single byte leaves the stream at its end, so the reader meets end of input at once.
  if (text.empty()) std::fgetc(stream);
  Table table = read(stream, name);
  std::fclose(stream);
  return table;
}

// Profiles computed on a few threads at once, each with the extended
// precision; rows come back in the order of the profiles.
void compute_rows(const std::vector<measured_profile>& profiles, const hydrometry::extension_rules& rules,
                  std::vector<profile_figures>& rows) {
  // rows is sized before the threads start, so each worker writes into its own fixed slots and the
  // vector is never reallocated.
  rows.resize(profiles.size());
  constexpr size_t profiles_per_thread = 256;  // below this a thread costs more than it saves
  // For example, 1,000 profiles give 1000 / 256 = 3 threads, capped at the hardware's concurrency.
  // 100 profiles give 0, which is raised to 1, so everything runs on the calling thread.
  const size_t threads =
      std::clamp<size_t>(profiles.size() / profiles_per_thread, 1, std::max(1u, std::thread::hardware_concurrency()));
  // A failure on a worker (memory) is handed to the caller, never left to end the process.
  std::vector<std::exception_ptr> failures(threads);
  // Share s takes profiles s, s + threads, s + 2 × threads and so on, so each index has exactly
  // one writer. Every thread opens its own calculation_scope because the floating-point
  // environment belongs to a thread.
  auto compute_share = [&](size_t share) {
    try {
      calculation_scope scope;
      for (size_t i = share; i < profiles.size(); i += threads) rows[i] = figures_of(compute_row(profiles[i], rules));
    } catch (...) {
      failures[share] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  for (size_t share = 1; share < threads; ++share) workers.emplace_back(compute_share, share);
  // The calling thread computes share 0 itself instead of waiting idle.
  compute_share(0);
  for (std::thread& worker : workers) worker.join();
  // All workers are joined before anything is rethrown; only the first failure in share order
  // reaches the caller.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Point rows into profiles, with the rules of the file reader: the rows
// are checked in order, then the faultless profiles computed.
class column_reader {
 public:
  column_reader(const point_columns& columns, const hydrometry::extension_rules& rules)
      : columns_(columns), rules_(rules) {}

  // heights sets the length that the other four columns must match. The profile column may be
  // empty, in which case all rows form one profile with index 0.
  figures_table read() {
    const size_t rows = columns_.heights.size();
    const std::span<const float> all[] = {columns_.depth, columns_.bottom_width, columns_.slope, columns_.velocities};
    for (const std::span<const float>& column : all) {
      if (column.size() != rows) return refused("the columns are not of one length");
    }
    if (!columns_.profile.empty() && columns_.profile.size() != rows) {
      return refused("the profile column is not as long as the others");
    }
    if (rows == 0) return refused("no point rows");
    for (size_t row = 0; row < rows; ++row) read_row(row);
    // The last profile has no following row to close it, so it is finished here.
    finish_profile();
    compute_rows(profiles_, rules_, table_.rows);
    return std::move(table_);
  }

 private:
  // Returns the table moved out, with one message; the reader is finished after this.
  figures_table refused(const std::string& what) {
    table_.failed = true;
    table_.messages.push_back(columns_.name + ": " + what);
    return std::move(table_);
  }

  // Only the first fault of a profile is reported, because later faults in the same profile return
  // at once. Row numbers in the message count from 0.
  void fail(size_t row, const std::string& what, const std::string& found = {}) {
    if (faulty_) return;
    faulty_ = true;
    table_.failed = true;
    std::string message = columns_.name + " row " + std::to_string(row) + ": " + what;
    if (!found.empty()) message += " (" + found + ")";
    table_.messages.push_back(std::move(message));
  }

  // The kernel's check of the channel, as the command's reader makes it.
  void check_channel(size_t row, const measured_profile& profile, bool point_above) {
    // Reports the kernel's fault text as the row's failure.
    if (const char* fault = channel_fault(profile.depth, profile.bottom_width, profile.slope, point_above)) {
      fail(row, fault);
    }
  }

  // A faulty profile is dropped, and a sound one goes through read_from_bed_up. Clearing started_
  // makes a second call harmless.
  void finish_profile() {
    if (started_ && faulty_) profiles_.pop_back();
    if (started_ && !faulty_) read_from_bed_up(profiles_.back());
    started_ = false;
  }

  void read_row(size_t row) {
    const int64_t index = columns_.profile.empty() ? 0 : columns_.profile[row];
    // A new profile starts whenever the index differs from the previous row's. Rows with the same
    // index that are not adjacent therefore form separate profiles.
    if (!started_ || index != index_) {
      finish_profile();
      started_ = true;
      faulty_ = false;
      index_ = index;
      profiles_.emplace_back();
      // The id is the profile's name when the index falls inside profile_names; a negative or
      // too-large index gives an empty id.
      profiles_.back().id = index >= 0 && static_cast<size_t>(index) < columns_.profile_names.size()
                                ? columns_.profile_names[static_cast<size_t>(index)]
                                : std::string();
    }
    if (faulty_) return;
    measured_profile& profile = profiles_.back();
    const bool first_row = profile.heights.empty();
    struct section_value {
      const char* shown;
      std::span<const float> column;
      float* target;
    };
    const section_value section[] = {{"H", columns_.depth, &profile.depth},
                                     {"B", columns_.bottom_width, &profile.bottom_width},
                                     {"Z", columns_.slope, &profile.slope}};
    // H, B and Z are taken from the profile's first row. On later rows an empty (NaN) cell is
    // accepted, and any other value must equal the first row's exactly. For example, H 1.5
    // followed by H 1.6 is a disagreement.
    for (const section_value& value : section) {
      const float cell = value.column[row];
      if (std::isnan(cell)) {
        if (first_row) fail(row, std::string("no value for ") + value.shown + " on the profile's first row");
      } else if (first_row) {
        *value.target = cell;
      } else if (cell != *value.target) {
        fail(row, std::string(value.shown) + " disagrees with the profile's first row, " + number_text(*value.target),
             number_text(cell));
      }
    }
    // The channel is checked once on its own, then again on every row with that row's
    // point-above-depth state.
    if (first_row && !faulty_) check_channel(row, profile, false);
    const float height = columns_.heights[row];
    const float velocity = columns_.velocities[row];
    // When both Y and V are missing, only the Y fault is reported.
    if (std::isnan(height)) fail(row, "no value for Y");
    if (std::isnan(velocity)) fail(row, "no value for V");
    if (!faulty_) check_channel(row, profile, height > profile.depth);
    if (faulty_) return;
    profile.heights.push_back(height);
    profile.velocities.push_back(velocity);
  }

  // Both references are borrowed: the reader must not outlive the caller's columns and rules.
  const point_columns& columns_;
  const hydrometry::extension_rules& rules_;
  figures_table table_;
  std::vector<measured_profile> profiles_;
  int64_t index_ = 0;
  bool started_ = false;
  bool faulty_ = false;
};

}  // namespace

bool read_table_heading(std::string_view name, table_heading& heading, std::string& why) {
  column_heading found;
  if (!recognise_heading(name, found, why)) return false;
  // A recognised heading without a column (column::count) gives an empty column name. scaled is
  // set when the heading's unit is not the identity.
  heading.column = found.which == column::count ? "" : column_shown_name(found.which);
  heading.scaled = !found.unit.is_identity();
  return true;
}

const std::vector<std::string>& figure_columns() { return columns().names; }

double figure_value(const profile_figures& figures, size_t column) {
  const column_table& table = columns();
  // An index beyond the table or a text column gives NaN, never a call through null.
  if (column >= table.numbers.size() || table.numbers[column] == nullptr) return no_value;
  return table.numbers[column](figures);
}

profile_figures compute_profile(std::span<const float> velocities, std::span<const float> heights, float depth,
                                float bottom_width, float slope, std::string id,
                                const hydrometry::extension_rules& rules) {
  calculation_scope scope;
  // The channel is judged with point_above true when any height exceeds the depth, the same test
  // the column reader makes row by row.
  const bool point_above = std::any_of(heights.begin(), heights.end(), [depth](float y) { return y > depth; });
  if (const char* fault = channel_fault(depth, bottom_width, slope, point_above)) {
    // A refused profile carries only its id, point count, section and fault; no figures are
    // computed.
    profile_figures refused;
    refused.id = std::move(id);
    refused.points = heights.size();
    refused.depth = depth;
    refused.bottom_width = bottom_width;
    refused.slope = slope;
    refused.fault = fault;
    return refused;
  }
  measured_profile profile;
  profile.id = std::move(id);
  profile.depth = depth;
  profile.bottom_width = bottom_width;
  profile.slope = slope;
  profile.velocities.assign(velocities.begin(), velocities.end());
  profile.heights.assign(heights.begin(), heights.end());
  return figures_of(compute_row(profile, rules));
}

void round_to_singles(std::span<const double> values, std::span<float> singles) {
  calculation_scope scope;
  // Only the shorter length is converted; any further singles are left as they were. The scope
  // makes each conversion round to nearest.
  const size_t count = std::min(values.size(), singles.size());
  for (size_t i = 0; i < count; ++i) singles[i] = static_cast<float>(values[i]);
}

std::optional<float> read_decimal(std::string_view text, std::string* why) {
  calculation_scope scope;
  float value = 0;
  std::string reason;
  // No unit text is given to the reader. why, when not null, gets "is not a number", followed by
  // the reader's reason when it gave one.
  if (read_measured_number(text, "", value, reason)) return value;
  if (why != nullptr) *why = reason.empty() ? "is not a number" : "is not a number: " + reason;
  return std::nullopt;
}

figures_table compute_table_file(const std::string& path, const hydrometry::extension_rules& rules) {
  return from_file<figures_table>(path, [&](std::FILE* stream, const std::string& name) {
    return read_table(stream, name, rules);
  });
}

figures_table compute_table_text(std::string_view text, const std::string& name,
                                 const hydrometry::extension_rules& rules) {
  return from_text<figures_table>(text, name, [&](std::FILE* stream, const std::string& shown) {
    return read_table(stream, shown, rules);
  });
}

sections_table compute_sections_file(const std::string& path, const hydrometry::extension_rules& rules,
                                     const hydrometry::section_rules& section_rules) {
  return from_file<sections_table>(path, [&](std::FILE* stream, const std::string& name) {
    return read_sections(stream, name, rules, section_rules);
  });
}

sections_table compute_sections_text(std::string_view text, const std::string& name,
                                     const hydrometry::extension_rules& rules,
                                     const hydrometry::section_rules& section_rules) {
  return from_text<sections_table>(text, name, [&](std::FILE* stream, const std::string& shown) {
    return read_sections(stream, shown, rules, section_rules);
  });
}

figures_table compute_table_columns(const point_columns& columns, const hydrometry::extension_rules& rules) {
  // The scope spans checking and the threaded computation; compute_rows also opens one scope per
  // thread.
  calculation_scope scope;
  return column_reader(columns, rules).read();
}

}  // namespace rt
