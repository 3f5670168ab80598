// The batch command on real files: what it reads, what it writes, what it
// refuses and its exit status. Each run is a child process.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "calculator/calculator.h"
#include "compute/compute.h"
#include "platform/platform.h"
#include "run_compute_child.h"

namespace rt::testing {
namespace {

const std::string csv_header =
    "profile,N,H,B,Z,T,A,VM,ALFA,BETA,Q,m,ALFA_m,BETA_m,VM_x,Q_x,ALFA_x,BETA_x,coverage,warnings\n";

// The trapezoidal channel measured at five points.
const std::string trapezoid_input =
    "profile,H,B,Z,Y,V\n"
    "P1,1.2,3,1.5,0.1,0.5\n"
    "P1,,,,0.3,0.7\n"
    "P1,,,,0.6,0.8\n"
    "P1,,,,0.9,0.85\n"
    "P1,,,,1.2,0.9\n";
const std::string trapezoid_row =
    "P1,5,1.2,3,1.5,6.6000004,5.76,0.7541667,1.1675997,1.0742116,4.3440003,4.2807875,1.0791354,1.0285833,"
    "0.7776900262043653,4.479494795685938,1.0746021373971861,1.0272791184274208,0.9166667,\n";

compute_run run_files(const std::vector<std::string>& files, output_format format = output_format::csv) {
  compute_options options;
  options.format = format;
  options.files = files;
  return run_in_child(options);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(batch_command, computes_the_calculators_numbers_in_the_shortest_form) {
  scratch_folder folder;
  const compute_run run = run_files({folder.write("gauging.csv", trapezoid_input)});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.out, csv_header + trapezoid_row);

  // Each number reads back as the single the calculation stores.
  set_extended_precision();
  const std::vector<float> velocities = {0.5f, 0.7f, 0.8f, 0.85f, 0.9f}, heights = {0.1f, 0.3f, 0.6f, 0.9f, 1.2f};
  const profile_result r = integrate_profile(velocities, heights, 1.2f, 3.0f, 1.5f);
  EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof("0.7541667", nullptr)), std::bit_cast<uint32_t>(r.VM));
  EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof("1.1675997", nullptr)), std::bit_cast<uint32_t>(r.ALFA));
  EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof("1.0742116", nullptr)), std::bit_cast<uint32_t>(r.BETA));
}

TEST(batch_command, reads_standard_input_and_writes_json_and_text) {
  compute_options options;
  options.format = output_format::json;
  options.files = {"-"};
  const compute_run json = run_in_child(options, "profile,H,B,Z,Y,V\nA,1,2,1,0,1\nA,1,2,1,1,1\nS,1,2,1,0,1\n");
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            "[\n"
            "  {\"profile\": \"A\", \"N\": 2, \"H\": 1, \"B\": 2, \"Z\": 1, \"T\": 4, \"A\": 3, \"VM\": 1, \"ALFA\": 1, "
            "\"BETA\": 1, \"Q\": 3, \"m\": null, \"ALFA_m\": null, \"BETA_m\": null, \"VM_x\": 1, \"Q_x\": 3, \"ALFA_x\": 1, "
            "\"BETA_x\": 1, \"coverage\": 1, \"warnings\": []},\n"
            "  {\"profile\": \"S\", \"N\": 1, \"H\": 1, \"B\": 2, \"Z\": 1, \"T\": 4, \"A\": 3, \"VM\": 0, \"ALFA\": null, "
            "\"BETA\": null, \"Q\": 0, \"m\": null, \"ALFA_m\": null, \"BETA_m\": null, \"VM_x\": null, \"Q_x\": null, "
            "\"ALFA_x\": null, \"BETA_x\": null, \"coverage\": 0, \"warnings\": "
            "[\"fewer than 2 points\", \"100% of the depth extrapolated\"]}\n"
            "]\n");

  options.format = output_format::text;
  const compute_run text = run_in_child(options, "profile,H,B,Z,Y,V\nA,1,2,1,0,1\nA,1,2,1,1,1\nlonger name,1,2,1,0,1\n");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(lines_of(text.out),
            (std::vector<std::string>{
                "profile      N  H  B  Z  T  A  VM  ALFA  BETA  Q  m  ALFA_m  BETA_m  VM_x  Q_x  ALFA_x  BETA_x  coverage  "
                "warnings",
                "A            2  1  2  1  4  3   1     1     1  3                        1    3       1       1         1",
                "longer name  1  1  2  1  4  3   0   nan   nan  0                      nan  nan     nan     nan         0  "
                "fewer than 2 points; 100% of the depth extrapolated",
            }));
}

// Each fault: the message, and the profile it spoils is skipped while the
// good profile after it is computed.
TEST(batch_command, reports_each_fault_with_its_file_line_and_text) {
  struct fault_case {
    const char* input;
    const char* message;  // after "FILE:"
  };
  const std::string good = "Q,1,2,1,0,1\nQ,1,2,1,1,1\n";
  const fault_case cases[] = {
      {"profile,H,B,Z,Y,V\nP,1,2,1,0.1,0.8x\n", "2: V is not a number (0.8x)"},
      {"profile,H,B,Z,Y,V\nP,+1,2,1,0.1,0.8\n", "2: H is not a number (+1)"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,1E39,0.8\n", "2: Y is not a number (1E39)"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,1.23456789,0.8\n", "2: Y is not a number (1.23456789)"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,0.1,\n", "2: no value for V (P,1,2,1,0.1,)"},
      {"profile,H,B,Z,Y,V\nP,,2,1,0.1,0.5\n", "2: no value for H on the profile's first row (P,,2,1,0.1,0.5)"},
      {"profile,H,B,Z,Y,V\nP,1.2,2,1,0.1,0.5\nP,1.3,2,1,0.5,0.7\n",
       "3: H disagrees with the profile's first row, 1.2 (1.3)"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,0.1\n", "2: 5 fields where the header has 6 (P,1,2,1,0.1)"},
      {"profile,H,B,Z,Y,V\n\"P,1,2,1,0.1,0.5\n", "2: a quoted field has no closing quote (\"P,1,2,1,0.1,0.5)"},
  };
  scratch_folder folder;
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string path = folder.write("bad.csv", c.input + good);
    const compute_run run = run_files({path});
    EXPECT_EQ(run.errors, path + ":" + c.message + "\n");
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(0, 4), "Q,2,");
  }
}

TEST(batch_command, refuses_files_it_cannot_use) {
  scratch_folder folder;
  const std::string missing_column = folder.write("columns.csv", "profile,H,B,Z,Y\nP,1,2,1,0\n");
  const std::string twice = folder.write("twice.csv", "profile,H,B,Z,Y,V,h\n");
  const std::string empty = folder.write("empty.csv", "");
  const std::string header_only = folder.write("header.csv", "# nothing measured\nH,B,Z,Y,V\n\n");
  const std::string absent = folder.path() + "/absent.csv";
  const std::string good = folder.write("good.csv", trapezoid_input);
  const compute_run run = run_files({missing_column, twice, empty, header_only, absent, good});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, missing_column + ":1: missing column V (profile,H,B,Z,Y)\n" +  //
                            twice + ":1: column H is named twice (profile,H,B,Z,Y,V,h)\n" +  //
                            empty + ": empty input: no header and point rows\n" +           //
                            header_only + ": empty input: no header and point rows\n" +     //
                            absent + ": cannot open (No such file or directory)\n");
  EXPECT_EQ(run.out, csv_header + trapezoid_row);

  EXPECT_EQ(run_files({empty}).status, 1);
  EXPECT_EQ(run_files({good}).status, 0);
}

// The same measurements written in other conventions give the same row.
TEST(batch_command, reads_every_convention_of_the_same_measurements) {
  struct convention {
    const char* name;
    std::string input;
    std::string row;  // P1's row as written out
  };
  std::string with_crlf;
  for (char c : trapezoid_input) with_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string semicolon_row =
      "P1;5;1,2;3;1,5;6,6000004;5,76;0,7541667;1,1675997;1,0742116;4,3440003;4,2807875;1,0791354;1,0285833;"
      "0,7776900262043653;4,479494795685938;1,0746021373971861;1,0272791184274208;0,9166667;\n";
  const convention conventions[] = {
      {"crlf and byte-order mark", "\xEF\xBB\xBF" + with_crlf, trapezoid_row},
      {"semicolons, decimal commas and an empty spreadsheet row",
       "Profile;h;b;z;y;v\nP1;1,2;3;1,5;0,1;0,5\nP1;;;;0,3;0,7\nP1;;;;0,6;0,8\nP1;;;;0,9;0,85\nP1;;;;1,2;0,9\n;;;;;\n",
       semicolon_row},
      {"tabs, columns in another order, an extra column, comments, blank lines and repeated H, B, Z",
       "# station 12\nV\tnote\tY\tZ\tB\tH\tPROFILE\n0.5\tnear bed\t0.1\t1.5\t3\t1.2\tP1\n\n0.7\t\t0.3\t1.5\t3\t1.2\tP1\n"
       "0.8\t\t0.6\t1.5\t3\t1.2\tP1\n# halfway\n0.85\t\t0.9\t1.5\t3\t1.2\tP1\n0.9\t\t1.2\t1.5\t3\t1.2\tP1\n",
       trapezoid_row},
      {"quoted fields and spaces", "profile, H, B, Z, Y, V\n\"P1\", 1.2 ,3,1.5,0.1,0.5\nP1,,,,0.3,\"0.7\"\nP1,,,,0.6,0.8\n"
       "P1,,,,0.9,0.85\nP1,,,,1.2,0.9\n", trapezoid_row},
  };
  scratch_folder folder;
  for (const convention& c : conventions) {
    SCOPED_TRACE(c.name);
    const compute_run run = run_files({folder.write("in.csv", c.input)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1] + "\n", c.row);
  }
}

TEST(batch_command, a_file_without_a_profile_column_is_one_profile_named_after_it) {
  scratch_folder folder;
  const std::string path = folder.write("station 7.csv", "H,B,Z,Y,V\n1,2,1,0,1\n1,2,1,1,1\n");
  const compute_run run = run_files({path});
  EXPECT_EQ(run.out, csv_header + "station 7,2,1,2,1,4,3,1,1,1,3,,,,1,3,1,1,1,\n");
}

TEST(batch_command, a_long_profile_is_computed_whole) {
  std::string input = "profile,H,B,Z,Y,V\n";
  std::vector<float> velocities, heights;
  for (int i = 0; i < 1000; ++i) {
    const std::string y = std::to_string(0.001 + i * 0.002).substr(0, 5);
    const std::string v = std::to_string(0.3 + i * 0.0005).substr(0, 6);
    input += "long,2,4,0.5," + y + "," + v + "\n";
    heights.push_back(std::strtof(y.c_str(), nullptr));
    velocities.push_back(std::strtof(v.c_str(), nullptr));
  }
  scratch_folder folder;
  const compute_run run = run_files({folder.write("long.csv", input)});
  EXPECT_EQ(run.status, 0);
  set_extended_precision();
  const profile_result r = integrate_profile(velocities, heights, 2.0f, 4.0f, 0.5f);
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::string> fields;
  std::istringstream row(lines[1]);
  for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
  ASSERT_GE(fields.size(), 10u);
  EXPECT_EQ(fields[1], "1000");
  EXPECT_EQ(std::strtof(fields[7].c_str(), nullptr), r.VM);
  EXPECT_EQ(std::strtof(fields[8].c_str(), nullptr), r.ALFA);
  EXPECT_EQ(std::strtof(fields[9].c_str(), nullptr), r.BETA);
}

// Each warning, from a profile that shows it.
TEST(batch_command, warns_of_what_looks_doubtful) {
  struct warning_case {
    const char* rows;  // after the header profile,H,B,Z,Y,V
    const char* warnings;
  };
  const warning_case cases[] = {
      {"P,1,2,1,0,1\nP,1,2,1,1,1\n", ""},
      {"P,1,2,1,0.5,1\n", "fewer than 2 points; 100% of the depth extrapolated"},
      // A step back is integrated back: uniform velocities still give 1 to rounding.
      {"P,1,2,1,0,1\nP,1,2,1,0.6,1\nP,1,2,1,0.4,1\nP,1,2,1,1,1\n", "heights not strictly increasing"},
      // A span beyond the depth integrates more than the area holds.
      {"P,1,2,1,0,1\nP,1,2,1,1.5,1\n", "a point above H; ALFA below 1; BETA below 1"},
      {"P,1,2,1,-0.5,1\nP,1,2,1,1,1\n", "a point below the bed; ALFA below 1; BETA below 1"},
      // A fifth of the depth left to the rules is usual; more than half is warned of.
      {"P,1,2,1,0.2,1\nP,1,2,1,1,1\n", ""},
      {"P,1,2,1,0.1,1\nP,1,2,1,0.4,1\n", "70% of the depth extrapolated"},
      {"P,1,2,1,0,-0.2\nP,1,2,1,0.5,1\nP,1,2,1,1,1\n", "negative velocities"},
      {"P,1,2,1,1,1\nP,1,2,1,0,1\n", "heights not strictly increasing; BETA below 1"},
      {"P,0,2,1,0,1\nP,0,2,1,0,1\n", "heights not strictly increasing; zero depth"},
      {"P,1,0,0,0,1\nP,1,0,0,1,1\n", "zero flow area"},
      {"P,1,2,1,0,0\nP,1,2,1,1,0\n", "all velocities zero"},
      {"P,1,2,1,0,1\nP,1,2,1,0,1\n", "heights not strictly increasing; 100% of the depth extrapolated; VM is zero"},
      {"P,1,2,1,0,3E38\nP,1,2,1,1,3E38\n", "a value overflows single precision"},
      // The line entry takes 3.4028236E38 and stores the infinity it converts to.
      {"P,1,2,1,0,3.4028236E38\nP,1,2,1,1,1\n", "an infinite value read"},
  };
  scratch_folder folder;
  for (const warning_case& c : cases) {
    SCOPED_TRACE(c.rows);
    const compute_run run = run_files({folder.write("w.csv", std::string("profile,H,B,Z,Y,V\n") + c.rows)});
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string row = lines[1];
    const size_t warnings_at = row.rfind(',');
    EXPECT_EQ(row.substr(warnings_at + 1), c.warnings);
    EXPECT_EQ(run.status, 0);
  }
}

}  // namespace
}  // namespace rt::testing
