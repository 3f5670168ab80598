// Private to compute/: what the runs of profiles and of cross-sections share.
#pragma once


#include "compute/compute.h"
#include "drawing/drawing.h"
#include "results/results.h"

namespace rt::batch {

// The table's form for the --format chosen: text on a terminal, else CSV
// when none was.
table_format table_format_for(output_format chosen);

// The report's heading from the options: the title given or the inputs'
// names, the site and the date, how the figures were made.
report_heading report_heading_of(const compute_options& options);

// Run the batch command over files of profiles or of cross-sections; the
// exit status as run_compute's.
int run_profiles(const compute_options& options);
int run_sections(const compute_options& options);

}  // namespace rt::batch
