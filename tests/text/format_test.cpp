// The format-template engine: numeric and string fields, literal text,
// rounding, overflow, reuse of the template, errors, and the formatted
// print statement on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/core.h"
#include "page_fixture.h"
#include "text/text.h"

namespace rt {
namespace {

// What one call left behind: the text appended, the returned position and
// the pending error.
struct formatted {
  std::string text;
  int32_t next = 0;
  uint32_t error = 0;
  bool operator==(const formatted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const formatted& f) {
  return out << "{\"" << f.text << "\", next " << f.next << ", error " << f.error << "}";
}

class format_test : public ::testing::Test {
 protected:
  testing::fresh_runtime runtime_;

  // A template as a plain string (not temporary), as a statement makes it.
  static rt_string* make_template(const std::string& text) {
    rt_string* s = string_new(static_cast<uint32_t>(text.size()), false);
    if (!text.empty()) std::memcpy(s->bytes, text.data(), text.size());
    return s;
  }

  // Runs one entry on a fresh output string and clears the error it raised.
  template <typename entry>
  static formatted run(const std::string& format, int32_t position, entry&& call) {
    rt_string* tmpl = make_template(format);
    rt_string* out = string_new(0, false);
    formatted result;
    result.next = call(tmpl, position, out);
    result.text.assign(string_chars(out), out->length);
    result.error = pending_error();
    set_pending_error(0);
    string_free(out);
    string_free(tmpl);
    return result;
  }

  static formatted single(const std::string& format, float x, int32_t position = 0) {
    return run(format, position,
               [&](rt_string* t, int32_t p, rt_string* out) { return print_formatted_single(t, x, p, out); });
  }
  static formatted double_(const std::string& format, double x, int32_t position = 0) {
    return run(format, position,
               [&](rt_string* t, int32_t p, rt_string* out) { return print_formatted_double(t, x, p, out); });
  }
  static formatted extended(const std::string& format, long double x, int32_t position = 0) {
    return run(format, position,
               [&](rt_string* t, int32_t p, rt_string* out) { return print_formatted_extended(t, x, p, out); });
  }
  static formatted string_value(const std::string& format, const char* value, int32_t position = 0) {
    return run(format, position, [&](rt_string* t, int32_t p, rt_string* out) {
      return format_using(t, p, out, string_from_text(value));
    });
  }
};

struct single_case {
  const char* format;
  float value;
  formatted expected;
};

// Templates that are one field (or a field among literal text) with one
// single value.
TEST_F(format_test, single_values_in_numeric_fields) {
  const single_case cases[] = {
      // plain fields; the sign takes an integer position
      {"##.##", 1.234f, {" 1.23", 0, 0}},
      {"#.##", 1.05f, {"1.05", 0, 0}},  // 1.0499999523...: the 9 rounds the 4 up
      {"#.##", 1.1f, {"1.10", 0, 0}},
      {"##.##", 0.5f, {" 0.50", 0, 0}},
      {"#.##", 0.5f, {"0.50", 0, 0}},
      {"##.##", -1.5f, {"-1.50", 0, 0}},
      {"#.##", -0.5f, {"-.50", 0, 0}},
      {"#.##", 1.005f, {"1.00", 0, 0}},  // lies just below the half
      {"#.##", 0.005f, {"0.00", 0, 0}},
      {"#.##", 2.345f, {"2.35", 0, 0}},
      {".##", 0.995f, {"%1.00", 0, 0}},  // 0.99500000476...: rounds up and over
      {".##", 0.125f, {".13", 0, 0}},  // exact half: away from zero
      {".##", -0.125f, {"%-.13", 0, 0}},
      {"#", 2.5f, {"3", 0, 0}},
      {"#", -0.5f, {"%-1", 0, 0}},
      // zero
      {"##.##", 0.0f, {" 0.00", 0, 0}},
      {".##", 0.0f, {".00", 0, 0}},
      {"##", 0.0f, {" 0", 0, 0}},
      // overflow: widened and marked with %
      {"##.##", 123.456f, {"%123.46", 0, 0}},
      {"##.##", 99.999f, {"%100.00", 0, 0}},
      {"#.##", 9.996f, {"%10.00", 0, 0}},
      {"###", 999.6f, {"%1000", 0, 0}},
      {"#.##", -1.5f, {"%-1.50", 0, 0}},
      // commas, fill and dollar
      {"##,##.##", 1234.5f, {"1,234.50", 0, 0}},
      {"##,##.##", 12.0f, {"   12.00", 0, 0}},
      {"##,##.##", 1234567.0f, {"%1,234,567.00", 0, 0}},
      {"**#.##", 1.5f, {"**1.50", 0, 0}},
      {"**", 5.0f, {"*5", 0, 0}},
      {"$$#.##", 1.5f, {" $1.50", 0, 0}},
      {"$$#.##", -1.5f, {"-$1.50", 0, 0}},
      {"$$", 5.0f, {"$5", 0, 0}},
      {"**$#.##", 1.5f, {"**$1.50", 0, 0}},
      // signs
      {"+#.##", 1.5f, {"+1.50", 0, 0}},
      {"+#.##", -1.5f, {"-1.50", 0, 0}},
      {"#.##-", -1.5f, {"1.50-", 0, 0}},
      {"#.##-", 1.5f, {"1.50 ", 0, 0}},
      {"##.##+", 3.25f, {" 3.25+", 0, 0}},
      {"#.##+", -1.5f, {"1.50-", 0, 0}},
      // exponent fields
      {"##.##^^^^", 123.456f, {" 1.23E+02", 0, 0}},
      {"##.##^^^^", -1.5f, {"-1.50E+00", 0, 0}},
      {"#.##^^^^", 1.5f, {"0.15E+01", 0, 0}},
      {".##^^^^", -0.5f, {"-.5E+00", 0, 0}},
      {"##^^^^^", 0.00001f, {" 1E-005", 0, 0}},
      {"##.##^^^^", 0.0f, {" 0.00E+00", 0, 0}},
      {"#^^^^", 5.0f, {"5E+00", 0, 0}},
      {"#^^^^", -5.0f, {"%-5E+00", 0, 0}},
      {"+#.#^^^^", 9.96f, {"+1.0E+01", 0, 0}},  // the rounding carries into the exponent
      {"#.##^^^^-", -25.0f, {"2.50E+01-", 0, 0}},
      // literal text around fields; underscores escape
      {"X#Y", 5.0f, {"X5Y", 0, 0}},
      {"_##", 5.0f, {"#5", 0, 0}},
      {"#ab_", 5.0f, {"5ab_", 0, 0}},
      {"$#", 5.0f, {"$5", 0, 0}},
      {"*#", 5.0f, {"*5", 0, 0}},
      {". #", 5.0f, {". 5", 0, 0}},
      {"+ #", 5.0f, {"+ 5", 0, 0}},
      {"^^^^#", 5.0f, {"^^^^5", 0, 0}},
      {"\\ #", 5.0f, {"\\ 5", 0, 0}},  // a backslash left open is literal
      {"#.#^^^", 5.0f, {"5.0^^^", 0, 0}},
      // the literal text up to the next field, whose position is returned
      {"V=#.# W=#.#", 2.0f, {"V=2.0 W=", 8, 0}},
      {"#-#", 7.0f, {"7 ", 2, 0}},  // the minus ends the first field
  };
  for (const auto& c : cases) {
    EXPECT_EQ(single(c.format, c.value), c.expected) << "template " << c.format << ", value " << c.value;
  }
}

TEST_F(format_test, calculator_result_line) {
  const std::string line = "       ##.##     #.##    #.##  ";
  rt_string* tmpl = make_template(line);
  rt_string* out = string_new(0, false);
  EXPECT_EQ(print_formatted_single(tmpl, 1.234f, 0, out), 17);
  EXPECT_EQ(print_formatted_single(tmpl, 1.05f, 17, out), 25);
  EXPECT_EQ(print_formatted_single(tmpl, 1.1f, 25, out), 0);
  EXPECT_EQ(std::string(string_chars(out), out->length), "        1.23     1.05    1.10  ");
  EXPECT_FALSE(error_pending());
}

TEST_F(format_test, template_used_again_for_further_values) {
  rt_string* tmpl = make_template("<#> ");
  rt_string* out = string_new(0, false);
  int32_t position = 0;
  for (float value : {1.0f, 2.0f, 3.0f}) position = print_formatted_single(tmpl, value, position, out);
  EXPECT_EQ(std::string(string_chars(out), out->length), "<1> <2> <3> ");
  EXPECT_EQ(position, 0);

  // A template with two fields and three values: the third starts over,
  // literal text before the first field included.
  tmpl = make_template("a=# b=#;");
  out = string_new(0, false);
  position = 0;
  std::vector<int32_t> positions;
  for (float value : {1.0f, 2.0f, 3.0f}) {
    position = print_formatted_single(tmpl, value, position, out);
    positions.push_back(position);
  }
  EXPECT_EQ(std::string(string_chars(out), out->length), "a=1 b=2;a=3 b=");
  EXPECT_EQ(positions, (std::vector<int32_t>{6, 0, 6}));
}

TEST_F(format_test, double_and_extended_entries) {
  // exponent letters: D for doubles, F for extended values, E again afterwards
  EXPECT_EQ(double_("##.##^^^^", 123.456), (formatted{" 1.23D+02", 0, 0}));
  EXPECT_EQ(extended("##.##^^^^", 123.456L), (formatted{" 1.23F+02", 0, 0}));
  EXPECT_EQ(single("##.##^^^^", 123.456f), (formatted{" 1.23E+02", 0, 0}));
  // rounding works on the exact binary value
  EXPECT_EQ(double_("#.##", 1.005), (formatted{"1.00", 0, 0}));  // 1.00499999999999989...
  EXPECT_EQ(double_("#.##", 1.125), (formatted{"1.13", 0, 0}));
  EXPECT_EQ(double_("#.####################", 0.1), (formatted{"0.10000000000000000555", 0, 0}));
  EXPECT_EQ(double_("#.#^^^^", 1e-200), (formatted{"%0.1D-199", 0, 0}));
  EXPECT_EQ(double_("##,###,###,###,###,###,###", 1e20),
            (formatted{"%100,000,000,000,000,000,000", 0, 0}));
  // extended values keep their own digits
  EXPECT_EQ(extended("#.####################", 0.1L), (formatted{"0.10000000000000000000", 0, 0}));
  EXPECT_EQ(extended(".##", 0.5L), (formatted{".50", 0, 0}));
  EXPECT_EQ(extended(".##", -0.125L), (formatted{"%-.13", 0, 0}));
  EXPECT_EQ(extended("##.##", 0.0L), (formatted{" 0.00", 0, 0}));
  EXPECT_EQ(extended(".##", 0.0L), (formatted{".00", 0, 0}));
  EXPECT_EQ(extended("#.##^^^^", 0.05L), (formatted{"0.50F-01", 0, 0}));
  EXPECT_EQ(extended("##", 1e25L), (formatted{"%10000000000000000000000000", 0, 0}));
  const formatted huge = extended("#", std::ldexp(1.0L, 2000));
  EXPECT_EQ(huge.error, 0u);
  EXPECT_EQ(huge.text.size(), 604u);  // % and 603 digits
  EXPECT_EQ(huge.text.substr(0, 11), "%1148130695");
}

TEST_F(format_test, integer_entries) {
  auto int64 = [](const std::string& format, int64_t n) {
    return run(format, 0, [&](rt_string* t, int32_t p, rt_string* out) { return print_formatted_int64(t, n, p, out); });
  };
  auto uint64 = [](const std::string& format, uint64_t n) {
    return run(format, 0, [&](rt_string* t, int32_t p, rt_string* out) { return print_formatted_uint64(t, n, p, out); });
  };
  EXPECT_EQ(int64("###", 42), (formatted{" 42", 0, 0}));
  EXPECT_EQ(int64("###", -42), (formatted{"-42", 0, 0}));
  EXPECT_EQ(int64("#.#", 0), (formatted{"0.0", 0, 0}));
  EXPECT_EQ(int64("#,###", 1234), (formatted{"1,234", 0, 0}));
  EXPECT_EQ(int64("#", std::numeric_limits<int64_t>::min()), (formatted{"%-9223372036854775808", 0, 0}));
  EXPECT_EQ(int64("##.##^^^^", -12345), (formatted{"-1.23E+04", 0, 0}));
  EXPECT_EQ(uint64("#", std::numeric_limits<uint64_t>::max()), (formatted{"%18446744073709551615", 0, 0}));
  EXPECT_EQ(uint64("+###", 7), (formatted{"+  7", 0, 0}));
}

TEST_F(format_test, string_fields) {
  const struct {
    const char* format;
    const char* value;
    formatted expected;
  } cases[] = {
      {"[&]", "hello", {"[hello]", 0, 0}},
      {"[&]", "", {"[]", 0, 0}},
      {"[!]", "hello", {"[h]", 0, 0}},
      {"[!]", "", {"[ ]", 0, 0}},
      {"[\\  \\]", "hello", {"[hell]", 0, 0}},
      {"[\\  \\]", "hi", {"[hi  ]", 0, 0}},
      {"[\\\\]", "hello", {"[he]", 0, 0}},
      {"& and &", "x", {"x and ", 6, 0}},
      {"_&&", "x", {"&x", 0, 0}},
      {"#.# &", "x", {"", 0, 13}},          // a string meets a numeric field
      {"a \\ &", "x", {"a \\ x", 0, 0}},     // the open backslash is literal
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_value(c.format, c.value), c.expected) << "template " << c.format;
  }
  // a number meeting a string field; the literal text before it stays
  EXPECT_EQ(single("Name: & #", 1.0f), (formatted{"Name: ", 0, 13}));
  // a string after a number, in the next field
  EXPECT_EQ(string_value("# is &.", "odd", 5), (formatted{"odd.", 0, 0}));
}

TEST_F(format_test, errors) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float not_a_number = std::numeric_limits<float>::quiet_NaN();
  // a template without any field: its literal text is appended
  EXPECT_EQ(single("A", 5.0f), (formatted{"A", 0, 5}));
  EXPECT_EQ(single("no field _#", 5.0f), (formatted{"no field #", 0, 5}));
  EXPECT_EQ(string_value("A", "x"), (formatted{"A", 0, 5}));
  EXPECT_EQ(single("", 5.0f), (formatted{"", 0, 5}));
  // values that are not finite numbers: nothing appended
  EXPECT_EQ(single("x#.##", infinity), (formatted{"", 0, 5}));
  EXPECT_EQ(single("x#.##", -infinity), (formatted{"", 0, 5}));
  EXPECT_EQ(double_("x#.##", static_cast<double>(not_a_number)), (formatted{"", 0, 5}));
  EXPECT_EQ(extended("x#.##", std::numeric_limits<long double>::infinity()), (formatted{"", 0, 5}));
  // more integer digits than the digit string holds
  EXPECT_EQ(extended("#", 1e800L), (formatted{"", 0, 5}));
  // a position outside the template starts at its beginning
  EXPECT_EQ(single("x#", 5.0f, 99), (formatted{"x5", 0, 0}));
  EXPECT_EQ(single("x#", 5.0f, -1), (formatted{"x5", 0, 0}));
}

TEST_F(format_test, pending_error_makes_every_entry_do_nothing) {
  rt_string* tmpl = make_template("x#.##");
  rt_string* out = string_new(0, false);
  raise_error(9);
  EXPECT_EQ(print_formatted_single(tmpl, 1.0f, 0, out), 0);
  EXPECT_EQ(print_formatted_double(tmpl, 1.0, 0, out), 0);
  EXPECT_EQ(print_formatted_extended(tmpl, 1.0L, 0, out), 0);
  EXPECT_EQ(print_formatted_int64(tmpl, 1, 0, out), 0);
  EXPECT_EQ(print_formatted_uint64(tmpl, 1, 0, out), 0);
  EXPECT_EQ(format_using(tmpl, 0, out, string_from_text("s")), 0);
  EXPECT_EQ(out->length, 0u);
  EXPECT_EQ(pending_error(), 9u);
}

// The formatted print statement on the screen.
class formatted_line_test : public testing::page_test {
 protected:
  static format_value single(float x) {
    format_value v;
    v.type = format_value::kind::single;
    v.real = x;
    return v;
  }
};

TEST_F(formatted_line_test, prints_the_line_with_a_new_line) {
  print_formatted_line("       ##.##     #.##    #.##  ", {single(1.234f), single(1.05f), single(1.1f)});
  EXPECT_EQ(row_text(1).substr(0, 32), "        1.23     1.05    1.10   ");
  EXPECT_EQ(cursor(), (testing::cursor_state{2, 1, 0}));
  EXPECT_EQ(pending_error(), 0u);
}

TEST_F(formatted_line_test, mixed_values) {
  format_value name;
  name.type = format_value::kind::text;
  name.string = string_from_text("depth");
  format_value count;
  count.type = format_value::kind::int64;
  count.integer = -3;
  format_value wide;
  wide.type = format_value::kind::double_;
  wide.real = 2.5;
  print_formatted_line("\\   \\: ## ##.#^^^^", {name, count, wide});
  EXPECT_EQ(row_trimmed(1), "depth: -3  2.5D+00");
  EXPECT_EQ(cursor(), (testing::cursor_state{2, 1, 0}));
}

TEST_F(formatted_line_test, failure_prints_what_was_formatted_without_new_line) {
  print_formatted_line("       ##.##     #.##    #.##  ",
                       {single(1.234f), single(std::numeric_limits<float>::infinity()), single(1.0f)});
  EXPECT_EQ(row_text(1).substr(0, 18), "        1.23      ");
  EXPECT_EQ(cursor(), (testing::cursor_state{1, 18, 0}));
  EXPECT_EQ(pending_error(), 5u);
  EXPECT_TRUE(statement_event_posted());
}

TEST_F(formatted_line_test, type_mismatch_after_the_first_field) {
  print_formatted_line("#.## & ", {single(1.5f), single(2.5f)});
  EXPECT_EQ(row_text(1).substr(0, 6), "1.50  ");
  EXPECT_EQ(cursor(), (testing::cursor_state{1, 6, 0}));
  EXPECT_EQ(pending_error(), 13u);
}

TEST_F(formatted_line_test, error_pending_before_the_statement_prints_nothing) {
  raise_error(6);
  print_formatted_line("#.##", {single(1.5f)});
  EXPECT_EQ(row_trimmed(1), "");
  EXPECT_EQ(cursor(), (testing::cursor_state{1, 1, 0}));
  EXPECT_EQ(pending_error(), 6u);
}

}  // namespace
}  // namespace rt
