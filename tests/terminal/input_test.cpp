// The terminal's bytes as keys: a table of bytes in and keys out (or
// nothing), under the terminal names the end-to-end tests use.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "keyboard/keyboard.h"
#include "terminal/terminal_parts.h"

namespace rt {
namespace {

using inputs = std::vector<decoded_input>;

// A plain key: a press and a release of the code, as one keys input.
decoded_input tap(int32_t code) { return {input_kind::keys, {{code, true}, {code, false}}}; }

// A key held inside a modifier: modifier down, key down, key up, modifier up.
decoded_input with(int32_t modifier, int32_t code) {
  return {input_kind::keys, {{modifier, true}, {code, true}, {code, false}, {modifier, false}}};
}

// The same press and release as tap, but of kind at_once. This is the kind the table expects for
// Ctrl+C as Break and Ctrl+S as Pause.
decoded_input at_once(int32_t code) { return {input_kind::at_once, {{code, true}, {code, false}}}; }

inputs typed(const std::string& text) {
  inputs result;
  // Each byte goes through unsigned char, so bytes above 0x7F become codes 128 to 255 rather than
  // negative numbers.
  for (char c : text) result.push_back(tap(static_cast<unsigned char>(c)));
  return result;
}

// Appends b to a copy of a, so expected lists can be built from typed text and single keys.
inputs operator+(inputs a, const inputs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct input_case {
  const char* name;
  std::string bytes;
  inputs expected;  // after the bytes and, if they leave anything waiting, the time-out
};

// A new decoder per call, so no bytes left over from one row reach the next. The text is fed
// either whole or one byte per call.
inputs decode(const char* term, const std::string& bytes, bool byte_by_byte = false) {
  input_decoder decoder(term);
  inputs out;
  if (byte_by_byte) {
    for (char c : bytes) decoder.feed(std::string(1, c), out);
  } else {
    decoder.feed(bytes, out);
  }
  // A non-negative wait_ms means bytes are still held. time_out hands them over, which is how a
  // lone Escape becomes key_escape.
  if (decoder.wait_ms() >= 0) decoder.time_out(out);
  return out;
}

class terminal_input : public ::testing::TestWithParam<const char*> {
 protected:
  // The UTF-8 locale is what lets multibyte characters such as é become code page 437 keys.
  // Without it, SetUp fails the test. TearDown puts back the C locale.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(terminal_input, every_sequence_is_one_key_or_nothing) {
  const input_case cases[] = {
      // Keys of the table.
      {"Up (normal cursor keys)", "\x1b[A", {tap(key_arrow_up)}},
      {"Up (application cursor keys)", "\x1bOA", {tap(key_arrow_up)}},
      {"Ctrl+Left", "\x1b[1;5D", {with(key_left_ctrl, key_arrow_left)}},
      {"old Ctrl+Up in SS3", "\x1bO5A", {with(key_left_ctrl, key_arrow_up)}},
      {"Home as CSI 1~", "\x1b[1~", {tap(key_home)}},
      {"End as CSI 4~", "\x1b[4~", {tap(key_end)}},
      {"Delete", "\x1b[3~", {tap(key_delete)}},
      {"rxvt Shift+Home", "\x1b[7$", {with(key_left_shift, key_home)}},
      {"F1", "\x1bOP", {tap(key_f1)}},
      {"F5", "\x1b[15~", {tap(0x3F00)}},
      {"Shift+F1", "\x1b[1;2P", {with(key_left_shift, key_f1)}},
      {"Ctrl+F12", "\x1b[24;5~", {with(key_left_ctrl, key_f12)}},
      {"Linux console F3", "\x1b[[C", {tap(0x3D00)}},
      {"Shift+Tab", "\x1b[Z", {with(key_left_shift, key_tab)}},
      // The keypad in application mode types what it shows.
      {"keypad digits and point", "\x1bOp\x1bOw\x1bOy\x1bOn", typed("079.")},
      {"keypad operators", "\x1bOk\x1bOm\x1bOj\x1bOo", typed("+-*/")},
      {"keypad Enter", "\x1bOM", {tap(key_enter)}},
      // Sequences that are no keys are dropped whole.
      {"Menu", "\x1b[29~", {}},
      {"F13 of the VT220", "\x1b[25~", {}},
      {"unknown CSI number", "\x1b[63~", {}},
      {"unknown CSI final", "\x1b[12;34x", {}},
      {"SGR mouse report", "\x1b[<0;12;5M", {}},
      {"X10 mouse report is cut at its final", "\x1b[M", {}},
      {"device attributes reply", "\x1b[?62;22c", {}},
      {"cursor position reply", "\x1b[?12;5R", {}},
      {"mode report", "\x1b[?2004;1$y", {}},
      {"OSC 4 colour reply ended by ST", "\x1b]4;1;rgb:aaaa/0000/0000\x1b\\", {}},
      {"OSC 4 colour reply ended by BEL", "\x1b]4;1;rgb:12/34/56\x07", {}},
      {"DCS reply", "\x1bP1$r0m\x1b\\", {}},
      {"APC string", "\x1b_G1;2\x1b\\", {}},
      {"unknown SS3", "\x1bO5z", {}},
      {"8-bit CSI in UTF-8", "\xc2\x9b" "29~", {}},
      {"8-bit CSI key in UTF-8", "\xc2\x9b" "A", {tap(key_arrow_up)}},
      {"8-bit OSC in UTF-8", "\xc2\x9d" "11;rgb:0/0/0\x07", {}},
      {"a sequence between digits", "1\x1b[29;5~2", typed("1") + typed("2")},
      // Escape and Alt.
      {"lone Escape", "\x1b", {tap(key_escape)}},
      {"Escape twice", "\x1b\x1b", {tap(key_escape), tap(key_escape)}},
      {"Alt+x", "\x1bx", {with(key_left_alt, 'x')}},
      // Characters and control bytes.
      {"digits and a sign", "-12.5", typed("-12.5")},
      {"UTF-8 character in code page 437", "1\xc3\xa9", typed("1") + inputs{tap(0x82)}},
      {"invalid lead byte keeps the Ctrl+C after it", "1\xff\x03" "2", typed("1") + inputs{at_once(key_break)} + typed("2")},
      {"cut character keeps the digit after it", "\xc3" "5", typed("5")},
      {"Ctrl+S is Pause at once", "\x13", {at_once(key_pause)}},
      {"Ctrl+Z suspends", "\x1a", {{input_kind::suspend, {}}}},
      {"Ctrl+J does nothing", "\n", {}},
      {"Enter", "\r", {tap(key_enter)}},
      {"a control byte inside a sequence acts", "\x1b[1\x03~", {at_once(key_break), tap(key_home)}},
      // A bracketed paste is typed, its line ends as Enter.
      {"paste with LF, CRLF and CR line ends", "\x1b[200~1\n2\r\n3\r4\x1b[201~",
       typed("1") + inputs{tap(key_enter)} + typed("2") + inputs{tap(key_enter)} + typed("3") +
           inputs{tap(key_enter)} + typed("4")},
      {"paste drops other control bytes and sequences", "\x1b[200~5\x03\x1b[A\t\x1b[201~", typed("5") + inputs{tap(key_tab)}},
  };
  // Each row runs twice. A sequence that only decodes when it arrives in one piece fails in the
  // byte-at-a-time run.
  for (const input_case& c : cases) {
    EXPECT_EQ(decode(GetParam(), c.bytes), c.expected) << c.name;
    EXPECT_EQ(decode(GetParam(), c.bytes, true), c.expected) << c.name << " (a byte at a time)";
  }
}

// The same table must hold under both terminal names.
INSTANTIATE_TEST_SUITE_P(terminals, terminal_input, ::testing::Values("xterm-256color", "screen"));

TEST(terminal_input_locale, a_byte_past_ascii_in_the_c_locale_is_one_refused_character) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  // In the C locale, the bytes between the digits give no key, and the digits on either side still
  // arrive as typed.
  EXPECT_EQ(decode("xterm-256color", "1\xc3\xa9" "2"), typed("1") + typed("2"));
}

TEST(terminal_input_waiting, only_a_lone_escape_or_a_cut_character_waits_briefly) {
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  input_decoder decoder("xterm-256color");
  inputs out;
  // A CSI cut short reports -1: it waits for its final byte with no time-out. The 'A' that follows
  // completes it as Ctrl+Up.
  decoder.feed("\x1b[1;5", out);
  EXPECT_EQ(decoder.wait_ms(), -1);  // a CSI waits for its final byte
  decoder.feed("A", out);
  EXPECT_EQ(out, inputs{with(key_left_ctrl, key_arrow_up)});
  decoder.feed("\x1b", out);
  // A lone Escape reports a wait of zero or more, so it stays held only briefly. Escape followed
  // by a cut character does the same.
  EXPECT_GE(decoder.wait_ms(), 0);
  decoder.feed("\xc3", out);  // Alt and a character cut short
  EXPECT_GE(decoder.wait_ms(), 0);
  // The C locale is set back by hand because this test has no fixture to do it.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace rt
