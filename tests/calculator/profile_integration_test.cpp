// The integration over arrays of any length gives the dialogue's numbers:
// each profile is typed key by key into the whole program (in a child
// process), and the result line on its screen must read as the function's
// numbers formatted through the same template, with the stored variables
// equal bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calculator/calculator.h"
#include "calculator/program_data.h"
#include "core/core.h"
#include "harness.h"
#include "kernel/kernel.h"
#include "platform/platform.h"
#include "text/text.h"

namespace rt {
namespace {

using namespace harness;

struct typed_profile {
  const char* name;
  std::string depth, bottom_width, slope;
  std::vector<std::string> velocities, heights;
};

const std::vector<typed_profile>& profiles() {
  static const std::vector<typed_profile> cases = {
      {"uniform", "1", "2", "1", {"1", "1"}, {"0", "1"}},
      {"trapezoid", "1.2", "3", "1.5", {".5", ".7", ".8", ".85", ".9"}, {".1", ".3", ".6", ".9", "1.2"}},
      {"rectangle", "2", "10", "0", {".4", ".6", ".7", ".75"}, {".2", ".8", "1.4", "2"}},
      {"top_down", "1.2", "3", "1.5", {".9", ".85", ".8", ".7", ".5"}, {"1.2", ".9", ".6", ".3", ".1"}},
      {"eleven_points", "3.05", "1.5", ".75",
       {".12", ".31", ".44", ".52", ".58", ".63", ".67", ".7", ".72", ".735", ".74"},
       {".05", ".1", ".2", ".35", ".55", ".8", "1.1", "1.5", "2", "2.5", "3"}},
      // The results that cannot be shown: the line stops before them and
      // the error dialog reports line 48.
      {"one_point", "1", "2", "1", {"1"}, {"0"}},
      {"zero_depth", "0", "2", "1", {"1", "1"}, {"0", "1"}},
      {"velocities_all_zero", "1", "2", "1", {"0", "0", "0"}, {"0", ".5", "1"}},
  };
  return cases;
}

float single(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

profile_result integrate(const typed_profile& p) {
  std::vector<float> velocities, heights;
  for (const std::string& v : p.velocities) velocities.push_back(single(v));
  for (const std::string& y : p.heights) heights.push_back(single(y));
  set_extended_precision();
  return integrate_profile(velocities, heights, single(p.depth), single(p.bottom_width), single(p.slope));
}

// VM, ALFA and BETA through the dialogue's result-line template, as its
// statement formats them: each while no error is pending. True in failed
// when a value could not be formatted.
std::string result_line(const profile_result& r, bool& failed) {
  reset_core();
  rt_string* format = string_from_text("       ##.##     #.##    #.##  ");
  rt_string* out = string_new(0, false);
  int32_t position = 0;
  for (float value : {r.VM, r.ALFA, r.BETA}) {
    if (error_pending()) break;
    position = print_formatted_single(format, value, position, out);
  }
  failed = error_pending();
  std::string line(string_chars(out), out->length);
  reset_core();
  return line;
}

void type_profile(const typed_profile& p, const profile_result& expected, const std::string& line, bool failed) {
  start_program();
  answer("N=? ", std::to_string(p.velocities.size()));
  answer("H=? ", p.depth);
  answer("B=? ", p.bottom_width);
  answer("Z=? ", p.slope);
  for (size_t i = 0; i < p.velocities.size(); ++i) answer("V( " + std::to_string(i + 1) + " )=? ", p.velocities[i]);
  for (size_t i = 0; i < p.heights.size(); ++i) answer("Y( " + std::to_string(i + 1) + " )=? ", p.heights[i]);
  wait_for_row("Press any key to continue");
  expect(wait_for_row(line) != 0, "the result line reads \"" + line + "\"");
  if (failed) {
    expect_alerts({{"Unhandled Error #5", "Line:48\nIllegal function call\nContinue?"}});
  } else {
    expect_alerts({});
  }
  const calculator_variables& stored = *calculator().variables;
  const std::pair<float, float> pairs[] = {{stored.T, expected.T},   {stored.A, expected.A},
                                           {stored.VM, expected.VM}, {stored.ALFA, expected.ALFA},
                                           {stored.BETA, expected.BETA}};
  for (const auto& [dialogue, function] : pairs) {
    expect(std::bit_cast<uint32_t>(dialogue) == std::bit_cast<uint32_t>(function),
           "a stored result differs from the function's: " + std::to_string(dialogue) + " and " +
               std::to_string(function));
  }
  type_keys(" ");
  finish(wait_for_exit());
}

class profile_integration : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(profile_integration, gives_the_numbers_of_the_typed_dialogue) {
  const typed_profile& p = profiles()[GetParam()];
  const profile_result expected = integrate(p);
  bool failed = false;
  const std::string line = result_line(expected, failed);
  EXPECT_EXIT(type_profile(p, expected, line, failed), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(worked_examples, profile_integration, ::testing::Range<size_t>(0, profiles().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(profiles()[info.param].name);
                         });

}  // namespace
}  // namespace rt
