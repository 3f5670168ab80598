// The files the batch command writes: SVG plots, the PDF report, and one
// plot's picture compared with a committed reference.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "drawing/drawing.h"
#include "results/results.h"
#include "run_compute_child.h"

namespace rt::testing {
namespace {

namespace fs = std::filesystem;

// The names in a folder.
std::set<std::string> folder_names(const std::string& folder) {
  // The set keeps only each entry's last path component and is ordered, so a comparison ignores
  // the order the iterator yields entries in; subfolders are named but not entered.
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The ids test file naming: a slash, two ids that differ only by case, a parent-folder reference,
// and a quoted id holding a tab. a/b has five points, a_b two, A_B three, and the last two one
// each; the marker counts below depend on these numbers.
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
  // write returns the file's full path under the scratch folder, and the run reads it as its only
  // input.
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

  // Each pair gives a file and its point count from the input rows; tab_here.svg is not part of
  // this check.
  const std::pair<const char*, int> points[] = {{"a_b.svg", 5}, {"a_b-2.svg", 2}, {"A_B-3.svg", 3}, {"_._up.svg", 1}};
  for (const auto& [name, count] : points) {
    SCOPED_TRACE(name);
    const std::string path = options.plot_directory + "/" + name;
    // xmllint --noout prints nothing and exits 0 only when the file parses as well-formed XML.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    // One marker per point, and the legend's.
    const std::string markers =
        command_output("xmllint --xpath \"count(//*[local-name()='circle'][@fill='rgb(80%,10%,10%)'])\" '" + path + "'");
    // The XPath counts circle elements with the marker fill under any namespace prefix; xmllint
    // prints the number and a newline, so a/b's five points expect "6\n".
    EXPECT_EQ(markers, std::to_string(count + 1) + "\n");
  }
}

TEST(output_files, the_report_has_a_summary_page_and_a_page_per_profile) {
  scratch_folder folder;
  compute_options options = awkward_ids_in(folder);
  options.report_path = folder.path() + "/report.pdf";
  const compute_run run = run_in_child(options);
  EXPECT_EQ(run.status, 0);
  // Only the input and the report remain, so writing the report leaves nothing else in the folder.
  EXPECT_EQ(folder_names(folder.path()), (std::set<std::string>{"in.csv", "report.pdf"}));
  // One summary page plus one page for each of the five profiles gives six.
  EXPECT_EQ(page_count(options.report_path), 6);

  // 200 profiles need more than one summary page.
  std::string many = "profile,H,B,Z,Y,V\n";
  // Each profile p0 to p199 has two points, at heights 0 and 1.
  for (int i = 0; i < 200; ++i) many += "p" + std::to_string(i) + ",1,2,1,0,1\np" + std::to_string(i) + ",1,2,1,1,1\n";
  options.files = {folder.write("many.csv", many)};
  EXPECT_EQ(run_in_child(options).status, 0);
  // 200 profile pages plus at least two summary pages makes more than 201.
  EXPECT_GT(page_count(options.report_path), 201);
}

TEST(output_files, the_report_states_its_title_units_and_page_numbers) {
  scratch_folder folder;
  compute_options options = awkward_ids_in(folder);
  options.report_path = folder.path() + "/report.pdf";
  options.title = "Rio Claro, campanha de março";
  options.site = "Ponte Alta";
  options.date = "16/12/2026";
  // ASSERT stops the test here, because the checks below would otherwise read a report that was
  // never written.
  ASSERT_EQ(run_in_child(options).status, 0);
  // pdfinfo prints lines such as "Title:   ..."; sed strips the label and prints only that line,
  // so the UTF-8 title must come back byte for byte.
  EXPECT_EQ(command_output("pdfinfo '" + options.report_path + "' | sed -n 's/^Title: *//p'"),
            "Rio Claro, campanha de março\n");
  // -layout keeps table columns on their lines, and the trailing - sends the text to standard
  // output.
  const std::string text = command_output("pdftotext -layout '" + options.report_path + "' -");
  // "page 6 of 6" follows from the six pages above; 6.600 and 0.7542 are rounded figures whose
  // full single-precision forms are checked below to be absent.
  for (const char* expected : {"Rio Claro, campanha de março", "Site: Ponte Alta", "Date: 16/12/2026", "H (m)",
                               "T (m)", "A (m²)", "VM (m/s)", "Q (m³/s)", "ALFA (-)", "page 1 of 6", "page 6 of 6",
                               "6.600", "0.7542", "VM_x (m/s)", "Q_x (m³/s)",
                               "extended to the bed and the surface, bottom power, top power, p = 1/6"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // Rounded for reading: the single's every digit stays in the table output.
  EXPECT_EQ(text.find("6.6000004"), std::string::npos);
  EXPECT_EQ(text.find("0.7541667"), std::string::npos);

  // Without --title, the input's name is the title; other rules are stated as given.
  options.title.clear();
  // The values are given as top rule, bottom rule and exponent, and the report must state them as
  // bottom none, top constant, p = 1/7.
  options.extension = {hydrometry::top_rule::constant, hydrometry::bottom_rule::none, 1.0 / 7};
  ASSERT_EQ(run_in_child(options).status, 0);
  // With the title cleared, the PDF title is the input path exactly as passed in files[0].
  EXPECT_EQ(command_output("pdfinfo '" + options.report_path + "' | sed -n 's/^Title: *//p'"), options.files[0] + "\n");
  EXPECT_NE(command_output("pdftotext '" + options.report_path + "' -").find("bottom none, top constant, p = 1/7"),
            std::string::npos);
}

// A long profile: its plot and its report page draw at most a few thousand
// points, and still show its first and last points.
TEST(output_files, a_long_profile_is_drawn_from_a_few_thousand_points) {
  scratch_folder folder;
  std::string input = "profile,H,B,Z,Y,V\n";
  char row[64];
  for (int i = 1; i <= 200'000; ++i) {
    // Heights rise by 0.00001 m per row, up to 2 m at row 200,000; velocities cycle through 97
    // values from 0.5 to 0.596.
    std::snprintf(row, sizeof row, "long,2,3,1,%.6f,%.4f\n", i * 0.00001, 0.5 + (i % 97) * 0.001);
    input += row;
  }
  compute_options options;
  options.format = output_format::csv;
  options.files = {folder.write("long.csv", input)};
  options.plot_directory = folder.path() + "/plots";
  options.report_path = folder.path() + "/report.pdf";
  const compute_run run = run_in_child(options);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string svg = options.plot_directory + "/long.svg";
  const int markers = std::atoi(
      command_output("xmllint --xpath \"count(//*[local-name()='circle'][@fill='rgb(80%,10%,10%)'])\" '" + svg + "'")
          .c_str());
  // More than 1000 markers shows the points were not thinned to a handful; the upper bound allows
  // one extra marker for the legend.
  EXPECT_GT(markers, 1000);
  EXPECT_LE(markers, static_cast<int>(batch::most_plot_points) + 1);
  // The summary page and the one profile's page: the long profile does not spill onto more pages.
  EXPECT_EQ(page_count(options.report_path), 2);
}

TEST(output_files, a_plot_keeps_the_first_last_slowest_and_fastest_points) {
  struct case_ {
    const char* name;
    std::vector<float> heights, velocities;
  };
  std::vector<case_> cases;
  cases.push_back({"five points", {0.1f, 0.3f, 0.6f, 0.9f, 1.2f}, {0.5f, 0.7f, 0.8f, 0.85f, 0.9f}});
  case_ rising{"300,000 rising points", {}, {}};
  case_ zigzag{"heights up and down at every point", {}, {}};
  for (int i = 0; i < 300'000; ++i) {
    rising.heights.push_back(static_cast<float>(i + 1) * 1e-5f);
    // 7919 and 1000 share no factor, so k*7919 % 1000 visits each of 0..999 once per thousand
    // points; velocities 0.5 to 1.499 come in a scrambled order, putting the extremes at scattered
    // positions.
    rising.velocities.push_back(0.5f + static_cast<float>((i % 1000) * 7919 % 1000) * 1e-3f);
    // Zigzag heights alternate between 0.1 and values from 1.0 to 1.999, while velocities ramp
    // from 0 to 4.999 and repeat every 5000 points.
    zigzag.heights.push_back(i % 2 == 0 ? 0.1f : 1.0f + static_cast<float>(i % 1000) * 1e-3f);
    zigzag.velocities.push_back(static_cast<float>(i % 5000) * 1e-3f);
  }
  cases.push_back(rising);
  cases.push_back(zigzag);

  set_extended_precision();
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    batch::measured_profile profile{"P", 3, 2, 1, c.velocities, c.heights};
    const batch::plot_data data = batch::make_plot_data(profile, batch::compute_row(profile));
    ASSERT_EQ(data.heights.size(), data.velocities.size());
    EXPECT_LE(data.heights.size(), batch::most_plot_points);
    // Short profiles must come through whole and in order; the long ones are checked only for
    // their ends and extremes.
    if (c.heights.size() <= 5) {
      EXPECT_EQ(data.heights, c.heights);
      EXPECT_EQ(data.velocities, c.velocities);
    }
    // front and back follow input order, so the reduction must keep the first and last points
    // measured, not just the lowest and highest.
    EXPECT_EQ(data.heights.front(), c.heights.front());
    EXPECT_EQ(data.heights.back(), c.heights.back());
    const auto [slowest, fastest] = std::minmax_element(c.velocities.begin(), c.velocities.end());
    EXPECT_EQ(*std::min_element(data.velocities.begin(), data.velocities.end()), *slowest);
    EXPECT_EQ(*std::max_element(data.velocities.begin(), data.velocities.end()), *fastest);
    // The lowest and highest fields are compared with the whole input, not with the points that
    // were kept.
    EXPECT_EQ(data.lowest_velocity, *slowest);
    EXPECT_EQ(data.highest_velocity, *fastest);
    EXPECT_EQ(data.lowest_height, *std::min_element(c.heights.begin(), c.heights.end()));
    EXPECT_EQ(data.highest_height, *std::max_element(c.heights.begin(), c.heights.end()));
  }
}

// The report reads its profiles back from a temporary file: what it reads
// is what was written, and a count no plot could have written is refused
// before anything is allocated for it.
TEST(output_files, plot_data_read_back_is_checked) {
  set_extended_precision();
  batch::measured_profile profile{"P1", 1.2f, 3, 1.5f, {0.5f, 0.7f, 0.8f, 0.85f, 0.9f}, {0.1f, 0.3f, 0.6f, 0.9f, 1.2f}};
  const batch::plot_data written = batch::make_plot_data(profile, batch::compute_row(profile));
  // The file is opened for update and is deleted when closed.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(batch::write_plot_data(file, written));
  // rewind resets the position and clears the error flags, so reading starts at the first byte
  // written.
  std::rewind(file);
  batch::plot_data read;
  ASSERT_TRUE(batch::read_plot_data(file, read));
  EXPECT_EQ(read.id, "P1");
  EXPECT_EQ(read.heights, written.heights);
  EXPECT_EQ(read.velocities, written.velocities);
  EXPECT_EQ(read.mean_velocity, written.mean_velocity);
  ASSERT_TRUE(read.law.has_value());
  EXPECT_EQ(read.law->m, written.law->m);

  // Cut short, and with the count (after the id's length) made huge.
  for (const long cut : {10L, 60L}) {
    std::rewind(file);
    std::string bytes(static_cast<size_t>(cut), '\0');
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::FILE* short_file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), short_file);
    std::rewind(short_file);
    EXPECT_FALSE(batch::read_plot_data(short_file, read)) << cut;
    std::fclose(short_file);
  }
  const uint64_t huge = 7146760028108975727ULL;
  // The seek skips the first 8-byte field and puts the following write over the next 8 bytes in
  // place; a seek is also what C requires between reading a stream and writing it.
  std::fseek(file, sizeof(uint64_t), SEEK_SET);
  std::fwrite(&huge, sizeof huge, 1, file);
  std::rewind(file);
  EXPECT_FALSE(batch::read_plot_data(file, read));
  std::fclose(file);
}

TEST(output_files, a_failed_run_leaves_no_report_behind) {
  scratch_folder folder;
  compute_options options = awkward_ids_in(folder);
  options.report_path = folder.path() + "/missing/report.pdf";
  options.plot_directory = folder.write("notes.txt", "");  // a file, not a folder
  const compute_run run = run_in_child(options);
  // Both failures are reported, in this order, and the run exits with status 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, options.plot_directory + ": cannot make the plot folder (not a folder)\n" +
                            options.report_path + ": cannot write the report (No such file or directory)\n");
  // Neither report.pdf nor a plots folder appears, and notes.txt is still a file.
  EXPECT_EQ(folder_names(folder.path()), (std::set<std::string>{"in.csv", "notes.txt"}));
}

// The plot of the trapezoidal channel without its texts (fonts differ from
// machine to machine), against the committed picture: at most a few pixels
// may differ noticeably, as antialiasing may. KEEP_PLOT=FILE.png writes the
// picture drawn, to look at or to take as the new reference.
TEST(output_files, the_plot_looks_as_it_did) {
  const std::string reference_path = std::string(COMPUTE_TEST_DATA) + "/reference_plot.png";
  cairo_surface_t* reference = cairo_image_surface_create_from_png(reference_path.c_str());
  // cairo returns a surface in an error state rather than null when the PNG cannot be read, so
  // only its status shows the failure.
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << reference_path;

  batch::measured_profile profile{"P1", 1.2f, 3, 1.5f, {0.5f, 0.7f, 0.8f, 0.85f, 0.9f}, {0.1f, 0.3f, 0.6f, 0.9f, 1.2f}};
  set_extended_precision();
  const batch::plot_data data = batch::make_plot_data(profile, batch::compute_row(profile));
  const int width = cairo_image_surface_get_width(reference);
  const int height = cairo_image_surface_get_height(reference);
  // The drawn surface takes the reference's size so pixels pair up one to one; RGB24 uses 4 bytes
  // per pixel and leaves the fourth unused.
  cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* context = cairo_create(drawn);
  batch::draw_plot(context, width, height, data, batch::plot_text::left_out);
  cairo_destroy(context);
  // flush makes cairo finish its drawing into the pixel memory before that memory is read or saved
  // as PNG.
  cairo_surface_flush(drawn);
  if (const char* keep = std::getenv("KEEP_PLOT")) cairo_surface_write_to_png(drawn, keep);

  int differing = 0;
  const unsigned char* a = cairo_image_surface_get_data(reference);
  const unsigned char* b = cairo_image_surface_get_data(drawn);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A row may be longer than width*4 bytes, so each surface is addressed with its own stride.
      const unsigned char* pa = a + y * cairo_image_surface_get_stride(reference) + x * 4;
      const unsigned char* pb = b + y * cairo_image_surface_get_stride(drawn) + x * 4;
      // Only the three colour bytes are compared; break counts a pixel once however many of its
      // channels differ by more than 48.
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(pa[channel] - pb[channel]) > 48) {
          ++differing;
          break;
        }
      }
    }
  }
  // At most 0.5% of pixels may differ: an 800 by 600 picture would allow 2400.
  EXPECT_LE(differing, width * height / 200);
  cairo_surface_destroy(drawn);
  cairo_surface_destroy(reference);
}

}  // namespace
}  // namespace rt::testing
