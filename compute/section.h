// Private to compute/: cross-sections read from delimited text, one row per
// measured point with its station, and computed by the mid-section method.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "compute/compute.h"
#include "compute/reader.h"

namespace rt::batch {

// One vertical as measured: its station, depth and points, lowest first
// (points given from the surface down are turned round once read).
struct measured_vertical {
  double station = 0;
  double depth = 0;
  std::vector<double> heights;
  std::vector<double> velocities;
  uint64_t first_line = 0;
  bool top_down = false;
};

struct measured_section {
  std::string id;
  std::vector<measured_vertical> verticals;
  uint64_t first_line = 0;
};

// The columns of a section file.
// D: the point's depth below the surface, for Y = H - D.
enum class section_column : int { section, station, depth, height, velocity, point_depth, count };

class section_reader {
 public:
  // As profile_reader: name for messages, default_id for a file without a
  // section column, messages where faults go (nowhere when null).
  section_reader(std::FILE* stream, std::string name, std::string default_id, std::FILE* messages);

  // The next section whose every row was read without a fault; false at
  // the end of the stream.
  bool next(measured_section& section);

  uint64_t skipped_sections() const { return skipped_; }
  bool stream_failed() const { return stream_failed_; }
  bool empty() const { return !header_read_ || rows_ == 0; }
  char separator() const { return separator_; }
  bool decimal_comma_seen() const { return decimal_comma_seen_; }

 private:
  void read_header(std::string_view line);
  void read_row(std::string_view line);
  // Reads the number of a column; on a fault fails the section.
  bool read_number(section_column which, std::string_view field, std::string_view line, double& value,
                   bool required);
  void start_section(std::string_view id);
  // Checks the last vertical once all its rows are read.
  void close_vertical();
  void finish_section();
  void message(uint64_t line_number, const std::string& what, std::string_view found);
  void fail(const std::string& what, std::string_view found);
  void fail_at(uint64_t line_number, const std::string& what, std::string_view found);

  line_source lines_;
  std::string name_;
  std::string default_id_;
  std::FILE* messages_;
  bool header_read_ = false;
  bool finished_ = false;
  bool stream_failed_ = false;
  char separator_ = ',';
  bool decimal_comma_seen_ = false;
  int column_index_[static_cast<int>(section_column::count)];
  section_column height_column_ = section_column::height;  // Y, or D
  size_t field_count_ = 0;
  uint64_t rows_ = 0;
  uint64_t skipped_ = 0;

  measured_section building_;
  bool has_building_ = false;
  bool building_failed_ = false;
  bool ready_ = false;
  measured_section ready_section_;

  std::vector<std::string_view> fields_;
  std::string unquoted_;
};

// Runs the batch command over files of cross-sections; the exit status as
// run_compute's.
int run_sections(const compute_options& options);

}  // namespace rt::batch
