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
  EXPECT_EQ(run.out,
            "[\n  {\"section\": \"R1\", \"verticals\": 7, \"width\": 8, \"A\": 7.075000137090683, "
            "\"Q\": 3.406679361835634, \"V\": 0.4815094411060319, \"ALFA\": 1.2673746499564142, "
            "\"BETA\": 1.0888774670494576, \"by_vertical\": [\n"
            "    {\"station\": 0, \"H\": 0, \"b\": 0.5, \"q\": 0, \"v\": null, \"share\": 0},\n"
            "    {\"station\": 1, \"H\": 0.6, \"b\": 1.25, \"q\": 0.18573318853620452, \"v\": 0.309555301926385, "
            "\"share\": 0.06815037783454811},\n"
            "    {\"station\": 2.5, \"H\": 1.2, \"b\": 1.5, \"q\": 0.5883188778711592, \"v\": 0.49026571207789027, "
            "\"share\": 0.2590435503537467},\n"
            "    {\"station\": 4, \"H\": 1.5, \"b\": 1.5, \"q\": 0.8992317588600005, \"v\": 0.5994878392400004, "
            "\"share\": 0.39594205824031414},\n"
            "    {\"station\": 5.5, \"H\": 1.1, \"b\": 1.5, \"q\": 0.5122919754306909, \"v\": 0.465719967570056, "
            "\"share\": 0.22556803312771298},\n"
            "    {\"station\": 7, \"H\": 0.5, \"b\": 1.25, \"q\": 0.13979916633808198, \"v\": 0.27959833267616396, "
            "\"share\": 0.051295980443678106},\n"
            "    {\"station\": 8, \"H\": 0, \"b\": 0.5, \"q\": 0, \"v\": null, \"share\": 0}]}\n"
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
            "section,verticals,width,A,Q,V,ALFA,BETA\n"
            "G,3,2,1,0.4992827347960378,0.4992827347960378,1.0586419753086416,1.020833333333333\n");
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
  EXPECT_EQ(run.out, "section;verticals;width;A;Q;V;ALFA;BETA\n");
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
  EXPECT_EQ(run.status, 0);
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
