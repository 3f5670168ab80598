// Private to compute/: cross-sections read from delimited text, one row per
// measured point with its station, and computed by the mid-section method.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compute/compute.h"
#include "compute/reader.h"
#include "hydrometry/hydrometry.h"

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

class section_reader final : public point_table_reader {
 public:
  // As profile_reader: name for messages, default_id for a file without a
  // section column, messages where faults go (nowhere when null).
  section_reader(std::FILE* stream, std::string name, std::string default_id, std::FILE* messages)
      : point_table_reader(stream, std::move(name), std::move(default_id), messages) {}

  // The next section whose every row was read without a fault; false at
  // the end of the stream.
  bool next(measured_section& section);

  uint64_t skipped_sections() const { return skipped_items(); }

 private:
  std::span<const column> required_columns() const override;
  void read_row(std::string_view line) override;
  void start_item(std::string_view id) override;
  void check_item() override;
  void hand_over() override;
  // Checks the last vertical once all its rows are read.
  void close_vertical();

  measured_section building_;
  measured_section ready_section_;
};

// A section with its figures and its verticals' shares, as the table, the
// plots and the report show it.
struct computed_section {
  measured_section section;
  hydrometry::section_figures figures;
  std::vector<hydrometry::vertical_share> shares;
};

// A section's figures by the mid-section method, with its verticals'
// shares when shares is given.
hydrometry::section_figures compute_section(const measured_section& section, const hydrometry::extension_rules& rules,
                                            std::vector<hydrometry::vertical_share>* shares = nullptr);

// Runs the batch command over files of cross-sections; the exit status as
// run_compute's.
int run_sections(const compute_options& options);

}  // namespace rt::batch
