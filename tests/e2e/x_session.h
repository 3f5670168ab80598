// What the end-to-end tests need to act as a person at the screen: their
// own X server, the program as a child process, a client connection that
// finds windows, types keys with xdotool, reads pixels back and sends the
// window manager's close request, and a reader that turns the 640 x 400
// picture back into the 80 x 25 characters and colours.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// ---- The X server ---------------------------------------------------------------

// Starts Xvfb on a free display (1280 x 1024 x 24) once per test program and
// points $DISPLAY at it; stopped when the program ends.
void start_x_server();
void stop_x_server();

// ---- The program ------------------------------------------------------------------

class program_process {
 public:
  explicit program_process(const std::string& path, const std::vector<std::string>& arguments = {},
                           const char* display = nullptr);
  ~program_process();  // kills the child if it still runs
  pid_t pid() const { return pid_; }
  // The exit code once the process ended within the timeout (-1 on a signal).
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  std::string output() const;  // what it wrote to stdout and stderr

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string output_path_;
};

// ---- The client ----------------------------------------------------------------------

struct picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  bool operator==(const picture&) const = default;
};

class x_client {
 public:
  x_client();
  ~x_client();
  Display* display() const { return display_; }

  // A top-level window whose WM_NAME is title (0 when none within timeout).
  Window find_window(const std::string& title, std::chrono::milliseconds timeout);
  std::string window_name(Window window);
  std::string window_net_name(Window window);
  void window_size(Window window, int& width, int& height);
  picture capture(Window window);
  picture capture(Window window, int x, int y, int width, int height);

  // Asks to be told when window is destroyed; call it before acting on the
  // window. A new window may take over the same id once the old one is gone.
  void watch_destroy(Window window);
  bool wait_destroyed(Window window, std::chrono::milliseconds timeout);
  // Gives the window the keyboard and puts the pointer over it.
  void focus(Window window);
  // One key (a keysym) typed with xdotool, with the modifier keysyms held.
  void key(unsigned long keysym, const std::vector<unsigned long>& modifiers = {});
  // A bare press or release through XTEST, timed exactly (latency measurement).
  void key_down(unsigned long keysym);
  void key_up(unsigned long keysym);
  // Types text with xdotool: characters, '\n' for Enter, '\b' for Backspace.
  void type(const std::string& text);
  void click(int root_x, int root_y);
  // The close request that a window manager sends.
  void send_close_request(Window window);

 private:
  Display* display_ = nullptr;
};

// Deadlines in the tests are what a quiet machine needs; every wait allows
// this many times as much, as a loaded 2-core machine may need.
inline constexpr int loaded_machine_factor = 5;
inline std::chrono::milliseconds patient(std::chrono::milliseconds quiet) { return quiet * loaded_machine_factor; }

// Polls condition every 10 ms until it holds (true) or patient(timeout) has passed (false).
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// ---- The screen reader ------------------------------------------------------------------

struct screen_text {
  std::vector<std::string> rows;  // 25 rows of 80 characters (unknown cells '\x01')
  std::vector<uint32_t> foreground;  // per cell, the colour of its lit pixels (0 when none)
  std::vector<uint32_t> background;
};

// Reads a 640 x 400 picture as 80 x 25 cells of the 8 x 16 font.
screen_text read_screen(const picture& screen);

// Row (1-based) of the first row that starts with prefix; 0 when none.
int find_row(const screen_text& text, const std::string& prefix);

}  // namespace e2e
