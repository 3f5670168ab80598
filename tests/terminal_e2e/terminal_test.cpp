// The calculator in an 80 x 25 tmux pane (TERM=tmux-256color): the title
// screen, the worked dialogues, refused keys, the dialog boxes, the ways out.
#include "tests/terminal_e2e/terminal_fixture.h"

namespace {

using namespace terminal_e2e;
using namespace std::chrono_literals;

TEST_F(terminal_program, shows_the_title_screen_in_light_grey_on_black) {
  const std::vector<std::string> rows = screen();
  ASSERT_EQ(rows.size(), 25u) << dump();
  const std::vector<std::pair<int, std::string>> expected_rows = {
      {1, "PROGRAMA PARA O CALCULO DA VELOCIDADE MEDIA E DOS COEFICIENTES"},
      {2, "DE CORIOLIS E BOUSSINESQ EM UM PERFIL DE VELOCIDADE DE UM ESCOAMENTO"},
      {3, "EM UM CANAL TRAPEZOIDAL OU PARA UMA LARGURA DE FUNDO GRANDE PARA UM"},
      {4, "ESCOAMENTO BIDIMENSIONAL"},
      {5, ""},
      {6, ""},
      {7, "ENTRE COM O NUMERO DE PONTOS DO PERFIL DE VELOCIDADE"},
      {8, "N=?"},
  };
  for (const auto& [row, line] : expected_rows) {
    EXPECT_EQ(padded(rows[static_cast<size_t>(row - 1)]).substr(0, 78), padded(line).substr(0, 78)) << row;
  }
  for (size_t row = 9; row < 25; ++row) EXPECT_EQ(padded(rows[row]), std::string(80, ' ')) << "row " << row + 1;
  // Light grey (the nearest of the 256 colours) on black.
  const std::string coloured = tmux("capture-pane -e -p -t program -S 0 -E 0");
  EXPECT_NE(coloured.find("38;5;248"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("48;5;16"), std::string::npos) << coloured;
  // The cursor waits after "N=? ".
  EXPECT_EQ(tmux("display-message -p -t program '#{cursor_x} #{cursor_y} #{cursor_flag}'"), "4 7 1\n");
}

class whole_dialogue : public terminal_program, public ::testing::WithParamInterface<dialogue> {};

TEST_P(whole_dialogue, gives_its_result_line_and_a_key_at_the_prompt_ends_the_program) {
  const dialogue& d = GetParam();
  run_dialogue(d.n, d.h, d.b, d.z, d.v, d.y);
  ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
  EXPECT_EQ(find_row("Press any key to continue"), 25);
  const int heading = find_row("     VEL MEDIA   ALFA    BETA");
  ASSERT_NE(heading, 0) << dump();
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[static_cast<size_t>(heading)].substr(0, 12), "       (m/s)");
  EXPECT_EQ(padded(rows[static_cast<size_t>(heading + 1)]).substr(0, d.result.size()), d.result) << dump();

  type("x");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

// A Brazilian machine's locale writes numbers with a decimal comma; the
// calculator reads what is typed and prints its numbers as everywhere else:
// each worked dialogue leaves the very screen it leaves under C.UTF-8.
TEST_P(whole_dialogue, leaves_the_same_screen_under_a_brazilian_locale) {
  const dialogue& d = GetParam();
  const auto finished_screen = [&] {
    run_dialogue(d.n, d.h, d.b, d.z, d.v, d.y);
    EXPECT_TRUE(wait_for_row("Press any key to continue")) << dump();
    EXPECT_TRUE(wait_for_row(d.result)) << dump();
    return screen();
  };
  const std::vector<std::string> under_c = finished_screen();
  stop();

  pane_setup brazilian;
  brazilian.lang = "pt_BR.UTF-8";
  brazilian.locale_path = brazilian_locale_folder();
  const std::string decimal_point =
      run("LOCPATH=" + terminal_e2e::quoted(brazilian.locale_path) + " LC_ALL=pt_BR.UTF-8 locale decimal_point 2>&1");
  ASSERT_EQ(decimal_point, ",\n") << "no pt_BR.UTF-8 locale (localedef needs the package locales)";
  start(brazilian);
  EXPECT_EQ(finished_screen(), under_c) << dump();
  type("x");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(profiles, whole_dialogue, ::testing::ValuesIn(worked_dialogues()));

TEST_F(terminal_program, refused_keystrokes_leave_the_line_unchanged) {
  struct keystroke {
    std::string key;
    bool shows;
  };
  // In order, on the line of N: letters, a second sign and a character
  // outside the screen's code page are refused.
  const std::vector<keystroke> keystrokes = {
      {"a", false}, {"-", true}, {"-", false}, {"1", true}, {"€", false}, {"2", true}, {"+", false},
  };
  std::string line = "N=? ";
  for (const auto& [typed, shows] : keystrokes) {
    SCOPED_TRACE("key " + typed);
    const std::vector<std::string> before = screen();
    type(typed);
    if (shows) {
      line += typed;
      EXPECT_TRUE(wait_for_row(line, 2s)) << dump();
    } else {
      // A digit typed after the refused key shows once both are read: the
      // screen is then as before but for the digit, which Backspace takes back.
      type("9");
      std::vector<std::string> with_digit = before;
      with_digit[7] = padded(line + "9");
      EXPECT_TRUE(wait_until([&] { return screen() == with_digit; }, 2s)) << dump();
      key("BSpace");
      ASSERT_TRUE(wait_until([&] { return screen() == before; }, 2s)) << dump();
    }
  }
}

// Twelve points run past the arrays: six boxes in a row, each answered Yes
// by another of the box's keys; then the result, with nothing of the boxes
// left on the screen.
TEST_F(terminal_program, error_dialogs_for_twelve_points_are_answered_by_keys) {
  std::vector<std::string> heights;
  for (int i = 0; i < 12; ++i) heights.push_back(std::to_string(i));
  run_dialogue("12", "11", "2", "0", std::vector<std::string>(12, "1"), heights);
  const std::vector<std::vector<std::string>> yes_keys = {
      {"y"}, {"Y"}, {"Enter"}, {"Space"}, {"Tab", "Tab", "Enter"}, {"Right", "Left", "Enter"},
  };
  for (size_t i = 0; i < yes_keys.size(); ++i) {
    const std::string line = "Line:" + std::to_string(35 + i);
    SCOPED_TRACE(line);
    ASSERT_TRUE(wait_until([&] { return screen_contains(line); }, 5s)) << dump();
    EXPECT_TRUE(screen_contains("Unhandled Error #9")) << dump();
    EXPECT_TRUE(screen_contains("Subscript out of range")) << dump();
    EXPECT_TRUE(screen_contains("Continue?")) << dump();
    EXPECT_TRUE(screen_contains("[ Yes  ]")) << dump();
    for (const std::string& name : yes_keys[i]) key(name);
  }
  ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
  EXPECT_TRUE(wait_for_row("        0.91     1.21    1.10")) << dump();
  for (const std::string& row : screen()) {
    EXPECT_EQ(row.find("Unhandled"), std::string::npos) << dump();
    EXPECT_EQ(row.find("\u2502"), std::string::npos) << dump();  // the box's side
  }
  type("x");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

TEST_F(terminal_program, point_twenty_one_is_answered_no_and_ends_with_code_0) {
  enter("21", "H=? ");
  enter("1", "B=? ");
  enter("1", "Z=? ");
  enter("0", "ENTRE COM OS VALORES DAS VELOCIDADES");
  for (int i = 0; i < 20; ++i) enter("1");
  ASSERT_TRUE(wait_until([&] { return screen_contains("Unhandled Error #9"); }, 5s)) << dump();
  EXPECT_TRUE(screen_contains("Line:20")) << dump();
  // The box stands over the screen; Tab moves to No, and Enter presses it.
  key("Tab");
  key("Enter");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

TEST_F(terminal_program, ctrl_c_during_an_entry_is_break_and_ends_the_program) {
  type("12");
  ASSERT_TRUE(wait_for_row("N=? 12"));
  key("C-c");
  EXPECT_EQ(wait_exit(), std::optional<int>(0));
  expect_terminal_restored();
}

TEST_F(terminal_program, sigterm_during_an_entry_ends_the_program_in_order) {
  type("12");
  ASSERT_TRUE(wait_for_row("N=? 12"));
  kill(program_pid(), SIGTERM);
  const std::optional<int> code = wait_exit();
  ASSERT_TRUE(code.has_value());
  expect_terminal_restored();
  // SIGTERM acts as the window's close button: the program ends in order
  // with code 0.
  EXPECT_EQ(*code, 0);
}

TEST_F(terminal_program, ctrl_s_pauses_and_the_next_key_only_ends_the_pause) {
  // The keys reach the program in the order typed: the pause holds before
  // the 5 comes.
  key("C-s");
  type("5");  // ends the pause and is consumed
  type("7");
  ASSERT_TRUE(wait_for_row("N=? 7", 2s)) << dump();
  EXPECT_EQ(find_row("N=? 57"), 0);
}

TEST_F(terminal_program, a_pane_smaller_than_80_by_25_shows_a_notice_and_the_program_goes_on) {
  tmux("resize-window -t program -x 60 -y 20");
  ASSERT_TRUE(wait_until([&] { return screen_contains("at least 80 columns"); }, 3s)) << dump();
  type("34");
  std::this_thread::sleep_for(200ms);
  tmux("resize-window -t program -x 80 -y 25");
  ASSERT_TRUE(wait_for_row("N=? 34", 3s)) << dump();
  EXPECT_TRUE(wait_for_row("PROGRAMA PARA O CALCULO")) << dump();
  EXPECT_FALSE(screen_contains("at least 80 columns"));
}

}  // namespace
