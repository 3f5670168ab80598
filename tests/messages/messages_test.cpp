// The messages' texts before any catalog is open: the English message,
// with its values put in.
#include <gtest/gtest.h>

#include <string>

#include "messages/messages.h"

namespace {

// The rows show how values are put in. Plain %s takes the values in order, and %2$s picks a value
// by position. %% becomes one percent sign. A %s past the last value, and any other conversion
// such as %d, stays as written.
TEST(messages, values_go_into_the_english_message) {
  struct case_ {
    const char* message;
    std::initializer_list<std::string_view> values;
    const char* expected;
  };
  const case_ cases[] = {
      {"cannot open (%s)", {"No such file"}, "cannot open (No such file)"},
      {"%s fields where the header has %s", {"3", "6"}, "3 fields where the header has 6"},
      {"%2$s before %1$s", {"first", "second"}, "second before first"},
      {"100%% of %s", {"Q"}, "100% of Q"},
      {"a lone %s and a stray %d", {"value"}, "a lone value and a stray %d"},
      {"more places %s %s", {"one"}, "more places one %s"},
  };
  for (const case_& c : cases) EXPECT_EQ(rt::translate_with(c.message, c.values), c.expected) << c.message;
}

// With no catalog open, translate returns its text unchanged, an empty one included. The decimal
// separator stays '.', so with_decimal_separator leaves the text as it is.
TEST(messages, no_catalog_keeps_the_english_and_the_point) {
  EXPECT_STREQ(rt::translate("not open"), "not open");
  EXPECT_STREQ(rt::translate(""), "");
  EXPECT_EQ(rt::decimal_separator(), '.');
  EXPECT_EQ(rt::with_decimal_separator("0.7247"), "0.7247");
}

}  // namespace
