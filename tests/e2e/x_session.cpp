// The end-to-end tests' X server, child process, client and screen reader.
#include "tests/e2e/x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/core.h"
#include "display/display.h"

namespace e2e {

using namespace std::chrono_literals;

// ==== The X server ===================================================================

namespace {

// Stays -1 until a server is started; start_x_server returns at once while it is positive, so each
// process starts one server at most.
pid_t server_pid = -1;

}  // namespace

void start_x_server() {
  if (server_pid > 0) return;
  // Xvfb writes its display number to the write end given with -displayfd, and the parent reads it
  // from the other end.
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
  server_pid = fork();
  if (server_pid == 0) {
    close(pipe_ends[0]);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::string fd = std::to_string(pipe_ends[1]);
    // -displayfd: the server takes the first free display and tells us.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // If exec fails, the child ends here, the parent's read sees end of file with no digits, and
    // start_x_server throws.
    _exit(127);
  }
  // The parent closes its own write end so that, once the child has closed its copy or died, the
  // read loop ends instead of blocking.
  close(pipe_ends[1]);
  // The number is read a byte at a time up to the newline; a reply of "1\n" makes the display
  // ":1".
  std::string number;
  char c;
  while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(pipe_ends[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  std::string name = ":" + number;
  // Setting DISPLAY makes XOpenDisplay(nullptr) here, in every x_client, and in children started
  // without a display argument use this server.
  setenv("DISPLAY", name.c_str(), 1);
  // The server answers once it has written its number; make sure.
  if (!wait_until([] {
        Display* d = XOpenDisplay(nullptr);
        if (d) XCloseDisplay(d);
        return d != nullptr;
      }, 10s)) {
    throw std::runtime_error("Xvfb does not answer");
  }
}

void stop_x_server() {
  if (server_pid <= 0) return;
  // SIGTERM, then a blocking waitpid, so the server has been reaped before server_pid is cleared.
  kill(server_pid, SIGTERM);
  waitpid(server_pid, nullptr, 0);
  server_pid = -1;
}

// The condition is checked before the deadline is, so even a zero timeout checks it once, which
// find_window with 0ms relies on; between checks the loop sleeps 10 ms, and the timeout passes
// through patient first.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + patient(timeout);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// ==== The program =======================================================================

program_process::program_process(const std::string& path, const std::vector<std::string>& arguments,
                                 const char* display) {
  // The child's standard output and error both go to this temporary file, which output() reads
  // back and the destructor removes.
  char output_template[] = "/tmp/e2e_output_XXXXXX";
  int output_fd = mkstemp(output_template);
  output_path_ = output_template;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(output_fd, 1);
    dup2(output_fd, 2);
    // The display argument changes DISPLAY in the child only; without it the child inherits the
    // test's DISPLAY.
    if (display) setenv("DISPLAY", display, 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // The parent has no use for the descriptor; the file is reached by its path from here on.
  close(output_fd);
}

// A program still running is killed with SIGKILL and reaped before its output file is unlinked.
program_process::~program_process() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(output_path_.c_str());
}

bool program_process::running() {
  // Once the child has been reaped its status is kept in status_, and later calls return false
  // without calling waitpid again; a child ended by a signal records -1.
  if (status_) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

std::optional<int> program_process::wait_exit(std::chrono::milliseconds timeout) {
  // If the program is still running when the timeout passes, status_ is still empty and so is the
  // result.
  wait_until([this] { return !running(); }, timeout);
  return status_;
}

std::string program_process::output() const {
  std::ifstream file(output_path_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// ==== The client ===========================================================================

namespace {

// A request that fails (a window gone, a picture of a window off the screen)
// fails that one call; the test goes on and reports what it then sees.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

x_client::x_client() {
  // The handler is installed before the connection is opened, and the open is retried for up to 2
  // s while the server comes up.
  XSetErrorHandler(ignore_x_error);
  wait_until([this] { return (display_ = XOpenDisplay(nullptr)) != nullptr; }, 2s);
  if (!display_) throw std::runtime_error(std::string("no X display at ") + (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(unset)"));
}

x_client::~x_client() {
  if (display_) XCloseDisplay(display_);
}

std::string x_client::window_name(Window window) {
  char* name = nullptr;
  std::string result;
  // Reads WM_NAME; a window without one gives an empty string.
  if (XFetchName(display_, window, &name) && name) {
    result = name;
    XFree(name);
  }
  return result;
}

std::string x_client::window_net_name(Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string result;
  // The property is read in any type; count is the number of items it returned, used here as its
  // length in bytes.
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    result.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return result;
}

// Only the root's direct children are searched, viewable ones by WM_NAME, and the first match
// wins; a window a manager has put inside its frame is not among them.
Window x_client::find_window(const std::string& title, std::chrono::milliseconds timeout) {
  Window found = 0;
  wait_until([&] {
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
          window_name(children[i]) == title) {
        found = children[i];
      }
    }
    if (children) XFree(children);
    return found != 0;
  }, timeout);
  return found;
}

void x_client::window_size(Window window, int& width, int& height) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window, &attributes);
  width = attributes.width;
  height = attributes.height;
}

picture x_client::capture(Window window) {
  int width, height;
  window_size(window, width, height);
  return capture(window, 0, 0, width, height);
}

picture x_client::capture(Window window, int x, int y, int width, int height) {
  picture result;
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  // When XGetImage fails, for example for a window off the screen, the picture is returned empty,
  // with no size.
  if (!image) return result;
  result.width = width;
  result.height = height;
  result.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // A 32-bit image is read straight from its rows, bytes_per_line apart; other depths go
      // through XGetPixel, and the mask keeps the low 24 bits of each pixel.
      uint32_t pixel = image->bits_per_pixel == 32
                           ? reinterpret_cast<uint32_t*>(image->data + row * image->bytes_per_line)[column]
                           : static_cast<uint32_t>(XGetPixel(image, column, row));
      result.pixels[static_cast<size_t>(row) * width + column] = pixel & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return result;
}

void x_client::watch_destroy(Window window) {
  // DestroyNotify is only delivered for windows whose structure events were selected before they
  // went, so this must come before wait_destroyed.
  XSelectInput(display_, window, StructureNotifyMask);
  XSync(display_, False);
}

bool x_client::wait_destroyed(Window window, std::chrono::milliseconds timeout) {
  return wait_until(
      [&] {
        // The sync pulls in any events the server has pending before the queue is searched for
        // this window's DestroyNotify.
        XSync(display_, False);
        XEvent event;
        return XCheckTypedWindowEvent(display_, window, DestroyNotify, &event) == True;
      },
      timeout);
}

void x_client::focus(Window window) {
  // Without a window manager the window stays where the toolkit put it,
  // one pixel off the screen's top-left corner; place it as a manager would.
  XMoveWindow(display_, window, 0, 0);
  XSync(display_, False);
  // The focus is set and then the pointer is moved to the window's centre.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  int width, height;
  window_size(window, width, height);
  XWarpPointer(display_, None, window, 0, 0, 0, 0, width / 2, height / 2);
  XSync(display_, False);
}

void x_client::key_down(unsigned long keysym) {
  // The key goes to the server by keycode through XTEST, and the flush sends it without waiting
  // for a reply.
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
  XFlush(display_);
}

void x_client::key_up(unsigned long keysym) {
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), False, CurrentTime);
  XFlush(display_);
}

namespace {

// Runs xdotool with the arguments on the test's X server and waits for it.
void run_xdotool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = "xdotool";
  argv.push_back(program.data());
  // execvp takes non-const char pointers, so the arguments are copied into strings that live until
  // waitpid returns.
  std::vector<std::string> copies(arguments);
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    execvp("xdotool", argv.data());
    _exit(127);
  }
  int status = 0;
  // A failed or missing xdotool is only reported on standard error; the test goes on and its later
  // checks show what was lost.
  if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "xdotool failed (is it installed?)\n");
  }
}

// xdotool's name of a key with its modifiers held: "Control_L+Pause".
std::string key_chord(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
  // Each modifier name is followed by "+": XK_Return with {XK_Alt_L} gives "Alt_L+Return".
  std::string chord;
  for (unsigned long modifier : modifiers) {
    chord += XKeysymToString(modifier);
    chord += '+';
  }
  return chord + XKeysymToString(keysym);
}

}  // namespace

void x_client::key(unsigned long keysym, const std::vector<unsigned long>& modifiers) {
  run_xdotool({"key", "--delay", "15", key_chord(keysym, modifiers)});
  XSync(display_, False);
}

void x_client::type(const std::string& text) {
  // One xdotool call types the whole text, a key every 15 ms: a person's
  // pace, while the program polls its keys every 10 ms.
  std::vector<std::string> arguments = {"key", "--delay", "15"};
  for (char c : text) {
    KeySym symbol;
    switch (c) {
      case '\n': symbol = XK_Return; break;
      case '.': symbol = XK_period; break;
      case '-': symbol = XK_minus; break;
      case '+': symbol = XK_plus; break;
      case ' ': symbol = XK_space; break;
      case '\b': symbol = XK_BackSpace; break;
      // A Latin-1 character is its own keysym value, so 'a' is XK_a.
      default: symbol = static_cast<KeySym>(static_cast<unsigned char>(c)); break;  // Latin-1 keysyms
    }
    KeyCode code = XKeysymToKeycode(display_, symbol);
    // A symbol that is not at level 0 of its keycode needs Shift: the keycode of 'N' gives 'n' at
    // level 0, so it is sent as "Shift_L+N".
    bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
    arguments.push_back(shifted ? key_chord(symbol, {XK_Shift_L}) : key_chord(symbol, {}));
  }
  run_xdotool(arguments);
  XSync(display_, False);
}

void x_client::click(int root_x, int root_y) {
  // Screen -1 moves the pointer on the current screen, then button 1 is pressed and released
  // there.
  XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

// A WM_PROTOCOLS message carrying WM_DELETE_WINDOW goes to the window itself, as from a manager's
// close button.
void x_client::send_close_request(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

// ==== The screen reader ===========================================================================

namespace {

using glyph_mask = std::array<uint8_t, 16>;  // one byte per row, bit 7 the left pixel

// Every 8 x 16 glyph of the built-in font, to its character; where glyphs
// look alike the printable ASCII one wins.
const std::map<glyph_mask, char>& glyph_table() {
  // The table is built once, on first use, after init_fonts; the font gives one byte per pixel,
  // 128 bytes per character.
  static const std::map<glyph_mask, char> table = [] {
    rt::init_fonts();
    const uint8_t* font = rt::font_8x16();
    std::map<glyph_mask, char> glyphs;
    auto add = [&](int character) {
      glyph_mask mask{};
      for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 8; ++column) {
          if (font[character * 128 + row * 8 + column]) mask[static_cast<size_t>(row)] |= static_cast<uint8_t>(0x80 >> column);
        }
      }
      glyphs.emplace(mask, static_cast<char>(character));
    };
    // emplace never replaces a mask already present, so adding printable ASCII first lets those
    // characters win over look-alikes from the full 0 to 255 pass.
    for (int c = 32; c < 127; ++c) add(c);
    for (int c = 0; c < 256; ++c) add(c);
    return glyphs;
  }();
  return table;
}

}  // namespace

screen_text read_screen(const picture& screen) {
  screen_text text;
  // Only a 640x400 picture, 80 by 25 cells of 8 by 16 pixels, is read; any other size gives no
  // rows.
  if (screen.width != 640 || screen.height != 400) return text;
  const auto& glyphs = glyph_table();
  // Cells start as '\x01', which stays for a cell of more than two colours or one whose mask
  // matches no glyph.
  text.rows.assign(25, std::string(80, '\x01'));
  text.foreground.assign(25 * 80, 0);
  text.background.assign(25 * 80, 0);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      // The background is the colour of the cell's top-left pixel when the
      // glyph leaves it dark, which every character of the text does; a
      // cell of two colours is matched both ways round.
      std::vector<uint32_t> colours;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          uint32_t c = screen.at(column * 8 + x, row * 16 + y);
          if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
      }
      size_t cell = static_cast<size_t>(row) * 80 + column;
      if (colours.size() == 1) {
        text.rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = ' ';
        text.background[cell] = colours[0];
        continue;
      }
      if (colours.size() != 2) continue;
      // colours[0] is the top-left pixel, found first, so trying lit = 1 first takes that pixel as
      // the background.
      for (int lit : {1, 0}) {  // the top-left colour is most likely the background
        glyph_mask mask{};
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 8; ++x) {
            if (screen.at(column * 8 + x, row * 16 + y) == colours[static_cast<size_t>(lit)]) {
              mask[static_cast<size_t>(y)] |= static_cast<uint8_t>(0x80 >> x);
            }
          }
        }
        auto found = glyphs.find(mask);
        if (found != glyphs.end()) {
          text.rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = found->second;
          text.foreground[cell] = colours[static_cast<size_t>(lit)];
          text.background[cell] = colours[static_cast<size_t>(1 - lit)];
          break;
        }
      }
    }
  }
  return text;
}

int find_row(const screen_text& text, const std::string& prefix) {
  for (size_t i = 0; i < text.rows.size(); ++i) {
    // The row number is one-based and 0 means no match, so the result also serves as a truth
    // value; an empty prefix matches row 1.
    if (text.rows[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace e2e
