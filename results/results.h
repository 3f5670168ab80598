// The batch command's results: the numbers and warnings of one profile, a
// cross-section's figures, and the tables that write them (aligned text,
// CSV or JSON, numbers in their shortest form).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/kernel.h"
#include "reading/reading.h"
#include "hydrometry/hydrometry.h"

namespace rt::batch {

// Whether work may go to a second thread to be waited for. In the browser
// the batch page runs the command on the page's own thread, which cannot
// wait for a worker to start: there everything runs on the one thread.
#ifdef __EMSCRIPTEN__
inline constexpr bool second_thread_available = false;
#else
inline constexpr bool second_thread_available = true;
#endif

// What a profile may be warned of, in the order the warnings are listed.
enum class warning : int {
  fewer_than_two_points,
  heights_not_increasing,
  point_above_surface,
  point_below_bed,
  depth_extrapolated,  // more than half of the depth outside the points
  depth_left_out,      // a part outside the points that no rule covers
  negative_velocities,
  alfa_below_one,
  beta_below_one,
  infinite_input,
  zero_depth,
  zero_flow_area,
  all_velocities_zero,
  zero_mean_velocity,
  overflow,
  calculator_error,
  negative_slope,
  velocity_above_limit,
  depth_above_limit,
  heights_in_centimetres,
  count
};

// The short phrase of a warning, without the figures a row gives it.
const char* warning_text(warning which);

using hydrometry::power_law;

// One output row: small, kept for the report's summary.
struct profile_row {
  std::string id;
  uint64_t points = 0;
  float depth = 0, bottom_width = 0, slope = 0;
  profile_result numbers;
  float discharge = 0;
  std::optional<float> exponent, alfa_power_law, beta_power_law;
  // The profile extended to the bed and the surface, in double precision;
  // none when its heights do not strictly increase.
  std::optional<hydrometry::extended_figures> extended;
  float coverage = 0;
  // The shares of the depth outside the points that the rules extrapolate
  // and that they leave out.
  double extrapolated = 0, left_out = 0;
  uint32_t warnings = 0;  // bit k: warning k

  bool has(warning which) const { return (warnings >> static_cast<int>(which) & 1u) != 0; }
  // False where the calculator itself stops with a runtime error (VM, ALFA
  // or BETA not finite): VM, ALFA, BETA and Q are then not results.
  bool calculated() const { return !has(warning::calculator_error); }
};

// True when the row holds at least one figure of the profile.
bool yields_figure(const profile_row& row);

// The power law fitted to the profile's points (see hydrometry.h).
std::optional<power_law> fit_power_law(const measured_profile& profile);

// A warning's phrase with the row's figures in it.
std::string warning_text(const profile_row& row, warning which);
// The same for people (the text table, the report): in the messages'
// language, with its decimal separator. CSV and JSON keep warning_text.
std::string shown_warning_text(const profile_row& row, warning which);
// A row's warnings joined by "; ": as CSV and JSON give them, and for people.
std::string joined_warnings(const profile_row& row);
std::string shown_warnings(const profile_row& row);

// Computes a profile's row, its profile extended by the rules; the calling
// thread has set the extended precision.
profile_row compute_row(const measured_profile& profile, const hydrometry::extension_rules& rules = {});

// ---- The table ---------------------------------------------------------------------------

enum class table_format { text, csv, json };

inline constexpr size_t table_column_count = 20;
extern const std::array<const char*, table_column_count> table_column_names;

// A single in the shortest decimal form that reads back to it; empty when
// it is not finite (no table says inf or nan); a decimal comma when asked.
std::string number_text(float value, bool decimal_comma = false);

// A double in the shortest decimal form that reads back to it, the same
// way. Rounded to a single first when exact is false, for reading.
std::string number_text(double value, bool exact, bool decimal_comma = false);

// The fields of a row as texts (blank where there is no value); the
// warnings joined by "; ". The extended profile's figures are exact doubles
// when asked, else rounded to singles for reading.
std::array<std::string, table_column_count> row_texts(const profile_row& row, bool decimal_comma = false,
                                                      bool exact_doubles = false);

// A JSON string: quotes, backslashes and control bytes escaped; bytes that
// are not UTF-8 become U+FFFD, so the output is always valid JSON.
std::string json_string(std::string_view text);

// A CSV line with its line end; a field is quoted when it holds the
// separator, a quote or a line end.
std::string csv_line(std::span<const std::string> fields, char separator);

// closed: the reader of a pipe closed it (EPIPE), said to no one.
enum class output_check { written, failed, interrupted, closed };

// Checks the table's stream after a write (flushing it first when asked);
// called right after the write, whose failure's reason errno still holds.
// A failure is said once on standard error (after before_message), except
// for a closed pipe, whose reader has what it wanted; a write that a close
// signal cut short is no failure but the run's end. The rest of the buffer
// is dropped either way, so that it is not written, and reported, again
// at exit.
output_check check_table_output(std::FILE* out, bool flush, const std::function<void()>& before_message = {});

// The number texts of the CSV rows formed last (by one thread), by column:
// a number equal, bit for bit, to the two above it is copied, not formed
// again.
struct csv_number_memory {
  std::array<uint64_t, table_column_count> bits{};
  std::array<uint8_t, table_column_count> lengths{};  // 0: none kept
  std::array<std::array<char, 32>, table_column_count> texts{};
};

class table_writer {
 public:
  // CSV uses separator, and a decimal comma when asked. With file_column
  // every row starts with the input file it comes from (for runs over
  // several files, where profiles of one name may meet).
  table_writer(std::FILE* out, table_format format, char separator, bool decimal_comma, bool file_column = false);
  // file: the input's path as given (used with file_column).
  void write(const profile_row& row, std::string_view file = {});
  // CSV rows may be formed on another thread (the writer is only read) and
  // written in order with write_line; other forms are formed by write.
  bool forms_lines_apart() const { return format_ == table_format::csv; }
  // The row's CSV line into line (its storage reused); memory holds the
  // numbers of the row the calling thread formed before.
  void csv_row(const profile_row& row, std::string_view file, std::string& line, csv_number_memory& memory) const;
  void write_line(std::string_view line);
  // Ends the table (JSON's closing bracket, the text rows still held);
  // check_table_output flushes it.
  void finish();

 private:
  using line_fields = std::vector<std::string>;
  // The header's or a row's fields, the file first where there is a file column.
  line_fields header_fields() const;
  line_fields text_header_fields() const;  // in the messages' language
  line_fields fields_of(const profile_row& row, std::string_view file, bool decimal_comma, bool exact_doubles) const;
  void write_csv_line(const line_fields& fields);
  void write_json(const profile_row& row, std::string_view file);
  // Where the numbers start: after the file and the profile, the texts of
  // the text table shown as terminal_text shows them.
  size_t first_number_column() const { return file_column_ ? 2 : 1; }
  void flush_text_rows();
  void write_text_line(const line_fields& fields);

  std::FILE* out_;
  table_format format_;
  char separator_;
  bool decimal_comma_;
  bool file_column_;
  uint64_t rows_ = 0;
  // The text table holds its first rows to size the columns from them (a
  // text of more than 100 bytes excepted); a longer field of a later row
  // takes its own width on its row.
  std::vector<line_fields> held_;
  std::vector<size_t> widths_;
  bool text_started_ = false;
  csv_number_memory written_numbers_;  // of rows formed by write
};


// ---- Cross-sections ----------------------------------------------------------------------

// A section with its figures and its verticals' shares, as the table, the
// plots and the report show it.
struct computed_section {
  measured_section section;
  hydrometry::section_figures figures;
  std::vector<hydrometry::vertical_share> shares;
};

// A section's figures by the method the section rules name, each vertical
// taken by their rules, with its verticals' shares when shares is given.
hydrometry::section_figures compute_section(const measured_section& section, const hydrometry::extension_rules& rules,
                                            std::vector<hydrometry::vertical_share>* shares = nullptr,
                                            const hydrometry::section_rules& section_rules = {});

// What a section's row warns of, in order: verticals refused by the
// standard rule or with nothing measured, the depth the extended profiles
// leave out, figures not given, the uncertainty not available.
std::vector<std::string> section_warnings(const computed_section& computed);

// True when the section gives its discharge.
bool yields_figure(const computed_section& computed);

// The sections' table. Sections are few and small: the tables are held and
// written at the end, the text ones with their columns aligned.
class section_table {
 public:
  section_table(std::FILE* out, table_format format, bool verticals, char separator, bool decimal_comma)
      : out_(out),
        format_(format),
        verticals_(verticals),
        separator_(separator),
        decimal_comma_(decimal_comma && format == table_format::csv) {}  // JSON and text keep the point

  void add(const computed_section& computed);
  void finish();

 private:
  using text_row = std::vector<std::string>;

  void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out_); }
  void write_csv();
  static std::string json_object(const text_row& fields, std::span<const char* const> names, size_t first_text);
  void write_json();
  void write_aligned(const text_row& header, const std::vector<text_row>& rows);
  void write_text();
  // The columns of the rows under a section: its verticals', or its panels'.
  std::span<const char* const> under_headers() const;

  std::FILE* out_;
  table_format format_;
  bool verticals_;
  bool panels_ = false;  // the sections are summed by the mean-section method
  char separator_;
  bool decimal_comma_;  // CSV only
  std::vector<text_row> sections_;
  std::vector<std::vector<text_row>> verticals_of_;
};

}  // namespace rt::batch
