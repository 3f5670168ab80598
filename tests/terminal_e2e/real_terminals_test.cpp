// The calculator in the terminals people have: TERM=xterm-256color and
// TERM=screen, raw bytes as such terminals send them (send-keys -H), panes of
// 80 x 24, 80 x 23 and other sizes, pastes, signals, and the terminal's
// modes after every way out.
#include <sys/types.h>

#include "tests/terminal_e2e/terminal_fixture.h"

namespace {

using namespace terminal_e2e;
using namespace std::chrono_literals;

std::string hex(const std::string& bytes) {
  std::string text;
  char byte[4];
  for (unsigned char c : bytes) {
    std::snprintf(byte, sizeof byte, "%02x ", c);
    text += byte;
  }
  return text;
}

// An eleven-point profile and the result line the program gives for it
// (the batch command gives VM 0.6259625, ALFA 1.1445299, BETA 1.0557288).
const e2e::dialogue eleven_points = {
    "11",
    "2",
    "3",
    "1.5",
    {"0.2", "0.35", "0.45", "0.52", "0.58", "0.63", "0.67", "0.7", "0.73", "0.75", "0.77"},
    {"0.05", "0.2", "0.4", "0.6", "0.8", "1", "1.2", "1.4", "1.6", "1.8", "2"},
    "        0.63     1.14    1.06  ",
};

class real_terminal : public terminal_program, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {}

  void start_in(int columns, int rows, const std::string& lang = "C.UTF-8", bool wait_for_prompt = true) {
    pane_setup setup;
    setup.wait_for_prompt = wait_for_prompt;
    setup.term = GetParam();
    setup.columns = columns;
    setup.rows = rows;
    setup.lang = lang;
    start(setup);
  }

  void send_raw(const std::string& bytes) { send_bytes(hex(bytes)); }

  // The 1-based row holds exactly text (padded to the pane's width).
  bool row_is(int row, const std::string& text, std::chrono::milliseconds timeout = 5s) {
    return wait_until(
        [&] {
          const std::vector<std::string> rows = screen();
          return static_cast<int>(rows.size()) >= row &&
                 padded(rows[static_cast<size_t>(row - 1)]).substr(0, 80) == padded(text);
        },
        timeout);
  }

  // N = -1 with H, B and Z of 1: the first error box ("Line:42") opens.
  void open_error_box() {
    enter("-1", "H=? ");
    enter("1", "B=? ");
    enter("1", "Z=? ");
    enter("1");
    ASSERT_TRUE(wait_until([&] { return screen_contains("Unhandled Error #9"); }, 5s)) << dump();
  }

  // The box's focused button is drawn reversed.
  bool focused_button_is(const std::string& button) {
    return tmux("capture-pane -e -p -t program").find("\x1b[7m" + button) != std::string::npos;
  }

  // The modes the program set are given back at its end: bracketed paste
  // off, the terminal's own cursor shape, the colours it set reset one by
  // one and the user's others left alone, keypad mode off.
  void expect_modes_given_back() {
    expect_terminal_restored();
    const std::string bytes = output();
    EXPECT_NE(bytes.find("\x1b[?2004h"), std::string::npos) << "bracketed paste was asked for";
    EXPECT_NE(bytes.find("\x1b[3 q"), std::string::npos) << "the underline cursor";
    const size_t end = bytes.rfind("\x1b[?1049l");  // the main screen again
    ASSERT_NE(end, std::string::npos);
    const std::string tail = bytes.substr(end);
    EXPECT_NE(tail.find("\x1b[?2004l"), std::string::npos);
    EXPECT_NE(tail.find("\x1b[0 q"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b]104\x07"), std::string::npos) << "no reset of the whole palette";
    EXPECT_EQ(bytes.find("\x1b]104\x1b\\"), std::string::npos) << "no reset of the whole palette";
    if (bytes.find("\x1b]4;") != std::string::npos) {
      EXPECT_NE(bytes.find("\x1b]4;23;rgb:AA/AA/AA"), std::string::npos) << "light grey exactly";
      EXPECT_NE(bytes.find("\x1b]4;22;rgb:AA/55/00"), std::string::npos) << "brown exactly";
      EXPECT_NE(tail.find("\x1b]104;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31\x1b\\"), std::string::npos);
    }
  }
};

TEST_P(real_terminal, sequences_that_are_no_keys_type_nothing) {
  start_in(80, 25);
  struct sequence {
    const char* name;
    std::string bytes;
  };
  const sequence sequences[] = {
      {"Menu", "\x1b[29~"},
      {"F13", "\x1b[25~"},
      {"rxvt Shift+Home", "\x1b[7$"},
      {"old Ctrl+Up", "\x1bO5A"},
      {"SGR mouse report", "\x1b[<0;12;5M"},
      {"device attributes reply", "\x1b[?62;22c"},
      {"OSC 4 colour reply (BEL)", "\x1b]4;1;rgb:cd/00/00\x07"},
      {"OSC 4 colour reply (ST)", "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"},
      {"unknown CSI", "\x1b[12;34;56x"},
      {"DCS reply", "\x1bP1$r0m\x1b\\"},
      {"APC string", "\x1b_Gi=31;OK\x1b\\"},
      {"Shift+F1", "\x1b[1;2P"},
      {"Ctrl+Left", "\x1b[1;5D"},
      {"Ctrl+J", "\n"},
      {"an invalid byte", "\xff"},
      {"a lone continuation byte", "\x80"},
  };
  for (const sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    send_raw("1" + s.bytes + "2");
    EXPECT_TRUE(row_is(8, "N=? 12")) << dump();
    key("BSpace");
    key("BSpace");
    ASSERT_TRUE(row_is(8, "N=?")) << dump();
  }
}

TEST_P(real_terminal, the_keypad_in_application_mode_types_what_it_shows) {
  start_in(80, 25);
  EXPECT_EQ(tmux("display-message -p -t program '#{keypad_flag}'"), "1\n");
  // Minus, 1, point, 5; then 2 and Enter from the keypad.
  send_raw("\x1bOm\x1bOq\x1bOn\x1bOu");
  EXPECT_TRUE(row_is(8, "N=? -1.5")) << dump();
  for (int i = 0; i < 4; ++i) key("BSpace");
  ASSERT_TRUE(row_is(8, "N=?")) << dump();
  send_raw("\x1bOr\x1bOM");
  EXPECT_TRUE(row_is(8, "N=? 2")) << dump();
  EXPECT_TRUE(wait_for_row("H=? ")) << dump();
}

TEST_P(real_terminal, a_pasted_dialogue_goes_in_whole_and_gives_the_exact_result_line) {
  start_in(80, 25);
  const e2e::dialogue& d = eleven_points;
  // Line ends as terminals and spreadsheets give them: LF, CR LF and CR.
  std::string text = d.n + "\n" + d.h + "\n" + d.b + "\n" + d.z + "\n";
  for (const std::string& value : d.v) text += value + "\r\n";
  for (const std::string& value : d.y) text += value + "\r";
  send_raw("\x1b[200~" + text + "\x1b[201~");
  ASSERT_TRUE(wait_for_row("Press any key to continue", 20s)) << dump();
  const int heading = find_row("     VEL MEDIA   ALFA    BETA");
  ASSERT_NE(heading, 0) << dump();
  EXPECT_EQ(padded(screen()[static_cast<size_t>(heading + 1)]).substr(0, d.result.size()), d.result) << dump();
  type("x");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_modes_given_back();
}

TEST_P(real_terminal, a_column_pasted_by_the_terminal_goes_in_whole) {
  start_in(80, 25);
  const e2e::dialogue& d = eleven_points;
  enter(d.n, "H=? ");
  enter(d.h, "B=? ");
  enter(d.b, "Z=? ");
  enter(d.z, "ENTRE COM OS VALORES DAS VELOCIDADES");
  // tmux pastes as a terminal does: bracketed, as the program asked.
  std::string column;
  for (const std::string& value : d.v) column += value + "\n";
  for (const std::string& value : d.y) column += value + "\n";
  tmux("set-buffer -b column " + terminal_e2e::quoted(column));
  tmux("paste-buffer -p -b column -t program");
  ASSERT_TRUE(wait_for_row("Press any key to continue", 20s)) << dump();
  EXPECT_TRUE(screen_contains(d.result)) << dump();
}

TEST_P(real_terminal, an_arithmetic_fault_shows_its_box_and_ends_with_code_0) {
  start_in(80, 25);
  type("12");
  ASSERT_TRUE(row_is(8, "N=? 12"));
  kill(program_pid(), SIGFPE);
  ASSERT_TRUE(wait_until([&] { return screen_contains("Division by zero"); }, 5s)) << dump();
  EXPECT_TRUE(screen_contains("Critical Error")) << dump();
  EXPECT_TRUE(screen_contains("[  OK  ]")) << dump();
  key("Enter");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_modes_given_back();
}

TEST_P(real_terminal, ctrl_c_with_a_box_open_ends_the_program_once_the_box_is_answered) {
  start_in(80, 25);
  open_error_box();
  key("C-c");
  // The box still takes the key after Break: it waits for its answer.
  key("Right");
  EXPECT_TRUE(wait_until([&] { return focused_button_is("[  No  ]"); }, 5s)) << dump();
  EXPECT_TRUE(screen_contains("Unhandled Error #9")) << dump();
  EXPECT_FALSE(fs::exists(folder / "code"));
  key("y");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_modes_given_back();
}

TEST_P(real_terminal, escape_does_nothing_on_the_yes_no_box) {
  start_in(80, 25);
  open_error_box();
  EXPECT_TRUE(screen_contains("Line:42")) << dump();
  // Escape, then Right (an Escape before a sequence is the Escape key): the
  // same box takes the Right.
  send_raw("\x1b");
  key("Right");
  EXPECT_TRUE(wait_until([&] { return focused_button_is("[  No  ]"); }, 5s)) << dump();
  EXPECT_TRUE(screen_contains("Line:42")) << dump();
  EXPECT_FALSE(fs::exists(folder / "code"));
  key("y");  // the next box of the same run
  ASSERT_TRUE(wait_until([&] { return screen_contains("Line:43"); }, 5s)) << dump();
  key("n");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_modes_given_back();
}

TEST_P(real_terminal, a_close_signal_answers_the_yes_no_box_no_and_ends_in_order) {
  start_in(80, 25);
  open_error_box();
  kill(program_pid(), SIGTERM);
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_modes_given_back();
}

TEST_P(real_terminal, an_invalid_byte_never_takes_the_ctrl_c_after_it) {
  start_in(80, 25);
  send_raw("1\xff\x03");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_modes_given_back();
}

TEST_P(real_terminal, in_the_c_locale_a_byte_past_ascii_is_one_refused_character) {
  start_in(80, 25, "C");
  send_raw("1\xc3\xa9" "2");
  EXPECT_TRUE(row_is(8, "N=? 12")) << dump();
}

TEST_P(real_terminal, ctrl_z_gives_the_terminal_back_and_the_screen_returns_on_continue) {
  start_in(80, 25);
  type("7");
  ASSERT_TRUE(row_is(8, "N=? 7"));
  send_raw("\x1a");
  // The terminal given back (the main screen, bracketed paste off) before
  // the stop; tmux, with no shell of job control here, continues the
  // program at once, and the screen is drawn again whole.
  const auto suspended = [&] {
    const std::string bytes = output();
    const size_t back = bytes.find("\x1b[?1049l");
    return back != std::string::npos && bytes.find("\x1b[?2004l", back) != std::string::npos &&
           bytes.find("\x1b[?1049h", back) != std::string::npos;
  };
  ASSERT_TRUE(wait_until(suspended, 5s)) << dump();
  ASSERT_TRUE(wait_until([&] { return tmux("display-message -p -t program '#{alternate_on}'") == "1\n"; }, 5s));
  EXPECT_TRUE(row_is(1, "PROGRAMA PARA O CALCULO DA VELOCIDADE MEDIA E DOS COEFICIENTES")) << dump();
  EXPECT_TRUE(row_is(8, "N=? 7")) << dump();
  type("3");
  EXPECT_TRUE(row_is(8, "N=? 73")) << dump();
}

// 80 x 24 (most terminals) and 80 x 23 (tmux with its status line): the rows
// of the screen around the cursor, the view following it down.
TEST_P(real_terminal, eighty_by_twenty_four_or_fewer_rows_shows_the_rows_around_the_cursor) {
  for (int rows : {24, 23, 20}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    start_in(80, rows);
    EXPECT_TRUE(row_is(1, "PROGRAMA PARA O CALCULO DA VELOCIDADE MEDIA E DOS COEFICIENTES")) << dump();
    const e2e::dialogue& d = e2e::worked_dialogues()[1];
    run_dialogue(d.n, d.h, d.b, d.z, d.v, d.y);
    ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
    EXPECT_EQ(find_row("Press any key to continue"), rows) << dump();
    EXPECT_TRUE(screen_contains(d.result)) << dump();
    // Exactly 80 columns: nothing but the screen's own cells.
    EXPECT_FALSE(screen_contains("more")) << dump();
    type("x");
    EXPECT_EQ(wait_exit(), std::optional<int>(0));
    expect_terminal_restored();
    TearDown();
  }
}

TEST_P(real_terminal, a_wider_terminal_marks_the_hidden_rows_right_of_the_screen) {
  start_in(100, 24);
  ASSERT_TRUE(wait_until([&] { return screen()[23].substr(80).find("\u2193 1 more") != std::string::npos; }, 5s))
      << dump();
  const e2e::dialogue& d = e2e::worked_dialogues()[1];
  run_dialogue(d.n, d.h, d.b, d.z, d.v, d.y);
  ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
  EXPECT_NE(screen()[0].find("\u2191 1 more"), std::string::npos) << dump();
  EXPECT_EQ(screen()[0].substr(0, 80).find("more"), std::string::npos) << dump();
}

TEST_P(real_terminal, a_terminal_too_small_shows_the_notice_wrapped_and_the_box_inside_it) {
  start_in(50, 24, "C.UTF-8", false);
  ASSERT_TRUE(wait_until([&] { return screen_contains("at least 80 columns"); }, 5s)) << dump();
  for (std::string row : screen()) {
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_LE(row.size(), 50u) << dump();
  }
  EXPECT_TRUE(screen_contains("20 rows")) << dump();
  // The program goes on: the box of N = -1 opens inside the notice's area.
  const auto enter_blind = [&](const std::string& value) {
    type(value);
    key("Enter");
    std::this_thread::sleep_for(200ms);
  };
  enter_blind("-1");
  enter_blind("1");
  enter_blind("1");
  enter_blind("1");
  ASSERT_TRUE(wait_until([&] { return screen_contains("Unhandled Error #9"); }, 5s)) << dump();
  key("n");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

TEST_P(real_terminal, a_large_terminal_centres_the_box_over_the_screen) {
  start_in(200, 60);
  open_error_box();
  const std::vector<std::string> rows = screen();
  for (size_t row = 0; row < rows.size(); ++row) {
    const size_t title = rows[row].find("Unhandled Error #9");
    if (title == std::string::npos) continue;
    EXPECT_LT(row, 25u) << dump();
    EXPECT_LT(title, 60u) << "over the 80 x 25 screen, not the middle of the terminal\n" << dump();
  }
}

INSTANTIATE_TEST_SUITE_P(terminals, real_terminal, ::testing::Values("xterm-256color", "screen"));

TEST(terminal_refused, a_terminal_without_cursor_addressing_is_refused_with_one_line) {
  class dumb_terminal : public terminal_program {
   public:
    void SetUp() override {}
    void TestBody() override {}
    void run_check() {
      pane_setup setup;
      setup.term = "dumb";
      setup.wait_for_prompt = false;
      start(setup);
      EXPECT_EQ(wait_exit(), std::optional<int>(1));
      EXPECT_TRUE(screen_contains("cannot place the cursor")) << dump();
      EXPECT_TRUE(screen_contains("restored")) << dump();
      TearDown();
    }
  } check;
  check.run_check();
}

}  // namespace
