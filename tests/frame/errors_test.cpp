// The error dialog: its texts and captions, the answers, the critical box,
// and the boundary handler in front of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "frame/frame.h"
#include "platform/platform.h"
#include "platform/scripted.h"
#include "tests/fresh_runtime.h"

namespace rt {
namespace {

// Each test starts from a fixture that gtest builds anew, so the runtime it holds is new for every
// test.
class error_dialog : public ::testing::Test {
 protected:
  testing::fresh_runtime runtime_;

  // Puts an error in place directly, code first and then its line, so that report_error can be
  // called without raising it at a statement boundary.
  static void pend(uint32_t code, uint32_t line) {
    set_pending_error(code);
    set_error_line(line);
  }
};

TEST_F(error_dialog, message_table_and_unknown_numbers) {
  struct case_t {
    uint32_t code;
    const char* message;
  };
  const case_t cases[] = {
      {1, "NEXT without FOR"},
      {9, "Subscript out of range"},
      {76, "Path not found"},
      {258, "Invalid handle"},
      {313, "Source and destination memory have been freed"},
      {0, "Unprintable error"},
      {11, "Unprintable error"},  // critical elsewhere, no table entry
      {15, "Unprintable error"},
      {314, "Unprintable error"},
      {504, "Unprintable error"},
      {0xFFFFFFFFu, "Unprintable error"},
  };
  // The code is streamed with each failure so that the failing case can be named.
  for (const case_t& c : cases) EXPECT_STREQ(error_message(c.code), c.message) << c.code;
}

TEST_F(error_dialog, texts_and_captions_of_a_continuable_error) {
  struct case_t {
    uint32_t code;
    uint32_t line;
    const char* text;
    const char* caption;
  };
  // Text is "Line:<line>\n<message>\nContinue?" and the caption is "Unhandled Error #<code>"; code
  // 999 has no table entry, so its text reads "Unprintable error" while the caption still shows
  // 999.
  const case_t cases[] = {
      {9, 35, "Line:35\nSubscript out of range\nContinue?", "Unhandled Error #9"},
      {9, 20, "Line:20\nSubscript out of range\nContinue?", "Unhandled Error #9"},
      {5, 0, "Line:0\nIllegal function call\nContinue?", "Unhandled Error #5"},
      {999, 7, "Line:7\nUnprintable error\nContinue?", "Unhandled Error #999"},
      // The widest numbers still fit the fixed buffers whole.
      {0xFFFFFFFFu, 0xFFFFFFFFu, "Line:4294967295\nUnprintable error\nContinue?",
       "Unhandled Error #4294967295"},
  };
  for (const case_t& c : cases) {
    // Installed again on each pass, so that shown_alerts holds only this case's box, as the size
    // check of 1 expects.
    install_scripted_alerts({alert_answer_yes});
    pend(c.code, c.line);
    report_error();
    std::vector<shown_alert> alerts = shown_alerts();
    ASSERT_EQ(alerts.size(), 1u) << c.code;
    EXPECT_EQ(alerts[0].text, c.text);
    EXPECT_EQ(alerts[0].caption, c.caption);
    EXPECT_EQ(alerts[0].type, alert_yes_no_system_modal);
    // Yes: the error is cleared and the program goes on.
    EXPECT_EQ(pending_error(), 0u);
    EXPECT_FALSE(exit_requested());
  }
}

TEST_F(error_dialog, a_box_that_cannot_be_shown_continues) {
  // An answer of 0 is a box that could not be shown; the error is cleared as after Yes.
  install_scripted_alerts({0});
  pend(9, 3);
  report_error();
  EXPECT_EQ(pending_error(), 0u);
  EXPECT_FALSE(exit_requested());
}

TEST_F(error_dialog, boundary_handler_reports_only_a_pending_error) {
  install_scripted_alerts({alert_answer_yes});
  // A posted event with no pending error only clears the post and shows no box.
  post_statement_event();
  handle_statement_event(12);
  EXPECT_FALSE(statement_event_posted());
  EXPECT_TRUE(shown_alerts().empty());

  raise_error(9);
  raise_error(5);  // dropped: the first error of a statement counts
  EXPECT_TRUE(statement_event_posted());
  // The box reports the line of the boundary, 35, which also becomes error_line.
  statement_boundary(35);
  EXPECT_FALSE(statement_event_posted());
  ASSERT_EQ(shown_alerts().size(), 1u);
  EXPECT_EQ(shown_alerts()[0].text, "Line:35\nSubscript out of range\nContinue?");
  EXPECT_EQ(error_line(), 35u);
  EXPECT_EQ(pending_error(), 0u);
}

TEST_F(error_dialog, zero_and_negative_codes_record_error_five) {
  // reset_core between codes, so that the first raise is not dropped as a second error of the
  // statement.
  for (int32_t code : {0, -3}) {
    reset_core();
    EXPECT_EQ(raise_error(code), 5u);
    EXPECT_EQ(pending_error(), 5u);
  }
}

// In a child: the box is written to standard error as "type|caption|text"
// with the line feeds shown as '/'.
int alert_to_standard_error(const char* text, const char* caption, uint32_t type) {
  // Line feeds are flattened so that the whole box lands on one stderr line for the death test's
  // pattern.
  std::string flat = text;
  for (char& c : flat) {
    if (c == '\n') c = '/';
  }
  std::fprintf(stderr, "box %u|%s|%s\n", type, caption, flat.c_str());
  return alert_answer_ok;
}

TEST_F(error_dialog, critical_block_errors_show_ok_only_and_end_with_zero) {
  // The threadsafe style re-runs the test binary for the child instead of forking a copy that
  // lacks the parent's other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct case_t {
    uint32_t code;
    const char* expected;
  };
  const case_t cases[] = {
      {300, "box 0\\|Critical Error #300\\|Line:12/Memory region out of range\n"},
      {313, "box 0\\|Critical Error #313\\|Line:12/Source and destination memory have been freed\n"},
  };
  for (const case_t& c : cases) {
    // The child must end with 0 from inside report_error; if report_error returns, _exit(3) fails
    // the expectation.
    EXPECT_EXIT(
        {
          set_alert_function(alert_to_standard_error);
          pend(c.code, 12);
          report_error();
          _exit(3);  // report_error must not come back
        },
        ::testing::ExitedWithCode(0), c.expected);
  }
}

// The No answer hands the end to the housekeeping thread: exit_requested,
// then the program thread stops (thread_state bit 1) and waits.
void boundary_with_error_nine() {
  raise_error(9);
  statement_boundary(20);
}

TEST_F(error_dialog, no_requests_the_exit_and_stops_the_program_thread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_scripted_alerts({alert_answer_no});
        start_thread(boundary_with_error_nine);
        for (int waited = 0; (stopped_threads() & 1) == 0; waited += 5) {
          if (waited > 5000) _exit(4);
          sleep_ms(5);
        }
        std::vector<shown_alert> alerts = shown_alerts();
        bool ok = exit_requested() && alerts.size() == 1 &&
                  alerts[0].text == "Line:20\nSubscript out of range\nContinue?" &&
                  alerts[0].caption == "Unhandled Error #9" && pending_error() == 9;
        std::fprintf(stderr, ok ? "stopped as asked\n" : "wrong state\n");
        _exit(ok ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "stopped as asked");
}

}  // namespace
}  // namespace rt
