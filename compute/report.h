// Private to compute/: the PDF report, a summary table of every profile
// and then one page per profile with its plot and numbers. The summary
// comes first but needs every row, so the points of each profile wait in
// a temporary file until the end; memory holds one small row per profile.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "compute/reader.h"
#include "compute/results.h"
#include "compute/staged_file.h"

namespace rt::batch {

class report_writer {
 public:
  report_writer() = default;
  report_writer(const report_writer&) = delete;
  report_writer& operator=(const report_writer&) = delete;
  ~report_writer();

  // Starts the report at path; false with a reason in error.
  bool open(const std::string& path, std::string& error);
  void add(const measured_profile& profile, const profile_row& row);
  // Draws every page and renames the file into place; false with a reason.
  bool finish(std::string& error);
  // Drops the report: nothing is left under its name.
  void abandon();

 private:
  staged_file file_;
  std::FILE* points_ = nullptr;  // the profiles' points, in order
  bool points_failed_ = false;
  std::vector<profile_row> rows_;
};

}  // namespace rt::batch
