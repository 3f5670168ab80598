// The whole program, run headless and typed key by key: each scenario
// runs in a child process, because the program ends its process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "harness.h"
#include "platform/platform.h"

namespace {

using namespace rt::harness;

const std::string title[] = {
    "PROGRAMA PARA O CALCULO DA VELOCIDADE MEDIA E DOS COEFICIENTES",
    "DE CORIOLIS E BOUSSINESQ EM UM PERFIL DE VELOCIDADE DE UM ESCOAMENTO",
    "EM UM CANAL TRAPEZOIDAL OU PARA UMA LARGURA DE FUNDO GRANDE PARA UM",
    "ESCOAMENTO BIDIMENSIONAL",
};
const std::string velocity_request = "ENTRE COM OS VALORES DAS VELOCIDADES V EM (m/s)";
const std::string height_request = "ENTRE COM OS VALORES CORRESPONDENTES DAS ALTURAS Y EM (m)";
const std::string closing_prompt = "Press any key to continue";

struct entry {
  std::string prompt;
  std::string value;
};

// The prompts of one run and the values typed at them, with the point
// numbers as the program prints them ("V( 1 )=? ").
std::vector<entry> profile_entries(const std::string& n, const std::string& h, const std::string& b,
                                   const std::string& z, const std::vector<std::string>& velocities,
                                   const std::vector<std::string>& heights) {
  std::vector<entry> entries = {{"N=? ", n}, {"H=? ", h}, {"B=? ", b}, {"Z=? ", z}};
  for (size_t i = 0; i < velocities.size(); ++i) {
    entries.push_back({"V( " + std::to_string(i + 1) + " )=? ", velocities[i]});
  }
  for (size_t i = 0; i < heights.size(); ++i) {
    entries.push_back({"Y( " + std::to_string(i + 1) + " )=? ", heights[i]});
  }
  return entries;
}

std::vector<std::string> repeated(const std::string& value, int count) {
  return std::vector<std::string>(static_cast<size_t>(count), value);
}

std::vector<std::string> counting_from_zero(int count) {
  std::vector<std::string> values;
  for (int i = 0; i < count; ++i) values.push_back(std::to_string(i));
  return values;
}

alert_text subscript_error(int line) {
  return {"Unhandled Error #9", "Line:" + std::to_string(line) + "\nSubscript out of range\nContinue?"};
}
const alert_text unformattable_result{"Unhandled Error #5", "Line:48\nIllegal function call\nContinue?"};

struct dialogue_case {
  const char* name;
  std::vector<entry> entries;
  std::string result_line;
  std::vector<alert_text> alerts;  // every box of the run, all answered Yes
};

const dialogue_case& current_case();

// Types the whole dialogue, reads the result line, then ends the program
// with a key at the closing prompt.
void run_dialogue() {
  const dialogue_case& run = current_case();
  start_program();
  for (const entry& e : run.entries) answer(e.prompt, e.value);
  int result_row = wait_for_row(run.result_line);
  expect(result_row >= 3 && screen_row(result_row - 2).rfind("     VEL MEDIA   ALFA    BETA ", 0) == 0 &&
             screen_row(result_row - 1).rfind("       (m/s) ", 0) == 0,
         "the heading stands above the result line");
  expect(wait_for_row(closing_prompt) == 25, "the closing prompt is on row 25");
  expect_alerts(run.alerts);
  type_keys(" ");
  finish(wait_for_exit());
}

const std::vector<dialogue_case>& dialogue_cases() {
  static const std::vector<dialogue_case> cases = {
      {"uniform_profile",
       profile_entries("2", "1", "2", "1", {"1", "1"}, {"0", "1"}),
       "        1.00     1.00    1.00",
       {}},
      {"trapezoidal_channel",
       profile_entries("5", "1.2", "3", "1.5", {".5", ".7", ".8", ".85", ".9"}, {".1", ".3", ".6", ".9", "1.2"}),
       "        0.75     1.17    1.07",
       {}},
      {"rectangular_channel",
       profile_entries("4", "2", "10", "0", {".4", ".6", ".7", ".75"}, {".2", ".8", "1.4", "2"}),
       "        0.56     1.35    1.15",
       {}},
      // Twelve points run past the 11 step contributions: the twelfth is
      // dropped and the sums are those of the first eleven points.
      {"twelve_points",
       profile_entries("12", "11", "2", "0", repeated("1", 12), counting_from_zero(12)),
       "        0.91     1.21    1.10",
       {subscript_error(35), subscript_error(36), subscript_error(37), subscript_error(38), subscript_error(39),
        subscript_error(40)}},
      // A single point integrates nothing: VM is 0 and ALFA cannot be shown.
      {"one_point", profile_entries("1", "1", "2", "1", {"1"}, {"0"}), "        0.00", {unformattable_result}},
      // N = 3.7 asks for three points but sums up to index 4, which is empty.
      {"fractional_count",
       profile_entries("3.7", "1", "2", "1", {"1", "1", "1"}, {"0", ".5", "1"}),
       "        0.00",
       {unformattable_result}},
      // A negative N asks for no point and indexes the sums below 0.
      {"negative_count",
       profile_entries("-1", "1", "2", "1", {}, {}),
       "        0.00",
       {subscript_error(42), subscript_error(43), subscript_error(44), unformattable_result}},
  };
  return cases;
}

class dialogue : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

const dialogue_case& current_case() { return dialogue_cases()[dialogue::GetParam()]; }

TEST_P(dialogue, gives_its_result_line_and_ends_at_a_key) {
  EXPECT_EXIT(run_dialogue(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(runs, dialogue, ::testing::Range<size_t>(0, dialogue_cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(dialogue_cases()[info.param].name);
                         });

class whole_program : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// No points: the two requests are followed at once by the heading, and the
// result line stops after the mean velocity.
void run_without_points() {
  start_program();
  for (const entry& e : profile_entries("0", "1", "2", "1", {}, {})) answer(e.prompt, e.value);
  wait_for_row(closing_prompt);
  const std::vector<std::string> expected_rows = {
      title[0], title[1], title[2], title[3], "", "",
      "ENTRE COM O NUMERO DE PONTOS DO PERFIL DE VELOCIDADE", "N=? 0",
      "ENTRE COM A ALTURA DE AGUA NO CANAL H EM (m)", "H=? 1",
      "ENTRE COM O VALOR DA LARGURA DE FUNDO DO CANAL B EM (m)", "B=? 2",
      "ENTRE COM O VALOR DA INCLINACAO DO TALUDE Z (HORIZONTAL), 1V:ZH", "Z=? 1",
      velocity_request, height_request, "", "", "",
      "     VEL MEDIA   ALFA    BETA", "       (m/s)", "        0.00", "", "", closing_prompt,
  };
  for (size_t i = 0; i < expected_rows.size(); ++i) {
    std::string wanted = expected_rows[i] + std::string(80 - expected_rows[i].size(), ' ');
    expect(screen_row(static_cast<int>(i) + 1) == wanted, "row " + std::to_string(i + 1) + " reads \"" + expected_rows[i] + "\"");
  }
  expect_alerts({unformattable_result});
  type_keys("x");
  finish(wait_for_exit());
}

TEST_F(whole_program, zero_points_skip_both_loops) {
  EXPECT_EXIT(run_without_points(), ::testing::ExitedWithCode(0), "");
}

// Velocities typed as 3.4028236E38 are taken whole and round up to
// infinity: the mean velocity is infinite, so not even it can be shown and
// the result line under the heading stays empty.
void run_infinite_velocities() {
  start_program();
  for (const entry& e : profile_entries("2", "1", "2", "1", repeated("3.4028236E38", 2), {"0", "1"})) {
    answer(e.prompt, e.value);
  }
  wait_for_row(closing_prompt);
  wait_for_row("V( 2 )=? 3.4028236E38", 0);  // the velocity stands as typed
  const int heading = wait_for_row("     VEL MEDIA   ALFA    BETA", 0);
  expect(heading != 0 && screen_row(heading + 1).rfind("       (m/s) ", 0) == 0 &&
             screen_row(heading + 2) == std::string(80, ' '),
         "an empty result line under the heading");
  expect_alerts({unformattable_result});
  type_keys("x");
  finish(wait_for_exit());
}

TEST_F(whole_program, velocities_beyond_the_largest_single_end_in_the_error_of_line_48) {
  EXPECT_EXIT(run_infinite_velocities(), ::testing::ExitedWithCode(0), "");
}

// Point 21 lies beyond the arrays: its prompt and "? " are shown, then the
// error dialog for line 20 comes at once; No ends the program.
void run_twenty_one_points() {
  start_program({rt::alert_answer_no});
  std::vector<entry> entries = profile_entries("21", "1", "1", "0", repeated("1", 20), {});
  for (const entry& e : entries) answer(e.prompt, e.value);
  int code = wait_for_exit();
  expect_alerts({subscript_error(20)});
  expect(wait_for_row("V( 21 )=?", 0) != 0, "the prompt of point 21 stands without a value");
  expect(screen_row(25).find(closing_prompt) == std::string::npos, "no closing prompt after No");
  finish(code);
}

TEST_F(whole_program, point_twenty_one_is_out_of_range_and_no_ends_it) {
  EXPECT_EXIT(run_twenty_one_points(), ::testing::ExitedWithCode(0), "");
}

// The window's close request during a line entry ends the process at once,
// without the closing prompt.
void run_closed_during_entry() {
  start_program();
  answer("N=? ", "5");
  wait_for_prompt("H=? ");
  rt::request_close(1);
  int code = wait_for_exit();
  expect(screen_row(25).find(closing_prompt) == std::string::npos, "no closing prompt after a close request");
  expect_alerts({});
  finish(code);
}

TEST_F(whole_program, close_request_during_entry_ends_with_code_zero) {
  EXPECT_EXIT(run_closed_during_entry(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
