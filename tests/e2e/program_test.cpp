// The calculator in its real window, used as a person would: reading the
// screen from the window's pixels, typing with the keyboard, answering the
// error dialog, closing the window, and Alt+Enter through full screen.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/e2e/measure.h"
#include "tests/e2e/worked_dialogues.h"
#include "tests/e2e/x_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t light_grey = 0xAAAAAA;
constexpr uint32_t black = 0x000000;

class program_window : public ::testing::Test {
 protected:
  void SetUp() override {
    program = std::make_unique<program_process>(VP_PROGRAM_PATH);
    window = client.find_window("Untitled", 10s);
    ASSERT_NE(window, 0u) << program->output();
    client.focus(window);
    ASSERT_TRUE(wait_for_row("N=? ")) << dump();
  }

  screen_text screen() { return read_screen(client.capture(window)); }

  bool wait_for_row(const std::string& prefix, std::chrono::milliseconds timeout = 5s) {
    return wait_until([&] { return find_row(screen(), prefix) != 0; }, timeout);
  }

  // Types one value and Enter, then waits for the next prompt (if given).
  void enter(const std::string& value, const std::string& next_prompt = "") {
    client.type(value + "\n");
    if (!next_prompt.empty()) {
      ASSERT_TRUE(wait_for_row(next_prompt)) << "after " << value << "\n" << dump();
    }
  }

  std::string dump() {
    std::string text;
    for (const auto& row : screen().rows) text += "|" + row + "|\n";
    return text;
  }

  // The dialogue: N, H, B and Z, then the velocities, then the heights.
  void run_dialogue(const std::string& n, const std::string& h, const std::string& b, const std::string& z,
                    const std::vector<std::string>& v, const std::vector<std::string>& y) {
    enter(n, "H=? ");
    enter(h, "B=? ");
    enter(b, "Z=? ");
    enter(z, "ENTRE COM OS VALORES DAS VELOCIDADES");
    for (const auto& value : v) enter(value);
    ASSERT_TRUE(wait_for_row("ENTRE COM OS VALORES CORRESPONDENTES")) << dump();
    for (const auto& value : y) enter(value);
  }

  x_client client;
  std::unique_ptr<program_process> program;
  Window window = 0;
};

TEST_F(program_window, opens_untitled_at_640_by_400_with_a_fixed_size) {
  EXPECT_EQ(client.window_name(window), "Untitled");
  int width = 0, height = 0;
  client.window_size(window, width, height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 400);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(client.display(), window, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ(hints.min_width, 640);
  EXPECT_EQ(hints.max_width, 640);
  EXPECT_EQ(hints.min_height, 400);
  EXPECT_EQ(hints.max_height, 400);
}

TEST_F(program_window, shows_the_title_screen_in_light_grey_on_black) {
  screen_text text = screen();
  const std::vector<std::pair<int, std::string>> expected_rows = {
      {1, "PROGRAMA PARA O CALCULO DA VELOCIDADE MEDIA E DOS COEFICIENTES"},
      {2, "DE CORIOLIS E BOUSSINESQ EM UM PERFIL DE VELOCIDADE DE UM ESCOAMENTO"},
      {3, "EM UM CANAL TRAPEZOIDAL OU PARA UMA LARGURA DE FUNDO GRANDE PARA UM"},
      {4, "ESCOAMENTO BIDIMENSIONAL"},
      {5, ""},
      {6, ""},
      {7, "ENTRE COM O NUMERO DE PONTOS DO PERFIL DE VELOCIDADE"},
  };
  for (const auto& [row, line] : expected_rows) {
    std::string padded = line + std::string(80 - line.size(), ' ');
    EXPECT_EQ(text.rows[static_cast<size_t>(row - 1)], padded) << "row " << row;
  }
  EXPECT_EQ(text.rows[7].substr(0, 4), "N=? ");
  for (size_t row = 9; row < 25; ++row) EXPECT_EQ(text.rows[row], std::string(80, ' ')) << "row " << row + 1;

  // Every lit pixel of the title is light grey, every other pixel black.
  for (size_t cell = 0; cell < 4 * 80; ++cell) {
    EXPECT_EQ(text.background[cell], black) << "cell " << cell;
    if (text.rows[cell / 80][cell % 80] != ' ') {
      EXPECT_EQ(text.foreground[cell], light_grey) << "cell " << cell;
    }
  }
}

class whole_dialogue : public program_window, public ::testing::WithParamInterface<dialogue> {};

TEST_P(whole_dialogue, gives_its_result_line_and_a_key_at_the_prompt_ends_the_program) {
  const dialogue& d = GetParam();
  run_dialogue(d.n, d.h, d.b, d.z, d.v, d.y);
  ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
  screen_text text = screen();
  EXPECT_EQ(find_row(text, "Press any key to continue"), 25);
  int heading = find_row(text, "     VEL MEDIA   ALFA    BETA");
  ASSERT_NE(heading, 0) << dump();
  EXPECT_EQ(text.rows[static_cast<size_t>(heading)].substr(0, 12), "       (m/s)");
  EXPECT_EQ(text.rows[static_cast<size_t>(heading + 1)].substr(0, d.result.size()), d.result) << dump();

  client.type("x");
  EXPECT_EQ(program->wait_exit(3s), std::optional<int>(0)) << program->output();
}

INSTANTIATE_TEST_SUITE_P(profiles, whole_dialogue, ::testing::ValuesIn(worked_dialogues()));

TEST_F(program_window, refused_keystrokes_leave_the_screen_unchanged) {
  struct keystroke {
    std::string key;
    bool shows;
  };
  // In order, on the line of N: letters and a second sign are refused.
  const std::vector<keystroke> keystrokes = {
      {"a", false}, {"-", true}, {"-", false}, {"1", true}, {"x", false}, {"2", true}, {"+", false},
  };
  std::string line = "N=? ";
  for (const auto& [key, shows] : keystrokes) {
    SCOPED_TRACE("key " + key);
    screen_text before = screen();
    client.type(key);
    if (shows) {
      line += key;
      EXPECT_TRUE(wait_for_row(line, 2s)) << dump();
    } else {
      // A digit typed after the refused key shows once both are read (the
      // echo of a refused key may show for a frame before it is taken back;
      // the digit takes its place): the screen is then as before but for the
      // digit and the cursor, which may blink. Backspace takes the digit back.
      client.type("9");
      const auto as_before_but_the_line = [&](const std::string& shown) {
        const screen_text now = screen();
        if (now.rows.size() != 25) return false;
        for (size_t row = 0; row < 25; ++row) {
          const std::string& was = before.rows[row];
          const std::string& is = now.rows[row];
          const bool same = row == 7 ? is.substr(0, shown.size()) == shown && is[shown.size()] != '9' &&
                                           is.substr(shown.size() + 1) == was.substr(shown.size() + 1)
                                     : is == was;
          if (!same) return false;
        }
        return true;
      };
      EXPECT_TRUE(wait_until([&] { return as_before_but_the_line(line + "9"); }, 2s)) << dump();
      client.key(XK_BackSpace);
      ASSERT_TRUE(wait_until([&] { return as_before_but_the_line(line); }, 2s)) << dump();
    }
  }
}

TEST_F(program_window, error_dialog_for_twelve_points_is_answered_by_keys) {
  std::vector<std::string> velocities(12, "1");
  std::vector<std::string> heights;
  for (int i = 0; i < 12; ++i) heights.push_back(std::to_string(i) + ".1");
  run_dialogue("12", "12", "1", "0", velocities, heights);

  // Yes goes on to the next failing statement; No ends the program.
  Window box = client.find_window("Unhandled Error #9", 5s);
  ASSERT_NE(box, 0u) << dump();
  EXPECT_EQ(client.window_net_name(box), "Unhandled Error #9");
  client.watch_destroy(box);
  client.key(XK_y);
  ASSERT_TRUE(client.wait_destroyed(box, 3s));
  box = client.find_window("Unhandled Error #9", 5s);
  ASSERT_NE(box, 0u);
  EXPECT_TRUE(program->running());
  client.key(XK_n);
  EXPECT_EQ(program->wait_exit(3s), std::optional<int>(0)) << program->output();
}

TEST_F(program_window, close_request_during_line_entry_ends_with_exit_code_0) {
  client.type("12");
  ASSERT_TRUE(wait_for_row("N=? 12"));
  client.send_close_request(window);
  EXPECT_EQ(program->wait_exit(3s), std::optional<int>(0)) << program->output();
}

TEST_F(program_window, ctrl_pause_is_break_and_ends_the_program) {
  client.key(XK_Pause, {XK_Control_L});
  EXPECT_EQ(program->wait_exit(3s), std::optional<int>(0)) << program->output();
}

TEST_F(program_window, pause_holds_the_screen_and_the_next_key_only_ends_the_pause) {
  // The keys reach the program in the order typed: the pause holds before
  // the 5 comes.
  client.key(XK_Pause);
  client.type("5");  // ends the pause and is consumed
  client.type("7");
  ASSERT_TRUE(wait_for_row("N=? 7", 2s)) << dump();
  EXPECT_EQ(find_row(screen(), "N=? 57"), 0);
}

TEST_F(program_window, a_resized_window_returns_to_the_frame_size) {
  XResizeWindow(client.display(), window, 900, 700);
  XSync(client.display(), False);
  int width = 0, height = 0;
  EXPECT_TRUE(wait_until([&] {
    client.window_size(window, width, height);
    return width == 640 && height == 400;
  }, 3s)) << width << "x" << height;
  EXPECT_TRUE(wait_for_row("N=? ", 2s)) << dump();
}

// The first window row with a lit pixel, or -1.
int first_lit_row(const picture& p) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (p.at(x, y) != black) return y;
    }
  }
  return -1;
}

TEST_F(program_window, alt_enter_passes_through_the_full_screen_states_and_back) {
  picture windowed = client.capture(window);
  int frame_top = first_lit_row(windowed);
  ASSERT_GE(frame_top, 0);

  struct state {
    int width, height;
    int first_lit_row;  // where the frame's first lit row lands
    bool smooth;        // linear filtering mixes grey and black
  };
  // Stretched: 1280 / 640 = 2 across, 1024 / 400 = 2.56 down. Aspect kept:
  // 1280 x 799 at rows 113 to 911, black bars above and below.
  const int stretched_top = static_cast<int>(frame_top * 2.56 + 0.5);
  const int kept_top = 113 + static_cast<int>(frame_top * 1.9975 + 0.5);
  const std::vector<state> states = {
      {1280, 1024, stretched_top, false}, {1280, 1024, stretched_top, true}, {1280, 1024, kept_top, false},
      {1280, 1024, kept_top, true},       {640, 400, frame_top, false},
  };
  for (size_t i = 0; i < states.size(); ++i) {
    SCOPED_TRACE("Alt+Enter " + std::to_string(i + 1));
    const state& expected = states[i];
    client.key(XK_Return, {XK_Alt_L});
    picture shown;
    auto only_two_colours = [&] {
      return std::all_of(shown.pixels.begin(), shown.pixels.end(),
                         [](uint32_t c) { return c == black || c == light_grey; });
    };
    int width = 0, height = 0;
    EXPECT_TRUE(wait_until([&] {
      client.window_size(window, width, height);
      if (width != expected.width || height != expected.height) return false;
      shown = client.capture(window);
      return std::abs(first_lit_row(shown) - expected.first_lit_row) <= 1 && only_two_colours() != expected.smooth;
    }, 3s)) << width << "x" << height << ", first lit row " << first_lit_row(shown);
  }
  // Back in the window, the same text (the cursor may have blinked).
  auto without_cursor = [](screen_text text) {
    for (auto& row : text.rows) std::replace(row.begin(), row.end(), '\x01', ' ');
    return text.rows;
  };
  // The window may be blank for a moment after its return.
  screen_text back;
  wait_until([&] {
    back = read_screen(client.capture(window));
    return without_cursor(back) == without_cursor(read_screen(windowed));
  }, 3s);
  EXPECT_EQ(without_cursor(back), without_cursor(read_screen(windowed)));
}

long resident_kilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The calculator's unnamed threads in the order they start.
const std::vector<std::string> program_threads = {"main", "program", "timer", "housekeeping"};

// The figures a person feels: how soon a typed key shows, and what the
// program costs while it waits for one. The same key presses are timed on
// a minimal window program under the same X server, as the measure of what
// the window system itself costs.
TEST_F(program_window, keys_show_within_a_few_frames_and_waiting_costs_little) {
  // The cell after "N=? ": a "1" appears there, and Backspace takes it away.
  // Both windows are read the same way while the time runs, so that the
  // reading costs both the same: one pixel of the cell, which the stroke of
  // the "1" lights (column 3 of row 8) and the cursor's lines do not.
  auto cell_lit = [&](Window shown) {
    picture strip = client.capture(shown, 0, 7 * 16, 640, 16);
    return strip.pixels.size() == 640 * 16 && strip.at(4 * 8 + 3, 8) != black;
  };
  latency_figures figures = measure_key_latency(client, XK_1, XK_BackSpace, 40, [&](int press) {
    return cell_lit(window) == (press % 2 == 0);
  });
  ASSERT_TRUE(figures.complete) << dump();
  // The pixel read was the "1" itself.
  client.type("1");
  ASSERT_TRUE(wait_for_row("N=? 1")) << dump();
  EXPECT_TRUE(cell_lit(window));
  client.key(XK_BackSpace);
  ASSERT_TRUE(wait_until([&] { return find_row(screen(), "N=? 1") == 0; }, 5s)) << dump();

  waiting_cost cost = measure_waiting(program->pid(), 10s, program_threads);
  long resident = resident_kilobytes(program->pid());

  // The reference: its lit cell is the same cell, read from the same strip.
  latency_figures reference_figures;
  {
    program_process reference(REFERENCE_PROGRAM_PATH);
    Window reference_window = client.find_window("Reference", 10s);
    ASSERT_NE(reference_window, 0u) << reference.output();
    client.focus(reference_window);
    std::this_thread::sleep_for(200ms);
    reference_figures = measure_key_latency(client, XK_1, XK_BackSpace, 40, [&](int press) {
      return cell_lit(reference_window) == (press % 2 == 0);
    });
  }
  ASSERT_TRUE(reference_figures.complete);

  std::printf("key to pixels over %d keys: median %.1f ms, 95th percentile %.1f ms\n", figures.keys,
              figures.median_ms, figures.p95_ms);
  std::printf("reference window, same keys: median %.1f ms, 95th percentile %.1f ms; ratio %.1f (median), %.1f (p95)\n",
              reference_figures.median_ms, reference_figures.p95_ms, figures.median_ms / reference_figures.median_ms,
              figures.p95_ms / reference_figures.p95_ms);
  std::printf("waiting at a line entry: %s, resident %ld kB\n", describe(cost).c_str(), resident);
  RecordProperty("key_latency_median_ms", std::to_string(figures.median_ms));
  RecordProperty("key_latency_p95_ms", std::to_string(figures.p95_ms));
  RecordProperty("reference_latency_median_ms", std::to_string(reference_figures.median_ms));
  RecordProperty("reference_latency_p95_ms", std::to_string(reference_figures.p95_ms));
  RecordProperty("idle_cpu_percent", std::to_string(cost.share * 100));
  RecordProperty("resident_kb", std::to_string(resident));
  // Generous bounds: the machine may be busy.
  EXPECT_LT(figures.median_ms, 100.0);
  EXPECT_LT(figures.p95_ms, 250.0);
  EXPECT_LT(cost.share, 0.5);
}

// What the program costs while it waits at the closing prompt, and while an
// error box waits for its answer.
TEST_F(program_window, waiting_at_the_closing_prompt_costs_little) {
  run_dialogue("2", "1", "2", "1", {"1", "1"}, {"0", "1"});
  ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
  waiting_cost cost = measure_waiting(program->pid(), 10s, program_threads);
  std::printf("waiting at the closing prompt: %s\n", describe(cost).c_str());
  RecordProperty("closing_prompt_cpu_percent", std::to_string(cost.share * 100));
  EXPECT_LT(cost.share, 0.5);
  client.type("x");
  EXPECT_EQ(program->wait_exit(3s), std::optional<int>(0)) << program->output();
}

// At the closing prompt nothing blinks, so no new frame comes: a window
// that was covered must be redrawn from the frame it shows.
TEST_F(program_window, an_uncovered_window_is_redrawn_although_nothing_changed) {
  run_dialogue("2", "1", "2", "1", {"1", "1"}, {"0", "1"});
  ASSERT_TRUE(wait_for_row("Press any key to continue")) << dump();
  // The last frames are shown: the screen reads the same twice in a row.
  std::this_thread::sleep_for(300ms);
  screen_text before = screen();
  wait_until([&] {
    const screen_text now = screen();
    const bool settled = now.rows == before.rows;
    before = now;
    return settled;
  }, 2s);

  Display* display = client.display();
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  Window cover = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1280, 1024, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, cover);
  XSync(display, False);
  std::this_thread::sleep_for(300ms);
  XDestroyWindow(display, cover);
  XSync(display, False);

  EXPECT_TRUE(wait_until([&] { return screen().rows == before.rows; }, 2s)) << dump();
  client.type("x");
  EXPECT_EQ(program->wait_exit(3s), std::optional<int>(0)) << program->output();
}

TEST_F(program_window, waiting_for_an_answer_in_the_error_box_costs_little) {
  run_dialogue("12", "12", "1", "0", std::vector<std::string>(12, "1"),
               {"0.1", "1.1", "2.1", "3.1", "4.1", "5.1", "6.1", "7.1", "8.1", "9.1", "10.1", "11.1"});
  Window box = client.find_window("Unhandled Error #9", 5s);
  ASSERT_NE(box, 0u) << dump();
  waiting_cost cost = measure_waiting(program->pid(), 10s, program_threads);
  std::printf("waiting in the error box: %s\n", describe(cost).c_str());
  RecordProperty("error_box_cpu_percent", std::to_string(cost.share * 100));
  EXPECT_LT(cost.share, 0.5);
  client.key(XK_n);
  EXPECT_EQ(program->wait_exit(3s), std::optional<int>(0)) << program->output();
}

// From exec to the title screen's first row in the window's pixels, five
// starts, beside the minimal program's exec to its mapped window under the
// same X server. The figures are printed; the bound is only a sanity check.
TEST(program_start, shows_the_title_screen_soon_after_exec) {
  x_client client;
  using clock = std::chrono::steady_clock;
  auto poll_until = [](const std::function<bool()>& condition) {
    const clock::time_point deadline = clock::now() + 20s;
    while (!condition()) {
      if (clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  };
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::vector<double> program_ms, reference_ms;
  for (int run = 0; run < 5; ++run) {
    {
      const clock::time_point start = clock::now();
      program_process program(VP_PROGRAM_PATH);
      Window window = 0;
      ASSERT_TRUE(poll_until([&] {
        if (window == 0) {
          window = client.find_window("Untitled", 0ms);
          if (window == 0) return false;
          client.focus(window);  // placed on the screen, as a window manager would
        }
        // The first row's strip, read as the top of a screen.
        picture strip = client.capture(window, 0, 0, 640, 16);
        if (strip.pixels.size() != 640 * 16) return false;
        strip.height = 400;
        strip.pixels.resize(640 * 400, 0);
        const std::string first_row = read_screen(strip).rows[0];
        return first_row.find_first_not_of(" \x01") != std::string::npos;
      })) << program.output();
      program_ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - start).count());
    }
    {
      const clock::time_point start = clock::now();
      program_process reference(REFERENCE_PROGRAM_PATH);
      ASSERT_TRUE(poll_until([&] { return client.find_window("Reference", 0ms) != 0; })) << reference.output();
      reference_ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - start).count());
    }
  }
  const double program_median = median(program_ms);
  const double reference_median = median(reference_ms);
  std::printf("exec to the title screen, median of 5: %.0f ms; minimal program to its window: %.0f ms; ratio %.2f\n",
              program_median, reference_median, program_median / reference_median);
  RecordProperty("start_to_title_ms", std::to_string(program_median));
  RecordProperty("reference_start_ms", std::to_string(reference_median));
  EXPECT_LT(program_median, 20000.0);
}

TEST(program_without_display, exits_with_code_1) {
  program_process program(VP_PROGRAM_PATH, {}, ":9999");
  EXPECT_EQ(program.wait_exit(5s), std::optional<int>(1)) << program.output();
}

}  // namespace
}  // namespace e2e
