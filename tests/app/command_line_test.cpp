// The command line: which mode each command line chooses, with what options,
// and what it prints and returns when it chooses none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"

namespace rt {
namespace {

// Puts a fixed program name in front so that arguments[0] lands in argv[1], the first real
// argument. The c_str pointers point into the by-value vector, which lives until
// parse_command_line returns.
command_line parse(std::vector<std::string> arguments) {
  std::vector<const char*> argv = {"velocity_profile"};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

struct mode_case {
  std::vector<std::string> arguments;
  run_mode mode;
};

// Every mode other than finished must leave both output and error empty. For example, no arguments
// give window, and a file after compute still gives compute.
TEST(command_line, chooses_the_mode) {
  const mode_case cases[] = {
      {{}, run_mode::window},
      {{"-t"}, run_mode::terminal},
      {{"--terminal"}, run_mode::terminal},
      {{"compute"}, run_mode::compute},
      {{"compute", "a.csv"}, run_mode::compute},
  };
  for (const auto& c : cases) {
    command_line command = parse(c.arguments);
    // The printed argument list names the case that failed, since the loop shares one test.
    EXPECT_EQ(command.mode, c.mode) << testing::PrintToString(c.arguments);
    EXPECT_EQ(command.output, "");
    EXPECT_EQ(command.error, "");
  }
}

// Option values may follow as the next argument ("--format json") or be joined with "=". "-" stays
// a file name.
TEST(command_line, fills_the_options_of_compute) {
  command_line command = parse({"compute", "--format", "json", "--plot", "plots", "--report=r.pdf", "a.csv", "-", "b.csv"});
  ASSERT_EQ(command.mode, run_mode::compute);
  EXPECT_EQ(command.compute.format, output_format::json);
  EXPECT_EQ(command.compute.plot_directory, "plots");
  EXPECT_EQ(command.compute.report_path, "r.pdf");
  EXPECT_EQ(command.compute.files, (std::vector<std::string>{"a.csv", "-", "b.csv"}));

  // Without options, compute keeps the automatic format, empty paths and no files.
  command_line plain = parse({"compute"});
  EXPECT_EQ(plain.compute.format, output_format::automatic);
  EXPECT_EQ(plain.compute.plot_directory, "");
  EXPECT_EQ(plain.compute.report_path, "");
  EXPECT_TRUE(plain.compute.files.empty());

  EXPECT_EQ(parse({"compute", "--format=text"}).compute.format, output_format::text);
  EXPECT_EQ(parse({"compute", "--format=csv"}).compute.format, output_format::csv);
  // "--" ends the options, so "-a.csv" is taken as a file and not as an option.
  EXPECT_EQ(parse({"compute", "--", "-a.csv"}).compute.files, std::vector<std::string>{"-a.csv"});
  // Options may come between files; the files keep their order once the options are taken out.
  EXPECT_EQ(parse({"compute", "b.csv", "--format", "csv", "a.csv"}).compute.files,
            (std::vector<std::string>{"b.csv", "a.csv"}));
}

struct finished_case {
  std::vector<std::string> arguments;
  exit_status status;
  const char* output_start;  // what standard output begins with
  const char* error;         // the fault after "velocity_profile: " on standard error; "" for none
};

// Help, version and every rejected command line all end in the finished mode, with only the status
// and the two texts telling them apart.
TEST(command_line, help_version_and_wrong_command_lines) {
  // The version output is version_text() followed by one newline.
  const std::string version = std::string(version_text()) + "\n";
  const finished_case cases[] = {
      {{"--help"}, exit_status::success, "Usage: velocity_profile [--terminal]\n", ""},
      {{"-h"}, exit_status::success, "Usage: velocity_profile [--terminal]\n", ""},
      {{"compute", "--help"}, exit_status::success, "Usage: velocity_profile compute [OPTION]... [FILE]...\n", ""},
      {{"compute", "a.csv", "-h"}, exit_status::success, "Usage: velocity_profile compute", ""},
      {{"--version"}, exit_status::success, version.c_str(), ""},
      {{"-V"}, exit_status::success, version.c_str(), ""},
      {{"--help=foo"}, exit_status::wrong_command, "", "option '--help' doesn't allow an argument"},
      {{"--bogus"}, exit_status::wrong_command, "", "unrecognized option '--bogus'"},
      {{"-x"}, exit_status::wrong_command, "", "invalid option -- 'x'"},
      {{"file.csv"}, exit_status::wrong_command, "", "extra operand 'file.csv'"},
      {{"b.csv", "a.csv"}, exit_status::wrong_command, "", "extra operands 'b.csv' 'a.csv'"},
      {{"--terminal=no"}, exit_status::wrong_command, "", "option '--terminal' doesn't allow an argument"},
      {{"-t", "compute"}, exit_status::wrong_command, "", "option '--terminal' does not go with compute"},
      {{"compute", "-t"}, exit_status::wrong_command, "", "invalid option -- 't'"},
      {{"compute", "--help=foo"}, exit_status::wrong_command, "", "option '--help' doesn't allow an argument"},
      {{"compute", "--format", "xml"}, exit_status::wrong_command, "",
       "invalid argument 'xml' for '--format' (text, csv or json)"},
      {{"compute", "--format=csv", "--format=json"}, exit_status::wrong_command, "",
       "option '--format' is given more than once"},
      {{"compute", "--plot"}, exit_status::wrong_command, "", "option '--plot' requires an argument"},
      // An empty value never takes the next argument, an input, as its own.
      {{"compute", "--format="}, exit_status::wrong_command, "", "option '--format' requires a non-empty argument"},
      {{"compute", "--report=", "g.csv"}, exit_status::wrong_command, "",
       "option '--report' requires a non-empty argument"},
      {{"compute", "--plot=", "g.csv"}, exit_status::wrong_command, "", "option '--plot' requires a non-empty argument"},
      {{"compute", "--report", "", "g.csv"}, exit_status::wrong_command, "",
       "option '--report' requires a non-empty argument"},
  };
  for (const auto& c : cases) {
    command_line command = parse(c.arguments);
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(command.mode, run_mode::finished);
    EXPECT_EQ(command.status, c.status);
    // rfind(prefix, 0) == 0 checks that output begins with output_start. For the error cases
    // output_start is "", which is found at 0 in any string, so the output is not checked there.
    EXPECT_EQ(command.output.rfind(c.output_start, 0), 0u) << command.output;
    // The expected standard error is exact: the program prefix, the fault, and the hint line. A
    // case with "" requires standard error to be empty.
    const std::string error = *c.error == '\0' ? std::string()
                                                : "velocity_profile: " + std::string(c.error) +
                                                      "\nTry 'velocity_profile --help' for more information.\n";
    EXPECT_EQ(command.error, error);
  }
}

// Looks for each mode and option by substring in the program's help, so the order and wording
// around them are free.
TEST(command_line, help_texts_name_every_mode_and_option) {
  const std::string program = parse({"--help"}).output;
  for (const char* item : {"--terminal", "compute [FILE]", "--format=FORMAT", "--plot=DIR", "--report=FILE", "--help",
                           "--version", "man velocity_profile"}) {
    EXPECT_NE(program.find(item), std::string::npos) << item;
  }
  const std::string compute = parse({"compute", "--help"}).output;
  // The compute help must contain the whole compute_input_help() text.
  EXPECT_NE(compute.find(compute_input_help()), std::string::npos);
  // Fits a terminal of 80 columns.
  std::size_t start = 0;
  // Walks the help text from each '\n' to the next, one line per pass.
  while (start < program.size()) {
    std::size_t end = program.find('\n', start);
    // At most 79 characters leaves the 80th column free on each line.
    EXPECT_LE(end - start, 79u) << program.substr(start, end - start);
    start = end + 1;
  }
}

// The display name is quoted inside the message; a null name gives empty quotes.
TEST(command_line, no_display_message_names_the_display) {
  EXPECT_EQ(no_display_message(":9"),
            "velocity_profile: cannot open the X display \":9\"; use --terminal to run in this terminal\n");
  EXPECT_EQ(no_display_message(nullptr),
            "velocity_profile: cannot open the X display \"\"; use --terminal to run in this terminal\n");
}

}  // namespace
}  // namespace rt
