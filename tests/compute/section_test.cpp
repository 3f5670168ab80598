// Cross-sections through the batch command, in a child process: a river
// section with its banks and verticals, and a faulty section beside a good
// one read from standard input.
#include <gtest/gtest.h>

#include <string>

#include "compute/compute.h"
#include "run_compute_child.h"

namespace rt::testing {
namespace {

TEST(section_command, sums_a_river_section_and_lists_its_verticals) {
  compute_options options;
  options.section = true;
  options.verticals = true;
  options.format = output_format::json;
  options.files = {std::string(COMPUTE_TEST_DATA) + "/river_section.csv"};
  const compute_run run = run_in_child(options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  // One- and two-point verticals by the standard's rules, the one at 4 m
  // (0.2, 0.4 and 0.8 depth) by its extended profile; A from the decimals.
  EXPECT_EQ(run.out,
            "[\n  {\"section\": \"R1\", \"verticals\": 7, \"width\": 8, \"A\": 7.075, \"Q\": 3.4400976381580435, "
            "\"V\": 0.48623288171845136, \"ALFA\": 1.2673746607370517, \"BETA\": 1.0888774699812385, "
            "\"uQ\": 9.973944332402805, \"uQ95\": 19.94788866480561, \"warnings\": [], \"by_vertical\": [\n"
            "    {\"station\": 0, \"H\": 0, \"b\": 0.5, \"q\": 0, \"v\": null, \"share\": 0, \"rule\": \"bank\"},\n"
            "    {\"station\": 1, \"H\": 0.6, \"b\": 1.25, \"q\": 0.186, \"v\": 0.31, \"share\": 0.06758529101647509, "
            "\"rule\": \"one-point\"},\n"
            "    {\"station\": 2.5, \"H\": 1.2, \"b\": 1.5, \"q\": 0.6, \"v\": 0.5, \"share\": 0.2616204813540971, "
            "\"rule\": \"two-point\"},\n"
            "    {\"station\": 4, \"H\": 1.5, \"b\": 1.5, \"q\": 0.8992317587720292, \"v\": 0.5994878391813528, "
            "\"share\": 0.39209574263138275, \"rule\": \"profile\"},\n"
            "    {\"station\": 5.5, \"H\": 1.1, \"b\": 1.5, \"q\": 0.5225000000000001, \"v\": 0.47500000000000003, "
            "\"share\": 0.22782783584585964, \"rule\": \"two-point\"},\n"
            "    {\"station\": 7, \"H\": 0.5, \"b\": 1.25, \"q\": 0.14, \"v\": 0.28, \"share\": 0.05087064915218556, "
            "\"rule\": \"one-point\"},\n"
            "    {\"station\": 8, \"H\": 0, \"b\": 0.5, \"q\": 0, \"v\": null, \"share\": 0, \"rule\": \"bank\"}]}\n"
            "]\n");
}

TEST(section_command, skips_a_faulty_section_and_computes_the_next) {
  compute_options options;
  options.section = true;
  options.format = output_format::csv;
  const compute_run run = run_in_child(options,
                                       "section,station,H,Y,V\n"
                                       "B,0,0,,\nB,2,1,0.4,0.5\nB,1,1,0.4,0.5\n"
                                       "G,0,0,,\nG,1,1,0.4,0.5\nG,2,0,,\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "<stdin>:4: stations do not increase across the section (1)\n");
  EXPECT_EQ(run.out,
            "section,verticals,width,A,Q,V,ALFA,BETA,uQ,uQ95,warnings\n"
            "G,3,2,1,0.5,0.5,1.058641975308642,1.0208333333333333,,,"
            "uncertainty not available: fewer than three verticals with measured neighbours\n");
}

// A section's file keeps one decimal mark, as a profile's does: a point in
// a semicolon file that writes its decimals with a comma is refused.
TEST(section_command, refuses_a_point_in_a_decimal_comma_file) {
  compute_options options;
  options.section = true;
  options.format = output_format::csv;
  const compute_run run = run_in_child(options, "section;station;H;Y;V\nS;0;0;;\nS;1;0,6;0.24;0,5\nS;2;0;;\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "<stdin>:3: column Y is not a number (\"0.24\"): the file writes its decimals with a comma (line 3: "
            "\"0,6\"), so a point is a thousands separator or a slip: expected 0,24\n");
  EXPECT_EQ(run.out, "section;verticals;width;A;Q;V;ALFA;BETA;uQ;uQ95;warnings\n");
}

// The plot of each section: a marker per measured point (and one in the
// legend), the water in colour classes, no figure shown as nan; the report:
// the summary page and a page per section.
TEST(section_command, draws_each_section_and_reports_it) {
  const scratch_folder folder;
  compute_options options;
  options.section = true;
  options.plot_directory = folder.path() + "/plots";
  options.report_path = folder.path() + "/sections.pdf";
  options.files = {std::string(COMPUTE_TEST_DATA) + "/river_section.csv",
                   folder.write("bank.csv", "section,station,H,Y,V\nbanks,0,0,,\nbanks,1,0,,\n")};
  const compute_run run = run_in_child(options);
  EXPECT_EQ(run.status, 1);  // two banks: nothing measured, no figure
  EXPECT_EQ(run.errors, "");
  const std::string river = read_file(options.plot_directory + "/R1.svg");
  auto count = [](const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count(river, "<circle"), 9u + 1u);
  EXPECT_GT(count(river, "<polygon"), 20u);
  EXPECT_EQ(count(river, "nan"), 0u);
  EXPECT_EQ(count(read_file(options.plot_directory + "/banks.svg"), "nan"), 0u);
  EXPECT_EQ(page_count(options.report_path), 3);
}

// D, the depth below the surface, gives Y = H - D from the exact decimals,
// rounded once: the same figures as Y itself, where the subtraction of the
// singles would land a unit in the last place away.
TEST(section_command, takes_the_height_from_the_depth_below_the_surface_exactly) {
  const float surface = 0.6f, below = 0.36f;
  ASSERT_NE(static_cast<float>(surface - below), 0.24f);
  compute_options options;
  options.section = true;
  options.verticals = true;
  options.format = output_format::csv;
  const compute_run from_height = run_in_child(options, "section,station,H,Y,V\nS,0,0,,\nS,1,0.6,0.24,0.5\nS,2,0,,\n");
  const compute_run from_depth = run_in_child(options, "section,station,H,D,V\nS,0,0,,\nS,1,0.6,0.36,0.5\nS,2,0,,\n");
  EXPECT_EQ(from_depth.status, 0);
  EXPECT_EQ(from_depth.errors, "");
  EXPECT_EQ(from_depth.out, from_height.out);
}

}  // namespace
}  // namespace rt::testing
