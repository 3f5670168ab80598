// Plot file names made from profile names: safe, unique whatever the case,
// numbered from 2 in the order the profiles come.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "drawing/drawing.h"

namespace {

TEST(plot_names, a_name_that_comes_again_is_numbered_past_every_name_taken) {
  const std::pair<const char*, const char*> cases[] = {
      {"A", "A"},          {"A", "A-2"},        {"a", "a-3"},  // case aside, a-2 is A-2's
      {"B", "B"},          {"A-2", "A-2-2"},    {"A", "A-4"},  // a-3 holds 3
      {"", "profile"},     {"", "profile-2"},   {".hidden", "_hidden"},
      {"a/b:c*", "a_b_c_"}, {"A", "A-5"},       {"B", "B-2"},
  };
  rt::batch::plot_names names;
  for (const auto& [id, expected] : cases) EXPECT_EQ(names.name_for(id), expected) << id;
}

TEST(plot_names, a_long_name_is_cut_on_a_character_and_then_numbered) {
  rt::batch::plot_names names;
  const std::string long_name = std::string(99, 'x') + "\xC3\xA7" + "tail";
  EXPECT_EQ(names.name_for(long_name), std::string(99, 'x'));
  EXPECT_EQ(names.name_for(long_name), std::string(99, 'x') + "-2");
}

}  // namespace
