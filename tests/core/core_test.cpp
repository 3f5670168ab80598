/*
 * Tests the runtime core. Text values live in a storage area that compacts and grows, and a stack
 * of temporaries is popped back to a saved mark. The tests also cover first-error-wins error
 * recording, subscript checks, rounding, critical-error exits, low memory, the block allocator,
 * the clock, default palettes and font cell sizes. Fixture tests get a fresh_runtime member, so
 * each one starts from a reset runtime. Temporaries must be freed down to a mark taken before they
 * were made, or to 0 for all of them.
 */
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/core.h"
#include "tests/fresh_runtime.h"
#include "platform/platform.h"
#include "platform/scripted.h"

namespace rt {
namespace {

// Builds the text from the stored length rather than a terminator, so any byte, including NUL, is
// compared.
std::string text_of(const rt_string* s) { return std::string(string_chars(s), s->length); }

class core_test : public ::testing::Test {
 protected:
  testing::fresh_runtime runtime_;
};

// ---- text values ----

TEST_F(core_test, concat_makes_a_temporary_unless_one_side_is_empty) {
  uint32_t mark = temporaries_mark();
  rt_string* a = string_from_text("VEL ");
  rt_string* b = string_from_text("MEDIA");
  rt_string* empty = string_from_text("");
  rt_string* joined = string_concat(a, b);
  EXPECT_EQ(text_of(joined), "VEL MEDIA");
  EXPECT_TRUE(joined->flags & string_temporary);
  // An empty operand makes concat hand back the other operand itself, so nothing new lands on the
  // temporaries stack.
  EXPECT_EQ(string_concat(a, empty), a);
  EXPECT_EQ(string_concat(empty, b), b);
  free_temporaries(mark);
  EXPECT_EQ(temporaries_mark(), mark);
}

TEST_F(core_test, assign_takes_over_a_temporary_and_copies_the_rest) {
  rt_string* variable = string_new(0, false);
  rt_string* temporary = string_concat(string_from_text("AB"), string_from_text("CD"));
  uint8_t* storage = temporary->bytes;
  // A temporary source gives up its bytes to the variable and is left with length 0, so no copy is
  // made.
  string_assign(variable, temporary);
  EXPECT_EQ(variable->bytes, storage);  // taken over, not copied
  EXPECT_EQ(temporary->length, 0u);
  EXPECT_EQ(text_of(variable), "ABCD");

  rt_string* constant = string_from_text("XYZ");
  string_assign(variable, constant);
  EXPECT_NE(variable->bytes, constant->bytes);  // a read-only source is copied
  EXPECT_EQ(text_of(variable), "XYZ");
  // Mark 0 frees every temporary, including the emptied one taken over above.
  free_temporaries(0);
  EXPECT_EQ(text_of(variable), "XYZ");  // owned storage survives the temporaries
  string_free(variable);
}

TEST_F(core_test, fixed_length_assignment_pads_with_spaces_or_cuts) {
  rt_string* field = string_new(5, false);
  field->flags |= string_fixed_length;
  // A 5-wide field pads "AB" with three spaces and cuts "ABCDEFG" to its first five bytes.
  string_assign(field, string_from_text("AB"));
  EXPECT_EQ(text_of(field), "AB   ");
  string_assign(field, string_from_text("ABCDEFG"));
  EXPECT_EQ(text_of(field), "ABCDE");
}

// An empty text has no bytes (a null pointer): assigning it pads with spaces,
// and an empty fixed-length field stays empty, without handing the null
// pointer to the byte copy (the sanitizer build checks that).
TEST_F(core_test, fixed_length_assignment_of_an_empty_text) {
  rt_string* field = string_new(3, false);
  field->flags |= string_fixed_length;
  // string_new(0, true) is an empty temporary with no bytes.
  string_assign(field, string_new(0, true));
  EXPECT_EQ(text_of(field), "   ");
  rt_string* empty_field = string_new(0, false);
  empty_field->flags |= string_fixed_length;
  string_assign(empty_field, string_new(0, true));
  EXPECT_EQ(empty_field->length, 0u);
}

TEST_F(core_test, strings_keep_their_bytes_when_the_storage_area_is_compacted) {
  // Make and drop many strings so the area fills and live strings move.
  // A dropped string in front of the kept one makes compaction move it.
  rt_string* dropped = string_new(100, false);
  rt_string* kept = string_new(0, false);
  string_assign(kept, string_from_text("kept across compaction"));
  // Saved so the test can show that compaction really moved the kept string.
  const uint8_t* first_place = kept->bytes;
  string_free(dropped);
  // 20 rounds of 100 strings of 1000 bytes each make 2,000,000 bytes of temporaries, each round
  // freed by its mark.
  for (int round = 0; round < 20; ++round) {  // about 2 MB in all: the area fills twice
    uint32_t mark = temporaries_mark();
    for (int i = 0; i < 100; ++i) {
      rt_string* s = string_new(1000, true);
      std::memset(s->bytes, 'x', s->length);
    }
    free_temporaries(mark);
  }
  EXPECT_NE(kept->bytes, first_place);
  EXPECT_EQ(text_of(kept), "kept across compaction");
  // 5 << 20 is 5 MiB, more than the area holds, so it must grow while kept keeps its text.
  rt_string* big = string_new(5 << 20, false);  // forces the area to grow
  EXPECT_EQ(text_of(kept), "kept across compaction");
  string_free(big);
  string_free(kept);
}

TEST_F(core_test, free_temporaries_returns_its_value_and_skips_freed_entries) {
  uint32_t mark = temporaries_mark();
  rt_string* a = string_new(3, true);
  string_new(4, true);
  string_free(a);  // its entry becomes empty
  // The second argument is passed straight through, so a caller can free its temporaries and
  // return a value in one expression.
  EXPECT_EQ(free_temporaries(mark, -7), -7);
  EXPECT_EQ(temporaries_mark(), mark);
}

// ---- runtime errors ----

TEST_F(core_test, the_first_error_wins_and_sets_the_statement_event) {
  // raise_error returns the pending code. The second call, with 13, still returns 9.
  EXPECT_EQ(raise_error(9), 9u);
  EXPECT_TRUE(statement_event_posted());
  EXPECT_EQ(raise_error(13), 9u);
  EXPECT_EQ(pending_error(), 9u);
}

TEST_F(core_test, zero_and_negative_codes_record_error_5) {
  for (int32_t code : {0, -3}) {
    // Cleared each time because the first recorded error would otherwise win over the next case.
    set_pending_error(0);
    EXPECT_EQ(raise_error(code), 5u) << code;
  }
}

TEST_F(core_test, subscripts_below_the_count_pass_and_others_raise_error_9) {
  struct {
    uint32_t index, count, expected, error;
  } cases[] = {{0, 21, 0, 0}, {20, 21, 20, 0}, {21, 21, 0, 9}, {11, 11, 0, 9}, {0xFFFFFFFFu, 21, 0, 9}};
  for (auto c : cases) {
    set_pending_error(0);
    EXPECT_EQ(check_subscript(c.index, c.count), c.expected) << c.index;
    EXPECT_EQ(pending_error(), c.error) << c.index;
  }
}

TEST_F(core_test, round_to_integer_goes_to_the_nearest_with_ties_to_even) {
  struct {
    long double x;
    int64_t expected;
  } cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {3.7L, 4}, {-0.6L, -1}, {12.0L, 12}};
  // Ties go to the even neighbour: 1.5 and 2.5 both give 2, and -0.5 gives 0.
  for (auto c : cases) EXPECT_EQ(round_to_integer(c.x), c.expected) << static_cast<double>(c.x);
}

TEST(core_critical_error, shows_its_box_and_exits_with_code_0) {
  struct {
    int32_t code;
    const char* caption;
  } cases[] = {{504, "\\[Critical Error #4\\]\nOut of memory"},
               {516, "\\[Critical Error #16\\]\nOut of memory"},
               {11, "\\[Critical Error\\]\nDivision by zero"},
               {257, "\\[Critical Error #1\\]\nOut of memory"}};
  for (auto c : cases) {
    // The fallback message box writes caption and text to standard error.
    EXPECT_EXIT(raise_error(c.code), ::testing::ExitedWithCode(0), c.caption);
  }
}

TEST(core_critical_error, uses_a_system_modal_ok_box) {
  EXPECT_EXIT(
      {
        install_scripted_alerts();
        set_exit_function([](int code) {
          auto shown = shown_alerts();
          bool right = shown.size() == 1 && shown[0].type == alert_ok_system_modal;
          fprintf(stderr, right ? "system-modal OK box\n" : "wrong box\n");
          fflush(stderr);
          _exit(code);
        });
        raise_error(505);
      },
      ::testing::ExitedWithCode(0), "system-modal OK box");
}

// ---- memory, clock, precision ----

TEST_F(core_test, low_memory_is_zeroed_and_reset) {
  uint8_t* memory = low_memory();
  memory[0x41A] = 30;
  memory[low_memory_size - 1] = 1;
  // reset_core zeroes the whole area, checked here at one inner byte and at the last byte.
  reset_core();
  EXPECT_EQ(low_memory()[0x41A], 0);
  EXPECT_EQ(low_memory()[low_memory_size - 1], 0);
}

TEST_F(core_test, block_allocator_gives_zeroed_memory_beyond_its_first_block) {
  auto* small = static_cast<uint8_t*>(block_allocate(84));
  // 3 << 20 is 3 MiB, beyond the first block, so the allocator must supply zeroed memory from
  // elsewhere.
  auto* large = static_cast<uint8_t*>(block_allocate(3 << 20));  // does not fit the first block
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(large[(3 << 20) - 1], 0);
  EXPECT_NE(small, large);
}

TEST(core_clock, counts_elapsed_milliseconds) {
  int64_t start = clock_ms();
  sleep_ms(30);
  int64_t elapsed = clock_ms() - start;
  // 29 allows a millisecond lost to rounding. The upper bound only catches a clock counting in the
  // wrong unit.
  EXPECT_GE(elapsed, 29);
  EXPECT_LT(elapsed, 1000);
}

// ---- palettes and font sizes ----

TEST_F(core_test, text_colours_are_opaque_and_brown_is_not_dark_yellow) {
  // Entry 6 is 0xFFAA5500, not 0xFFAAAA00.
  const uint32_t expected[16] = {0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA,
                                 0xFFAA5500, 0xFFAAAAAA, 0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                                 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(default_palette_256()[i], expected[i]) << i;
  EXPECT_EQ(default_palette_256()[31], 0xFFFFFFFFu);  // top of the grey ramp
  EXPECT_EQ(default_palette_256()[32], 0xFF0000FFu);  // first hue: blue
  EXPECT_EQ(default_palette_256()[255], 0xFF000000u);
  EXPECT_EQ(default_palette_64()[0x3F], 0xFFFFFFFFu);
  EXPECT_EQ(default_palette_64()[0x07], 0xFFAAAAAAu);
  EXPECT_EQ(default_palette_64()[0x38], 0xFF555555u);
}

TEST_F(core_test, built_in_fonts_have_their_cell_sizes) {
  struct {
    int font, width, height;
  } cases[] = {{8, 8, 8}, {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16}, {17, 16, 16}, {10, 0, 0}};
  for (auto c : cases) {
    EXPECT_EQ(font_width(c.font), c.width) << c.font;
    EXPECT_EQ(font_height(c.font), c.height) << c.font;
  }
}

}  // namespace
}  // namespace rt
