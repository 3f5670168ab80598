// The batch command on real files: what it reads, what it writes, what it
// refuses and its exit status. Each run is a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compute/compute.h"
#include "kernel/kernel.h"
#include "reading/reading.h"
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
  EXPECT_EQ(json.status, 1);  // S, of one point, yields no figure
  EXPECT_EQ(json.out,
            "[\n"
            "  {\"profile\": \"A\", \"N\": 2, \"H\": 1, \"B\": 2, \"Z\": 1, \"T\": 4, \"A\": 3, \"VM\": 1, \"ALFA\": 1, "
            "\"BETA\": 1, \"Q\": 3, \"m\": null, \"ALFA_m\": null, \"BETA_m\": null, \"VM_x\": 1, \"Q_x\": 3, \"ALFA_x\": 1, "
            "\"BETA_x\": 1, \"coverage\": 1, \"warnings\": []},\n"
            "  {\"profile\": \"S\", \"N\": 1, \"H\": 1, \"B\": 2, \"Z\": 1, \"T\": 4, \"A\": 3, \"VM\": null, \"ALFA\": null, "
            "\"BETA\": null, \"Q\": null, \"m\": null, \"ALFA_m\": null, \"BETA_m\": null, \"VM_x\": null, \"Q_x\": null, "
            "\"ALFA_x\": null, \"BETA_x\": null, \"coverage\": 0, \"warnings\": "
            "[\"fewer than 2 points\", \"100% of the depth extrapolated\", \"Illegal function call at statement 48\"]}\n"
            "]\n");

  options.format = output_format::text;
  const compute_run text = run_in_child(options, "profile,H,B,Z,Y,V\nA,1,2,1,0,1\nA,1,2,1,1,1\nlonger name,1,2,1,0,1\n");
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(lines_of(text.out),
            (std::vector<std::string>{
                "profile      N  H  B  Z  T  A  VM  ALFA  BETA  Q  m  ALFA_m  BETA_m  VM_x  Q_x  ALFA_x  BETA_x  coverage  "
                "warnings",
                "A            2  1  2  1  4  3   1     1     1  3                        1    3       1       1         1",
                "longer name  1  1  2  1  4  3                                                                          0  "
                "fewer than 2 points; 100% of the depth extrapolated; Illegal function call at statement 48",
            }));
}

// The text table (the form a terminal gets): a name's control characters
// are shown as '?', so that no name sends the terminal a command; CSV and
// JSON keep the name's bytes (JSON escaped).
TEST(batch_command, text_rows_show_control_characters_as_question_marks) {
  struct name_case {
    std::string name;
    std::string text;  // as the text table shows it
    std::string json;  // as JSON writes it, between its quotes
  };
  const name_case cases[] = {
      {"\x1B]0;PWNED\x07", "?]0;PWNED?", "\\u001b]0;PWNED\\u0007"},                  // retitles a terminal
      {"\x1B[2J\x1B[31mred", "?[2J?[31mred", "\\u001b[2J\\u001b[31mred"},              // clears it, colours it
      {"C1 \xC2\x9B" "31m \xC2\x9D" "0;x", "C1 ?31m ?0;x", "C1 \xC2\x9B" "31m \xC2\x9D" "0;x"},  // CSI, OSC
      {"tab\tdel\x7F", "tab?del?", "tab\\u0009del\\u007f"},
      {"Se\xC3\xA7\xC3\xA3o \xE2\x80\x94 \xF0\x9F\x8C\x8A", "Se\xC3\xA7\xC3\xA3o \xE2\x80\x94 \xF0\x9F\x8C\x8A",
       "Se\xC3\xA7\xC3\xA3o \xE2\x80\x94 \xF0\x9F\x8C\x8A"},  // what is printable is kept
  };
  scratch_folder folder;
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.write("n.csv", "profile,H,B,Z,Y,V\n" + c.name + ",1,2,1,0,1\n" + c.name + ",1,2,1,1,1\n");
    const std::vector<std::string> text = lines_of(run_files({path}, output_format::text).out);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[1].substr(0, c.text.size() + 3), c.text + "  2");
    EXPECT_EQ(lines_of(run_files({path}).out).at(1).substr(0, c.name.size() + 1), c.name + ",");
    EXPECT_NE(run_files({path}, output_format::json).out.find("{\"profile\": \"" + c.json + "\", \"N\": 2"),
              std::string::npos);
  }
}

// A name too long to align on takes its own width on its row only: the
// other rows are as they are without it (one long name once padded every
// row of the table to its length).
TEST(batch_command, a_very_long_name_widens_its_own_row_only) {
  const std::string rows = "A,1,2,1,0,1\nA,1,2,1,1,1\nlonger name,1,2,1,0,1\nlonger name,1,2,1,1,2\n";
  const std::string long_name(100000, 'L');
  const std::string long_rows = long_name + ",1,2,1,0,1\n" + long_name + ",1,2,1,1,1\n";
  scratch_folder folder;
  const std::string header = "profile,H,B,Z,Y,V\n";
  const std::vector<std::string> ordinary =
      lines_of(run_files({folder.write("a.csv", header + rows)}, output_format::text).out);
  for (const std::string& input : {header + long_rows + rows, header + rows + long_rows}) {
    const std::vector<std::string> text = lines_of(run_files({folder.write("b.csv", input)}, output_format::text).out);
    ASSERT_EQ(text.size(), 4u);
    const bool long_first = input.starts_with(header + "L");
    const std::string& long_line = text[long_first ? 1 : 3];
    EXPECT_EQ(long_line.substr(0, long_name.size() + 3), long_name + "  2");
    EXPECT_LT(long_line.size(), long_name.size() + 200);
    std::vector<std::string> others = text;
    others.erase(others.begin() + (long_first ? 1 : 3));
    EXPECT_EQ(others, ordinary);
  }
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
      {"profile,H,B,Z,Y,V\nP,1,2,1,0.1,0.8x\n",
       "2: column V is not a number (\"0.8x\"): a unit belongs in the column's name, as in V (m/s)"},
      {"profile,H,B,Z,Y,V\nP,nan,2,1,0.1,0.8\n",
       "2: column H is not a number (\"nan\"): not-a-number and infinity are no measurements"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,0x1A,0.8\n", "2: column Y is not a number (\"0x1A\"): hexadecimal numbers are not read"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,0.1,\"1,000.5\"\n",
       "2: column V is not a number (\"1,000.5\"): thousands separators are not read"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,0.1,--1\n",
       "2: column V is not a number (\"--1\"): expected a plain decimal such as 0.85 or 8.5E-1"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,1E39,0.8\n", "2: column Y is out of range (\"1E39\"): a single holds at most 3.4028235E38"},
      {"profile,H,B,Z,Y,V\nP,1,2,1,1e-46,0.8\n",
       "2: column Y is out of range (\"1e-46\"): a single holds no value but 0 below 1.4E-45"},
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
  // With several inputs each row names its file.
  EXPECT_EQ(run.out, "file," + csv_header + good + "," + trapezoid_row);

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

// A regular file is read in batches that two threads compute; standard
// input is read one profile at a time. Profiles of many lengths, one of
// them a batch of its own: the same rows in the same order either way.
TEST(batch_command, a_file_read_in_batches_gives_the_rows_of_the_same_text_piped) {
  std::string input = "profile,H,B,Z,Y,V\n";
  for (int p = 1; p <= 2500; ++p) {
    const int points = p == 1200 ? 17000 : 1 + p % 19;
    for (int i = 1; i <= points; ++i) {
      input += "P" + std::to_string(p) + "," + std::to_string(1 + p % 5) + ",3," + std::to_string(p % 3) + "," +
               std::to_string(0.9 * i / points) + "," + std::to_string(0.3 + (i * 7 + p) % 50 / 100.0) + "\n";
    }
  }
  scratch_folder folder;
  const compute_run batched = run_files({folder.write("many.csv", input)});
  compute_options options;
  options.files = {"-"};
  const compute_run piped = run_in_child(options, input, input_kind::pipe);
  EXPECT_EQ(lines_of(batched.out).size(), 2501u);
  EXPECT_TRUE(batched.out == piped.out);
  EXPECT_EQ(batched.status, piped.status);
}

// Each warning, from a profile that shows it. Where the calculator itself
// would stop with a runtime error, VM, ALFA, BETA and Q are left empty, the
// error is named, and a profile without any figure makes the status 1.
TEST(batch_command, warns_of_what_looks_doubtful) {
  struct warning_case {
    const char* rows;  // after the header profile,H,B,Z,Y,V
    const char* warnings;
    bool calculated;  // VM, ALFA, BETA and Q are given
    int status;
  };
#define REFUSED "Illegal function call at statement 48"
  const warning_case cases[] = {
      {"P,1,2,1,0,1\nP,1,2,1,1,1\n", "", true, 0},
      // One point: the calculator stops, the extended profile is a figure.
      {"P,1,2,1,0.5,1\n", "fewer than 2 points; 100% of the depth extrapolated; " REFUSED, false, 0},
      // A step back is integrated back: uniform velocities still give 1 to rounding.
      {"P,1,2,1,0,1\nP,1,2,1,0.6,1\nP,1,2,1,0.4,1\nP,1,2,1,1,1\n", "heights not strictly increasing", true, 0},
      // A span beyond the depth integrates more than the area holds.
      {"P,1,2,1,0,1\nP,1,2,1,1.5,1\n", "a point above H; ALFA below 1; BETA below 1", true, 0},
      {"P,1,2,1,-0.5,1\nP,1,2,1,1,1\n", "a point below the bed; ALFA below 1; BETA below 1", true, 0},
      // A fifth of the depth left to the rules is usual; more than half is warned of.
      {"P,1,2,1,0.2,1\nP,1,2,1,1,1\n", "", true, 0},
      {"P,1,2,1,0.1,1\nP,1,2,1,0.4,1\n", "70% of the depth extrapolated", true, 0},
      {"P,1,2,1,0,-0.2\nP,1,2,1,0.5,1\nP,1,2,1,1,1\n", "negative velocities", true, 0},
      // Read from the surface down, as in the field: taken in reverse, no warning.
      {"P,1,2,1,1,1\nP,1,2,1,0,1\n", "", true, 0},
      {"P,60,2,1,0,1\nP,60,2,1,60,1\n", "a depth above 50 m", true, 0},
      {"P,1,2,1,0,12\nP,1,2,1,1,9\n", "a velocity above 10 m/s", true, 0},
      {"P,1.2,2,1,10,1\nP,1.2,2,1,120,1\n",
       "a point above H; 100% of the depth extrapolated; ALFA below 1; BETA below 1; heights look like centimetres (all "
       "above H)",
       true, 0},
      {"P,1,2,-0.5,0,1\nP,1,2,-0.5,1,1\n", "negative side slope", true, 0},
      {"P,0,2,1,0,1\nP,0,2,1,0,1\n", "heights not strictly increasing; zero depth; " REFUSED, false, 1},
      {"P,1,2,1,0,0\nP,1,2,1,1,0\n", "all velocities zero; " REFUSED, false, 0},
      {"P,1,2,1,0,1\nP,1,2,1,0,1\n",
       "heights not strictly increasing; 100% of the depth extrapolated; VM is zero; " REFUSED, false, 1},
      {"P,1,2,1,0,3E38\nP,1,2,1,1,3E38\n", "a value overflows single precision; " REFUSED "; a velocity above 10 m/s", false, 0},
      // The line entry takes 3.4028236E38 and stores the infinity it converts to.
      {"P,1,2,1,0,3.4028236E38\nP,1,2,1,1,1\n", "an infinite value read; " REFUSED "; a velocity above 10 m/s", false, 1},
  };
#undef REFUSED
  scratch_folder folder;
  for (const warning_case& c : cases) {
    SCOPED_TRACE(c.rows);
    const compute_run run = run_files({folder.write("w.csv", std::string("profile,H,B,Z,Y,V\n") + c.rows)});
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> fields;
    std::istringstream row(lines[1]);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    fields.resize(20);  // getline drops an empty last field
    EXPECT_EQ(fields[19], c.warnings);
    for (size_t result = 7; result <= 10; ++result) EXPECT_EQ(fields[result].empty(), !c.calculated) << result;
    EXPECT_EQ(run.status, c.status);
  }
}

// A channel no water can stand in is a fault of its line: no figure of it
// is written, in any form.
TEST(batch_command, refuses_a_channel_without_width_or_depth) {
  scratch_folder folder;
  // Each profile is refused, also after one of the same channel; where H
  // is 0 a point above it is refused on any row, also on rows that repeat
  // the row before.
  const std::string path = folder.write(
      "c.csv",
      "profile,H,B,Z,Y,V\nP,1,0,0,0,1\nP,1,0,0,1,1\nQ,-1,2,1,0,1\nR,-1,2,1,0,1\nS,1,0,0,0,1\n"
      "T,1.2,-3,1.5,0.1,0.5\nT,1.2,-3,1.5,1.2,0.9\nU,1,1,-1,0,1\nW,0,2,1,0,1\nW,0,2,1,1,1\n"
      "X,0,2,1,0,1\nX,0,2,1,0,1\nX,0,2,1,0,1\nX,0,2,1,0.5,1\nX,0,2,1,0.5,1\nY,0,2,1,0.1,1\n");
  const std::string refusals =
      path + ":2: the top width T = B + 2 Z H is not above 0 (P,1,0,0,0,1)\n" +  //
      path + ":4: H is negative (Q,-1,2,1,0,1)\n" +                             //
      path + ":5: H is negative (R,-1,2,1,0,1)\n" +                             //
      path + ":6: the top width T = B + 2 Z H is not above 0 (S,1,0,0,0,1)\n" +  //
      path + ":7: B is negative (T,1.2,-3,1.5,0.1,0.5)\n" +                     //
      path + ":9: the top width T = B + 2 Z H is not above 0 (U,1,1,-1,0,1)\n" +  //
      path + ":11: H is 0 but a point lies above it (W,0,2,1,1,1)\n" +            //
      path + ":15: H is 0 but a point lies above it (X,0,2,1,0.5,1)\n" +          //
      path + ":17: H is 0 but a point lies above it (Y,0,2,1,0.1,1)\n";
  for (const output_format format : {output_format::csv, output_format::json, output_format::text}) {
    const compute_run run = run_files({path}, format);
    EXPECT_EQ(run.errors, refusals);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lines_of(run.out).size(), 1u) << run.out;  // the header alone
  }
}

// Whatever the input, no table says inf or nan: a figure that is not
// finite is left empty (null in JSON), its warning says why.
TEST(batch_command, no_table_says_inf_or_nan) {
  const std::string input =
      "profile,H,B,Z,Y,V\n"
      "dry,0,2,1,0,1\ndry,0,2,1,0,1\n"                       // H = 0, the points at the bed
      "one,1,2,1,0.5,1\n"                                    // one point
      "huge,1,2,1,0,3E38\nhuge,1,2,1,1,3E38\n"                // the sums overflow
      "wide,3E38,3E38,1,0,1\nwide,3E38,3E38,1,3E38,1\n"        // so does the area
      "far,1,2,1,0,1\nfar,1,2,1,3E38,1\n"                     // a span beyond the depth
      "tiny,1E-45,1E-45,0,0,1E-45\ntiny,1E-45,1E-45,0,1E-45,1E-45\n";
  scratch_folder folder;
  const std::string path = folder.write("odd.csv", input);
  for (const output_format format : {output_format::csv, output_format::json, output_format::text}) {
    const compute_run run = run_files({path}, format);
    SCOPED_TRACE(run.out);
    EXPECT_EQ(lines_of(run.out).size(), format == output_format::json ? 8u : 7u);
    for (const char* word : {"inf", "nan", "INF", "NAN"}) EXPECT_EQ(run.out.find(word), std::string::npos) << word;
  }
}

// Numbers as spreadsheets and scripts write them, each rounded once from
// its whole decimal text to the nearest single (H echoes the single read).
TEST(batch_command, reads_numbers_as_programs_write_them) {
  struct number_case {
    const char* text;
    const char* single;  // the single read, in its shortest form
  };
  const number_case cases[] = {
      {"+0.5", "0.5"},
      {"05", "5"},
      {".25", "0.25"},
      {"2.", "2"},
      {"5.00E-01", "0.5"},
      {"7.50E+00", "7.5"},
      {"1e0", "1"},
      {"1D-1", "0.1"},
      {"2.5d+1", "25"},
      {"0.30000000000000004", "0.3"},
      {"0.123456789", "0.12345679"},
      // Exactly halfway between the singles 1 and 1.0000001: to even; a
      // digit far beyond the double's reach decides the other way.
      {"1.000000059604644775390625", "1"},
      {"1.000000059604644775390626", "1.0000001"},
      {"0.000000000000000000000000000000000000000000001", "1e-45"},
      {"340282346638528859811704183484516925440", "3.4028235e+38"},
  };
  scratch_folder folder;
  for (const number_case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.write("n.csv", std::string("H,B,Z,Y,V\n") + c.text + ",2,1,0,1\n" + c.text + ",2,1,0,1\n");
    const compute_run run = run_files({path});
    EXPECT_EQ(run.errors, "");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, lines[1].find(',', 4)), std::string("n,2,") + c.single);
  }
}

// Every text the calculator's line entry accepts reads as the same single
// from a file: one conversion for both.
TEST(batch_command, a_file_reads_every_line_entry_number_as_the_line_entry_does) {
  std::mt19937 random(20240611);
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    text += std::to_string(random() % 1000);
    if (random() % 2 == 0) text += "." + digits(1 + static_cast<int>(random() % 7));
    if (random() % 3 == 0) text += "E" + std::string(random() % 2 == 0 ? "-" : "") + std::to_string(random() % 45);
    float entry = 0;
    if (!read_single_field(text, entry)) continue;
    batch::exact_decimal decimal;
    std::string why;
    float from_file = 0;
    ASSERT_TRUE(batch::parse_decimal(text, false, decimal, why)) << text;
    if (!batch::round_to_single(decimal, from_file, why)) {
      EXPECT_TRUE(std::isinf(entry) || entry == 0) << text;  // the line entry's own limits
      continue;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(from_file), std::bit_cast<uint32_t>(entry)) << text;
    ++compared;
  }
  EXPECT_GT(compared, 10000);
}

// A plain decimal of any length read at once is the single the exact
// reading gives: long fractions as spreadsheets and scripts write them,
// the halfway points between singles written out exactly and a digit
// either side of them, the ends of the singles' range; the texts it
// leaves to the exact reading, and where it stops.
TEST(batch_command, a_long_plain_decimal_reads_as_the_exact_reading_gives) {
  std::mt19937_64 random(20261217);
  std::vector<std::string> texts = {"340282346638528859811704183484516925440",
                                    "340282356779733661637539395458142568448",
                                    "0.000000000000000000000000000000000000011754943508222875",
                                    "0.000000000000000000000000000000000000011754942106924411"};
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  std::vector<std::string> halfway_texts = {"16777217", "1.000000059604644775390625",
                                            "1.0000000596046447753906249999999", "1.0000000596046447753906250000001"};
  for (int i = 0; i < 20000; ++i) {
    // Long fractions and integers, as written by programs.
    std::string text = random() % 4 == 0 ? "-" : "";
    text += std::to_string(random() % 100000);
    if (random() % 4 != 0) text += "." + digits(1 + static_cast<int>(random() % 25));
    texts.push_back(text);
    // A halfway point between two singles, exactly, and a last digit either side.
    const int scale = static_cast<int>(random() % 60) - 60;
    const float single = std::ldexp(static_cast<float>(random() % (1 << 23) + (1 << 23)), scale);
    char exact[128];
    std::snprintf(exact, sizeof exact, "%.70f", static_cast<double>(single) + std::ldexp(1.0, scale - 1));
    std::string halfway = exact;
    halfway.erase(halfway.find_last_not_of('0') + 1);
    std::string below = halfway;
    for (size_t at = below.size(); at-- > 0;) {  // one unit less in the last digit
      if (below[at] == '.') continue;
      if (below[at] != '0') {
        --below[at];
        break;
      }
      below[at] = '9';
    }
    halfway_texts.insert(halfway_texts.end(), {halfway, halfway + "1", below + "9"});
  }
  // What is read at once is what the exact reading gives.
  auto read_at_once = [](const std::vector<std::string>& all) {
    int read = 0;
    for (const std::string& text : all) {
      SCOPED_TRACE(text);
      float plain = 0;
      const size_t length = batch::read_plain_single(text, plain);
      if (length == 0) continue;
      EXPECT_EQ(length, text.size());
      batch::exact_decimal decimal;
      std::string why;
      float exact = 0;
      EXPECT_TRUE(batch::parse_decimal(text, false, decimal, why));
      EXPECT_TRUE(batch::round_to_single(decimal, exact, why));
      EXPECT_EQ(std::bit_cast<uint32_t>(plain), std::bit_cast<uint32_t>(exact));
      ++read;
    }
    return read;
  };
  // All but the ends of the range (beyond the largest single, below the
  // smallest normal one); at and right beside the halfway points the
  // double cannot tell, and the exact reading decides.
  EXPECT_EQ(read_at_once(texts), static_cast<int>(texts.size()) - 2);
  EXPECT_LT(read_at_once(halfway_texts), static_cast<int>(halfway_texts.size()) / 2);

  struct stop_case {
    const char* text;
    size_t length;  // 0: left to the whole reading
  };
  const stop_case stops[] = {
      {"0.12345678901234,7", 16}, {"1.5e3", 3},  {"0.1234567890123e5", 15}, {"12345678901234567890123", 23},
      {".5", 0},                 {"-.5", 0},    {"5.", 0},                  {"01.5", 0},
      {"-", 0},                  {"", 0},       {"+1", 0},                  {"0.000000000000", 0},
      {"0", 0},                  {"nan", 0},    {"1000000000000000000000000000000000000000", 0},
  };
  for (const stop_case& c : stops) {
    float value = 0;
    EXPECT_EQ(batch::read_plain_single(c.text, value), c.length) << c.text;
  }
}

// The same measurements under other names, in other units, as depths below
// the surface, from the surface down, and in the encodings spreadsheets
// write: the same numbers.
TEST(batch_command, reads_the_names_units_and_encodings_of_real_files) {
  struct named_case {
    const char* name;
    std::string input;
    const char* warnings_added;  // after "points do not reach the bed"
  };
  const std::string windows_1252_input =
      "Perfil;L\xE2mina (m);Largura do fundo;Talude;Altura (cm);Velocidade (cm/s)\n"
      "P1;1,2;3;1,5;10;50\nP1;;;;30;70\nP1;;;;60;80\nP1;;;;90;85\nP1;;;;120;90\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : trapezoid_input) utf16 += std::string{c, '\0'};
  std::string carriage_returns = "sep=,\r";
  for (char c : trapezoid_input) carriage_returns += c == '\n' ? '\r' : c;
  const named_case cases[] = {
      {"Portuguese names, units and accents", "perfil,Profundidade,Largura do fundo (m),TALUDE,Altura [mm],Velocidade\n"
       "P1,1.2,3,1.5,100,0.5\nP1,,,,300,0.7\nP1,,,,600,0.8\nP1,,,,900,0.85\nP1,,,,1200,0.9\n", ""},
      {"English names with underscores", "Profile,flow_depth (m),bottom_width,side slope,height (m),velocity (m/s)\n"
       "P1,1.2,3,1.5,0.1,0.5\nP1,,,,0.3,0.7\nP1,,,,0.6,0.8\nP1,,,,0.9,0.85\nP1,,,,1.2,0.9\n", ""},
      {"depths below the surface", "profile,H,B,Z,profundidade do ponto,V\n"
       "P1,1.2,3,1.5,1.1,0.5\nP1,,,,0.9,0.7\nP1,,,,0.6,0.8\nP1,,,,0.3,0.85\nP1,,,,0,0.9\n", ""},
      {"from the surface down, as D in cm", "profile,H,B,Z,D (cm),V\n"
       "P1,1.2,3,1.5,0,0.9\nP1,,,,30,0.85\nP1,,,,60,0.8\nP1,,,,90,0.7\nP1,,,,110,0.5\n", ""},
      {"from the surface down, as Y", "profile,H,B,Z,Y,V\n"
       "P1,1.2,3,1.5,1.2,0.9\nP1,,,,0.9,0.85\nP1,,,,0.6,0.8\nP1,,,,0.3,0.7\nP1,,,,0.1,0.5\n", ""},
      {"Windows-1252 with decimal commas", windows_1252_input, ""},
      {"UTF-16 with its byte-order mark", utf16, ""},
      {"sep= and CR line ends", carriage_returns, ""},
  };
  scratch_folder folder;
  for (const named_case& c : cases) {
    SCOPED_TRACE(c.name);
    const compute_run run = run_files({folder.write("in.csv", c.input)});
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    // A semicolon file's row, in commas and decimal points to compare.
    std::string row;
    const bool semicolons = lines[0].starts_with("profile;");
    for (char ch : lines[1]) row += !semicolons ? ch : ch == ',' ? '.' : ch == ';' ? ',' : ch;
    EXPECT_EQ(row + "\n", trapezoid_row.substr(0, trapezoid_row.size() - 1) + c.warnings_added + "\n");
  }

  // A Portuguese name written in Windows-1252 comes out in UTF-8.
  const compute_run named = run_files({folder.write("p.csv", "Perfil;H;B;Z;Y;V\nSe\xE7\xE3o 1;1;2;1;0;1\nSe\xE7\xE3o 1;1;2;1;1;1\n")});
  EXPECT_EQ(lines_of(named.out).at(1).substr(0, 10), "Se\xC3\xA7\xC3\xA3o 1,");
}

// The profiles a table holds, as "name,N" (whatever its separator).
std::vector<std::string> profiles_written(const std::string& out) {
  std::vector<std::string> profiles;
  for (std::string line : lines_of(out)) {
    std::replace(line.begin(), line.end(), ';', ',');
    profiles.push_back(line.substr(0, line.find(',', line.find(',') + 1)));
  }
  if (!profiles.empty()) profiles.erase(profiles.begin());  // the header
  return profiles;
}

// text with comment lines added to make it size bytes long.
std::string padded_to(std::string text, size_t size) {
  while (size - text.size() > 1001) text += "#" + std::string(998, '-') + "\n";
  return text + "#" + std::string(size - text.size() - 2, '-') + "\n";
}

// UTF-8 and Windows-1252 read ASCII alike: the first text above it tells
// which a file is. A line in the other encoding after it refuses the file
// from that line (a message naming it, status 1): the profiles written
// before it stand, the one it may belong to is left out. Files are read
// in 64 KiB blocks, wherever the text that tells lies.
TEST(batch_command, refuses_a_file_that_mixes_encodings_from_the_line_that_shows_it) {
  struct encoding_case {
    const char* name;
    std::string read;     // the text read
    std::string refused;  // the text refused from its first line on (none: the whole file is read)
    std::vector<std::string> profiles;
  };
  const std::string header = "Perfil;H;B;Z;Y;V\n", utf8 = "Se\xC3\xA7\xC3\xA3o", windows_1252 = "Se\xE7\xE3o";
  auto rows = [](const std::string& name) { return name + ";1;2;1;0,1;0,5\n" + name + ";1;2;1;0,9;0,8\n"; };
  const std::string written = utf8 + " 1,2", before_edge = padded_to(header, (1 << 16) - 3);
  const std::string after_windows_1252 =
      "the text mixes encodings: this line is UTF-8, the lines before are not (they read as Windows-1252); save the "
      "whole file as UTF-8 (a spreadsheet's \"CSV UTF-8\") and give it again";
  const std::string after_utf8 =
      "the text is not valid UTF-8 from this line, though the lines before are: it mixes encodings; save the whole "
      "file as UTF-8 (a spreadsheet's \"CSV UTF-8\") and give it again";
  const encoding_case cases[] = {
      {"UTF-8 rows, then Windows-1252 rows of the same profile", header + rows(utf8 + " 1"), rows(windows_1252 + " 1"), {}},
      {"UTF-8, then Windows-1252", header + rows(utf8 + " 1") + rows("P"), rows(windows_1252 + " 2"), {written}},
      {"Windows-1252, then UTF-8", header + rows(windows_1252 + " 1") + rows("P"), rows(utf8 + " 2"), {written}},
      {"UTF-8 failing beyond the first 64 KiB", padded_to(header + rows(utf8 + " 1"), 70000) + rows("P"),
       rows(windows_1252 + " 2"), {written}},
      {"Windows-1252 after 64 KiB of ASCII", padded_to(header, 70000) + rows(windows_1252 + " 1"), "", {written}},
      {"a UTF-8 character across the blocks' edge", before_edge + rows(utf8 + " 1"), "", {written}},
      {"a Windows-1252 character across the blocks' edge", before_edge + rows(windows_1252 + " 1"), "", {written}},
      {"UTF-8, then Windows-1252 across the blocks' edge", padded_to(header + rows(utf8 + " 1") + rows("P"), (1 << 16) - 3),
       rows(windows_1252 + " 2"), {written}},
      {"UTF-8 cut short by the file's end", header + rows(utf8 + " 1") + rows("P"), "P;1;2;1;1;0,5\xC3", {written}},
  };
  scratch_folder folder;
  for (const encoding_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.write("mixed.csv", c.read + c.refused);
    const compute_run run = run_files({path});
    const auto line = std::count(c.read.begin(), c.read.end(), '\n') + 1;
    const bool utf8_first = c.read.find('\xC3') < c.read.find('\xE7');
    EXPECT_EQ(run.errors, c.refused.empty() ? ""
                                            : path + ":" + std::to_string(line) + ": " +
                                                  (utf8_first ? after_utf8 : after_windows_1252) + "\n");
    EXPECT_EQ(run.status, c.refused.empty() ? 0 : 1);
    EXPECT_EQ(profiles_written(run.out), c.profiles);
  }
}

// A semicolon file writes its decimals with a comma or with a point, one
// for the whole file: the first number written with either decides (in a
// row with both, the comma), and a number written with the other is
// refused, naming it, wherever and however its row is read. Numbers
// without a mark read in both.
TEST(batch_command, a_semicolon_file_keeps_one_decimal_mark) {
  struct mark_case {
    const char* name;
    std::string rows;     // after the header
    std::string message;  // after "FILE:"; none: all read
    std::vector<std::string> profiles;
    const char* header = "Perfil;H;B;Z;Y;V\n";
  };
  const char* const in_units = "Perfil;Profundidade (mm);B;Z;Altura (mm);V\n";
  const std::string after_comma = "the file writes its decimals with a comma (line ";
  const mark_case cases[] = {
      {"a thousands point in the row with the comma", "P;1.200;3;1,5;100;0,5\nP;1.200;3;1,5;1100;0,9\n",
       "2: column H is not a number (\"1.200\"): " + after_comma +
           "2: \"1,5\"), so a point is a thousands separator or a slip: expected 1,200 or 1200",
       {"Q,2"}, in_units},
      {"a point in a unit's column", "P;1200;3;1,5;100;0,5\nP;1200;3;1,5;1.100;0,9\n",
       "3: column Y is not a number (\"1.100\"): " + after_comma +
           "2: \"1,5\"), so a point is a thousands separator or a slip: expected 1,100 or 1100",
       {"Q,2"}, in_units},
      {"a point on a row read in place", "P;2;3;1;0,1;0,5\nP;2;3;1;0.4;0,7\n",
       "3: column Y is not a number (\"0.4\"): " + after_comma +
           "2: \"0,1\"), so a point is a thousands separator or a slip: expected 0,4",
       {"Q,2"}},
      {"both marks on a row read in place", "P;2;3;1;1;1\nP;2;3;1;0.4;0,7\n",
       "3: column Y is not a number (\"0.4\"): " + after_comma +
           "3: \"0,7\"), so a point is a thousands separator or a slip: expected 0,4",
       {"Q,2"}},
      {"a point on the next profile's first row", "O;2;3;1;0,1;0,5\nO;2;3;1;1;0,5\nP;2;3;1;0.1;0,5\n",
       "4: column Y is not a number (\"0.1\"): " + after_comma +
           "2: \"0,1\"), so a point is a thousands separator or a slip: expected 0,1",
       {"O,2", "Q,2"}},
      {"a comma after points, in a later profile", "O;1.5;3;1;0.1;0.5\nO;1.5;3;1;1;0.5\nP;1.5;3;1;0,5;0,5\n",
       "4: column Y is not a number (\"0,5\"): the file writes its decimals with a point (line 2: \"1.5\"), and one "
       "file keeps one decimal mark: expected 0.5",
       {"O,2", "Q,2"}},
      {"points throughout", "P;2;3;1.5;0.1;0.5\nP;2;3;1.5;1.1;0.9\n", "", {"P,2", "Q,2"}},
      {"commas throughout, and numbers without a mark", "P;1200;3;1,5;100;5E-1\nP;1200;3;1,5;1100;0,9\n", "",
       {"P,2", "Q,2"}, in_units},
  };
  scratch_folder folder;
  for (const mark_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.write("marks.csv", c.header + c.rows + "Q;2;3;1;1;1\nQ;2;3;1;2;1\n");
    const compute_run run = run_files({path});
    EXPECT_EQ(run.errors, c.message.empty() ? "" : path + ":" + c.message + "\n");
    EXPECT_EQ(run.status, c.message.empty() ? 0 : 1);
    EXPECT_EQ(profiles_written(run.out), c.profiles);
  }
}

// A row that starts as the row before it, up to its point, is read with
// that row's checks of the profile, H, B and Z taken as done. Each row
// below, after such a row, reads as it does after the same row written
// otherwise (H with a space before it), where it is read whole: the same
// table, messages and status.
TEST(batch_command, a_row_repeating_the_row_before_reads_as_any_row) {
  struct repeat_case {
    const char* header;
    const char* before;     // the row before, its text up to the point repeated by each row
    const char* otherwise;  // the same row with H written otherwise
    const char* repeated;   // the text each row starts with
    const char* next;       // a sound row after it
    std::vector<std::string> points;  // the rest of each row
  };
  const repeat_case cases[] = {
      {"profile,H,B,Z,Y,V", "P,1.5,3,1,0.1,0.5", "P, 1.5,3,1,0.1,0.5", "P,1.5,3,1,", "1.4,0.9",
       {"0.9,0.8", " 0.9 , 0.8 ", "0.9\t,0.8", "\"0.9\",0.8", "0.9,\"0,8\"", "0.9,0.8\"", "0.9,\"\"", "0.9",
        "0.9,0.8,", "", ",0.8", "0.9,", " ,0.8", "0.9,x", "1e39,0.8", "1e-46,0.8", "0.9,1E-1", "-0,0.8", "0.9,-0",
        "0.123456789,0.8", "1.000000059604644775390626,0.8", "0.9,+.8", "0.9,08", "0x1,0.8", "0.9,1,000",
        "0.90000000,0.8000000\"", "0.9,0.8,,,,,,,,,,,,,", "          0.9          ,0.8", "0.9,0.80000000000000000000",
        "-0.9,-0.8", "0.9.5,0.8", "0.9,0.8 ", "0.9;0.8", "12345678.0,0.8", "0.0000001234,0.8", "0.9,123456789",
        std::string((1 << 20) + 1, '5')}},  // a line longer than any read
      {"profile,H,B,Z,V,Y", "P,1.5,3,1,0.5,0.1", "P, 1.5,3,1,0.5,0.1", "P,1.5,3,1,", "0.9,1.4",
       {"0.8,0.9", "0.8,-0.9", "0.80,0.9e0", "0.8,0.9,"}},
      {"profile;H;B;Z;Y;V", "P;1,5;3;1;0,1;0,5", "P; 1,5;3;1;0,1;0,5", "P;1,5;3;1;", "1,4;0,9",
       {"0,9;0,8", "0.9;0.8", "0,9;\"0;8\"", "0,9;0,8;", "0,9", ";0,8", "0,9;1.000,5", "0,9;8E-1",
        "0,123456789012;0,8", "0,9;1,2,3", "0,9;-0,8", "0,9;0,"}},
      // Decimal commas first met on a repeated row: the table follows them.
      {"profile;H;B;Z;Y;V", "P;2;3;1;1;1", "P; 2;3;1;1;1", "P;2;3;1;", "1,5;1",
       {"0,9;0,8", "0.9;0.8", "0,5;1", "0.9;0,8"}},
      {"profile,H (cm),B,Z,D (cm),V (cm/s)", "P,150,3,1,140,50", "P, 150,3,1,140,50", "P,150,3,1,", "10,90",
       {"60,80", "150,80", "160,80", "1e60,80", "x,80", "60,1e39"}},
      {"H\tB\tZ\tY\tV", "1.5\t3\t1\t0.1\t0.5", " 1.5\t3\t1\t0.1\t0.5", "1.5\t3\t1\t", "1.4\t0.9",
       {"0.9\t0.8", " 0.9 \t0.8", "0.9\t\t0.8", "0.9"}},
  };
  scratch_folder folder;
  for (const repeat_case& c : cases) {
    for (const std::string& point : c.points) {
      SCOPED_TRACE(std::string(c.header) + " | " + point.substr(0, 40));
      auto input = [&](const char* before) {
        return std::string(c.header) + "\n" + before + "\n" + c.repeated + point + "\n" + c.repeated + c.next + "\n";
      };
      const compute_run repeated = run_files({folder.write("rows.csv", input(c.before))});
      const compute_run whole = run_files({folder.write("rows.csv", input(c.otherwise))});
      EXPECT_EQ(repeated.out, whole.out);
      EXPECT_EQ(repeated.errors, whole.errors);
      EXPECT_EQ(repeated.status, whole.status);
    }
  }
}

// A profile's first row that starts as the row before it but for the
// profile's name is read with that row's checks of H, B and Z taken as
// done. Each set of rows below, after profile P's rows, reads as it does
// after the same rows with P's name quoted, where every row is read whole:
// the same table, messages and status.
TEST(batch_command, a_profile_after_another_reads_as_any_profile) {
  struct next_case {
    const char* before;  // P's rows
    const char* after;
    const char* header = "profile,H,B,Z,Y,V\n";
  };
  const char* const plain_p = "P,1.5,3,1,0.1,0.5\nP,1.5,3,1,0.4,0.7\n";
  const next_case cases[] = {
      {plain_p, "Q,1.5,3,1,0.2,0.6\nQ,1.5,3,1,0.5,0.8\n"},
      {plain_p, "Q,1.5,3,1,0.2,0.6\nR,1.5,3,1,0.3,0.6\nS,1.5,3,1,0.4,0.6\nS,1.5,3,1,0.5,0.6\n"},
      {plain_p, "Q,1.5,3,1,0.9,0.6\nQ,1.5,3,1,0.5,0.6\nQ,1.5,3,1,0.2,0.6\n"},  // read from the surface down
      {plain_p, "Q,1.5,3,1,1e39,0.6\nQ,1.5,3,1,0.5,0.8\n"},
      {plain_p, "Q,1.5,3,1,0.2,0.6\nQ,1.6,3,1,0.5,0.8\n"},
      {plain_p, "Q,1.5,3,2,0.2,0.6\nQ,1.5,3,1,0.5,0.8\n"},
      {plain_p, "Q,1.5,3,1,0.2,0.6,\nQ,1.5,3,1,0.5,0.8\n"},
      {plain_p, "Q,1.5,3,1,0.2\nQ,1.5,3,1,0.5,0.8\n"},
      {plain_p, "Q ,1.5,3,1,0.2,0.6\n Q,1.5,3,1,0.5,0.8\n"},
      {plain_p, "\"Q\",1.5,3,1,0.2,0.6\nQ,1.5,3,1,0.5,0.8\n"},
      {plain_p, "#,1.5,3,1,0.2,0.6\nQ,1.5,3,1,0.5,0.8\n"},
      {plain_p, "P,1.5,3,1,0.9,0.9\nQ,1.5,3,1,0.5,0.8\nP,1.5,3,1,0.2,0.6\n"},
      // H written otherwise on a later row of P: the next profile's first row gives its own text.
      {"P,1.5,3,1,0.1,0.5\nP,1.50,3,1,0.4,0.7\n", "Q,1.50,3,1,0.2,0.6\nQ,1.6,3,1,0.5,0.8\n"},
      // H left blank on a later row of P: a first row needs it.
      {"P,1.5,3,1,0.1,0.5\nP,,3,1,0.4,0.7\n", "Q,,3,1,0.2,0.6\nQ,1.5,3,1,0.5,0.8\n"},
      // P failed.
      {"P,1.5,3,1,0.1,0.5\nP,1.5,3,1,x,0.7\n", "Q,1.5,3,1,0.2,0.6\nQ,1.5,3,1,0.5,0.8\n"},
      // Semicolons, with decimal commas from the start or first met in the next profile.
      {"P;1,5;3;1;0,1;0,5\nP;1,5;3;1;0,4;0,7\n", "Q;1,5;3;1;0,2;0,6\nQ;1,5;3;1;0,5;0,8\n", "profile;H;B;Z;Y;V\n"},
      {"P;2;3;1;1;1\nP;2;3;1;2;1\n", "Q;2;3;1;0,5;0,6\nQ;2;3;1;1;0,8\n", "profile;H;B;Z;Y;V\n"},
      // A decimal mark other than the file's on the next profile's first row.
      {"P;1,5;3;1;0,1;0,5\nP;1,5;3;1;0,4;0,7\n", "Q;1,5;3;1;0.2;0,6\nQ;1,5;3;1;0,5;0,8\n", "profile;H;B;Z;Y;V\n"},
      {"P;2;3;1;1;1\nP;2;3;1;2;1\n", "Q;2;3;1;0.5;0,6\nQ;2;3;1;1;0,8\n", "profile;H;B;Z;Y;V\n"},
  };
  scratch_folder folder;
  for (const next_case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + c.after);
    const std::string header = c.header;
    const std::string name = std::string("P") + header[7];  // the name and the separator
    std::string quoted = c.before;
    for (size_t at = 0; (at = quoted.find(name, at)) != std::string::npos; at += 4) {
      quoted.replace(at, 2, "\"" + name.substr(0, 1) + "\"" + name.substr(1));
    }
    const compute_run subject = run_files({folder.write("rows.csv", header + c.before + c.after)});
    const compute_run whole = run_files({folder.write("rows.csv", header + quoted + c.after)});
    EXPECT_EQ(subject.out, whole.out);
    EXPECT_EQ(subject.errors, whole.errors);
    EXPECT_EQ(subject.status, whole.status);
  }
}

// A row of the table is the same whatever rows come before it (numbers
// equal to the ones above them, or not): each profile of a file alone
// gives the row it gives among the others.
TEST(batch_command, a_row_is_written_alike_after_any_other) {
  const std::string profiles[] = {
      "A,1.2,3,1.5,0.1,0.5\nA,1.2,3,1.5,0.6,0.8\nA,1.2,3,1.5,1.2,0.9\n",
      "B,1.2,3,1.5,0.1,0.5\nB,1.2,3,1.5,0.6,0.8\nB,1.2,3,1.5,1.2,0.9\n",
      "C,1.2,3,1.5,0.1,0.25\nC,1.2,3,1.5,0.6,0.8\nC,1.2,3,1.5,1.2,0.9\n",
      "D,1.3,3,1.5,0.1,0.5\nD,1.3,3,1.5,0.6,0.8\nD,1.3,3,1.5,1.3,0.9\n",
      "E,1.2,3,1.5,0.1,0.5\n",
      "F,1.2,3,1.5,0.1,0.5\nF,1.2,3,1.5,0.6,0.8\nF,1.2,3,1.5,1.2,0.9\n",
  };
  scratch_folder folder;
  std::string all = "profile,H,B,Z,Y,V\n", rows;
  for (const std::string& profile : profiles) {
    all += profile;
    const compute_run alone = run_files({folder.write("alone.csv", "profile,H,B,Z,Y,V\n" + profile)});
    rows += alone.out.substr(csv_header.size());
  }
  EXPECT_EQ(run_files({folder.write("all.csv", all)}).out, csv_header + rows);
}

// Headers and files that cannot be read as profiles: what is wrong, where.
TEST(batch_command, refuses_headers_and_files_that_are_not_profiles) {
  struct refused_case {
    std::string input;
    const char* message;  // after "FILE"
  };
  const refused_case cases[] = {
      {"profile,H (kg),B,Z,Y,V\n", ":1: unknown unit \"kg\" for column H: expected m, cm, mm or ft (profile,H (kg),B,Z,Y,V)"},
      {"profile,H,B,Z,Y,V (m)\n", ":1: unknown unit \"m\" for column V: expected m/s, cm/s, mm/s or ft/s (profile,H,B,Z,Y,V (m))"},
      {"profile,H,B,Z,Y,D,V\n", ":1: columns Y and D both place the points: give one of them (profile,H,B,Z,Y,D,V)"},
      {"profile,H,profundidade,B,Z,Y,V\n", ":1: column H is named twice (profile,H,profundidade,B,Z,Y,V)"},
      {"profile,H,B,Z,V\n", ":1: missing column Y (or D, the depth below the surface) (profile,H,B,Z,V)"},
      {std::string("PK\x03\x04\x14\0\x06\0", 8), ": is a spreadsheet workbook, not text: save it as CSV and give that file"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00", ": is a spreadsheet workbook, not text: save it as CSV and give that file"},
      {std::string("profile,H,B,Z,Y,V\nP,1,2,1,0,1\0\0\0", 33), ": is not a text file (it holds NUL bytes)"},
  };
  scratch_folder folder;
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string path = folder.write("bad.csv", c.input);
    const compute_run run = run_files({path});
    EXPECT_EQ(run.errors, path + c.message + "\n");
    EXPECT_EQ(run.out, csv_header);
    EXPECT_EQ(run.status, 1);
  }
  const compute_run directory = run_files({folder.path()});
  EXPECT_EQ(directory.errors, "velocity_profile: " + folder.path() + ": is a directory\n");
  EXPECT_EQ(directory.status, 1);
}

// With several inputs each row names the file it comes from, first, in
// every format.
TEST(batch_command, several_inputs_give_a_file_column) {
  scratch_folder folder;
  const std::string first = folder.write("a.csv", "profile,H,B,Z,Y,V\nP,1,2,1,0,1\nP,1,2,1,1,1\n");
  const std::string second = folder.write("b.csv", "profile,H,B,Z,Y,V\nP,1,2,1,0,1\nP,1,2,1,1,1\n");
  const std::string row = "P,2,1,2,1,4,3,1,1,1,3,,,,1,3,1,1,1,\n";
  EXPECT_EQ(run_files({first, second}).out, "file," + csv_header + first + "," + row + second + "," + row);
  const std::string json = run_files({first, second}, output_format::json).out;
  EXPECT_NE(json.find("{\"file\": \"" + second + "\", \"profile\": \"P\""), std::string::npos) << json;
  const std::vector<std::string> text = lines_of(run_files({first, second}, output_format::text).out);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0].substr(0, first.size() + 6), "file" + std::string(first.size() - 4 + 2, ' ') + "prof");
  EXPECT_EQ(text[2].substr(0, second.size() + 3), second + "  P");
}

// The number reading the other front ends call: units and H - D exact,
// one rounding.
TEST(batch_command, reads_a_number_in_its_unit_and_a_height_from_a_depth) {
  struct unit_case {
    const char* text;
    const char* unit;
    float expected;
  };
  const unit_case cases[] = {
      {"35", "cm", 0.35f},     {"0.35", "", 0.35f},     {"0.35", "m", 0.35f},  {"350", "mm", 0.35f},
      {"1", "ft", 0.3048f},    {"2.5", "ft/s", 0.762f}, {"85", "cm/s", 0.85f}, {"+.5e1", "", 5.0f},
      // 0.1 + 0.2 cm, formed exactly: the single nearest 0.003.
      {"0.30000000000000000001", "cm", 0.003f},
  };
  for (const unit_case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.unit);
    float value = 0;
    std::string why;
    ASSERT_TRUE(read_measured_number(c.text, c.unit, value, why)) << why;
    EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(c.expected));
  }
  float value = 0;
  std::string why;
  EXPECT_FALSE(read_measured_number("1", "kg", value, why));
  EXPECT_EQ(why, "unknown unit \"kg\"");

  // 1.2 - 1.1 is 0.1 exactly, where singles would give 0.100000024.
  ASSERT_TRUE(height_from_depth("1.2", "1.1", "", value, why));
  EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(0.1f));
  EXPECT_NE(1.2f - 1.1f, 0.1f);
  ASSERT_TRUE(height_from_depth("120", "35", "cm", value, why));
  EXPECT_EQ(std::bit_cast<uint32_t>(value), std::bit_cast<uint32_t>(0.85f));
}

// A message's excerpt of the text found: control characters of every kind
// as '?', and cut short only where a character starts, so that standard
// error always gets UTF-8.
TEST(batch_command, shows_the_text_found_as_a_terminal_may_show_it) {
  const std::string ascii(59, 'a');
  const struct {
    std::string text, shown;
  } cases[] = {
      {ascii + "\u00e9b", ascii + "..."},             // é would be cut at byte 60
      {ascii + "b\u00e9", ascii + "b..."},            // the 60th byte ends a character
      {"P\x1b]0;PWNED\x07", "P?]0;PWNED?"},         // C0 controls
      {"P\u009b31m", "P?31m"},                        // a C1 control
      {"Se\u00e7\u00e3o 1", "Se\u00e7\u00e3o 1"},  // letters stay
  };
  for (const auto& c : cases) EXPECT_EQ(batch::shown_text(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace rt::testing
