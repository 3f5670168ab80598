// The files the batch command writes: SVG plots, the PDF report, and one
// plot's picture compared with a committed reference.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "compute/plot.h"
#include "compute/results.h"
#include "platform/platform.h"
#include "run_compute_child.h"

namespace rt::testing {
namespace {

namespace fs = std::filesystem;

// The names in a folder.
std::set<std::string> folder_names(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A shell command's standard output.
std::string command_output(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  return output;
}

int page_count(const std::string& pdf) {
  return std::atoi(command_output("pdfinfo '" + pdf + "' | awk '/^Pages:/ {print $2}'").c_str());
}

const char* const profiles_with_awkward_ids =
    "profile,H,B,Z,Y,V\n"
    "a/b,1.2,3,1.5,0.1,0.5\na/b,,,,0.3,0.7\na/b,,,,0.6,0.8\na/b,,,,0.9,0.85\na/b,,,,1.2,0.9\n"
    "a_b,1,2,1,0,1\na_b,,,,1,1\n"
    "A_B,1,2,1,0,1\nA_B,,,,0.5,1\nA_B,,,,1,1\n"
    "../up,1,2,0,0.5,1\n"
    "\"tab\there\",1,2,0,0.5,1\n";

// CSV of the profiles above, read from a file in folder.
compute_options awkward_ids_in(const scratch_folder& folder) {
  compute_options options;
  options.format = output_format::csv;
  options.files = {folder.write("in.csv", profiles_with_awkward_ids)};
  return options;
}

TEST(output_files, one_safe_svg_per_profile_with_a_marker_per_point) {
  scratch_folder folder;
  compute_options options = awkward_ids_in(folder);
  options.plot_directory = folder.path() + "/plots";
  const compute_run run = run_in_child(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  // Nothing else is left in the folder: no temporary files.
  EXPECT_EQ(folder_names(options.plot_directory),
            (std::set<std::string>{"a_b.svg", "a_b-2.svg", "A_B-3.svg", "_._up.svg", "tab_here.svg"}));

  const std::pair<const char*, int> points[] = {{"a_b.svg", 5}, {"a_b-2.svg", 2}, {"A_B-3.svg", 3}, {"_._up.svg", 1}};
  for (const auto& [name, count] : points) {
    SCOPED_TRACE(name);
    const std::string path = options.plot_directory + "/" + name;
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    const std::string markers = command_output(
        "xmllint --xpath \"count(//*[local-name()='path'][contains(@style,'fill:rgb(80%,10%,10%)')])\" '" + path + "'");
    EXPECT_EQ(markers, std::to_string(count) + "\n");
  }
}

TEST(output_files, the_report_has_a_summary_page_and_a_page_per_profile) {
  scratch_folder folder;
  compute_options options = awkward_ids_in(folder);
  options.report_path = folder.path() + "/report.pdf";
  const compute_run run = run_in_child(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(folder_names(folder.path()), (std::set<std::string>{"in.csv", "report.pdf"}));
  EXPECT_EQ(page_count(options.report_path), 6);

  // 200 profiles need more than one summary page.
  std::string many = "profile,H,B,Z,Y,V\n";
  for (int i = 0; i < 200; ++i) many += "p" + std::to_string(i) + ",1,2,1,0,1\np" + std::to_string(i) + ",1,2,1,1,1\n";
  options.files = {folder.write("many.csv", many)};
  EXPECT_EQ(run_in_child(options).status, 0);
  EXPECT_GT(page_count(options.report_path), 201);
}

TEST(output_files, a_failed_run_leaves_no_report_behind) {
  scratch_folder folder;
  compute_options options = awkward_ids_in(folder);
  options.report_path = folder.path() + "/missing/report.pdf";
  options.plot_directory = folder.write("notes.txt", "");  // a file, not a folder
  const compute_run run = run_in_child(options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, options.plot_directory + ": cannot make the plot folder (not a folder)\n" +
                            options.report_path + ": cannot write the report (No such file or directory)\n");
  EXPECT_EQ(folder_names(folder.path()), (std::set<std::string>{"in.csv", "notes.txt"}));
}

// The plot of the trapezoidal channel without its texts (fonts differ from
// machine to machine), against the committed picture: at most a few pixels
// may differ noticeably, as antialiasing may.
TEST(output_files, the_plot_looks_as_it_did) {
  const std::string reference_path = std::string(COMPUTE_TEST_DATA) + "/reference_plot.png";
  cairo_surface_t* reference = cairo_image_surface_create_from_png(reference_path.c_str());
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << reference_path;

  batch::measured_profile profile{"P1", 1.2f, 3, 1.5f, {0.5f, 0.7f, 0.8f, 0.85f, 0.9f}, {0.1f, 0.3f, 0.6f, 0.9f, 1.2f}};
  set_extended_precision();
  const batch::profile_row row = batch::compute_row(profile);
  const int width = cairo_image_surface_get_width(reference);
  const int height = cairo_image_surface_get_height(reference);
  cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* context = cairo_create(drawn);
  batch::draw_plot(context, width, height, profile, row, batch::plot_text::left_out);
  cairo_destroy(context);
  cairo_surface_flush(drawn);

  int differing = 0;
  const unsigned char* a = cairo_image_surface_get_data(reference);
  const unsigned char* b = cairo_image_surface_get_data(drawn);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* pa = a + y * cairo_image_surface_get_stride(reference) + x * 4;
      const unsigned char* pb = b + y * cairo_image_surface_get_stride(drawn) + x * 4;
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(pa[channel] - pb[channel]) > 48) {
          ++differing;
          break;
        }
      }
    }
  }
  EXPECT_LE(differing, width * height / 200);
  cairo_surface_destroy(drawn);
  cairo_surface_destroy(reference);
}

}  // namespace
}  // namespace rt::testing
