// The calculator under a real window manager (openbox), which honours the
// hints a window gives about its owner and modality: with an error box
// open, a person can still click the main window, type into it and switch
// it to full screen, while the box stays above and is answered first.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The values of a window's property of 32-bit items (atoms or window ids).
std::vector<unsigned long> long_property(Display* display, Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual, &format,
                         &count, &after, &data) == Success &&
      data) {
    const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
    XFree(data);
  }
  return values;
}

class under_window_manager : public ::testing::Test {
 protected:
  void SetUp() override {
    window_manager = std::make_unique<program_process>("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"});
    ASSERT_TRUE(wait_until([&] {
      return !long_property(client.display(), root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
    }, 60s)) << "openbox did not start (is it installed?) " << window_manager->output();
    program = std::make_unique<program_process>(VP_PROGRAM_PATH);
    window = find_client("Untitled", 60s);
    ASSERT_NE(window, 0u) << program->output();
    click(window);
    ASSERT_TRUE(wait_for_row("N=? ")) << dump();
  }

  Window root() { return DefaultRootWindow(client.display()); }

  // A managed window by its title, from the manager's list of clients
  // (the windows themselves sit inside the manager's frames).
  Window find_client(const std::string& title, std::chrono::milliseconds timeout) {
    Window found = 0;
    wait_until([&] {
      for (unsigned long id : long_property(client.display(), root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
        XWindowAttributes attributes;
        if (client.window_name(id) == title && XGetWindowAttributes(client.display(), id, &attributes) &&
            attributes.map_state == IsViewable) {
          found = id;
        }
      }
      return found != 0;
    }, timeout);
    return found;
  }

  Window focused_window() {
    Window focus;
    int revert;
    XGetInputFocus(client.display(), &focus, &revert);
    return focus;
  }

  // A click near the top-left corner of a window, where neither the
  // program's window nor the box has anything to press.
  void click(Window target) {
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(client.display(), target, root(), 4, 4, &x, &y, &child);
    client.click(x, y);
  }

  // The manager's frame around a client: its ancestor just below the root.
  Window frame_of(Window target) {
    for (;;) {
      Window root_window, parent;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(client.display(), target, &root_window, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root_window) return target;
      target = parent;
    }
  }

  // Whether the first window is stacked above the second.
  bool stacked_above(Window upper, Window lower) {
    const Window upper_frame = frame_of(upper), lower_frame = frame_of(lower);
    Window root_window, parent;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(client.display(), root(), &root_window, &parent, &children, &count);
    int upper_index = -1, lower_index = -1;
    for (unsigned i = 0; i < count; ++i) {  // bottom to top
      if (children[i] == upper_frame) upper_index = static_cast<int>(i);
      if (children[i] == lower_frame) lower_index = static_cast<int>(i);
    }
    if (children) XFree(children);
    return upper_index >= 0 && lower_index >= 0 && upper_index > lower_index;
  }

  bool has_size(Window target, int width, int height) {
    int w = 0, h = 0;
    client.window_size(target, w, h);
    return w == width && h == height;
  }

  screen_text screen() { return read_screen(client.capture(window)); }

  // Point 21 lies beyond the arrays: its prompt brings the error box for
  // line 20 at once.
  void open_error_box(Window& box) {
    client.type("21\n1\n1\n0\n");
    ASSERT_TRUE(wait_for_row("ENTRE COM OS VALORES DAS VELOCIDADES")) << dump();
    for (int i = 0; i < 20; ++i) client.type("1\n");
    box = find_client("Unhandled Error #9", 60s);
    ASSERT_NE(box, 0u) << dump();
  }

  bool wait_for_row(const std::string& prefix, std::chrono::milliseconds timeout = 5s) {
    return wait_until([&] { return find_row(screen(), prefix) != 0; }, timeout);
  }

  std::string dump() {
    std::string text;
    for (const auto& row : screen().rows) text += "|" + row + "|\n";
    return text;
  }

  x_client client;
  std::unique_ptr<program_process> window_manager;  // ends after the program
  std::unique_ptr<program_process> program;
  Window window = 0;
};

// With the error box open, Yes goes on to the heights.
TEST_F(under_window_manager, the_main_window_takes_keys_and_alt_enter_while_the_box_is_open) {
  Window box = 0;
  ASSERT_NO_FATAL_FAILURE(open_error_box(box));

  // The box comes up focused and above the main window, which it does not own.
  EXPECT_TRUE(wait_until([&] { return focused_window() == box; }, 30s));
  EXPECT_TRUE(stacked_above(box, window));
  Window owner = 0;
  EXPECT_FALSE(XGetTransientForHint(client.display(), box, &owner));

  // A click gives the main window the keyboard; its key waits in the key
  // buffer while the program waits for the answer.
  click(window);
  ASSERT_TRUE(wait_until([&] { return focused_window() == window; }, 30s)) << "the manager kept the focus on the box";
  client.type("7");

  // Alt+Enter goes to full screen and, after the four full-screen states,
  // back to the window, with the box still above it. (While the focused
  // window fills the screen, the manager stacks it over everything.)
  client.key(XK_Return, {XK_Alt_L});
  EXPECT_TRUE(wait_until([&] { return has_size(window, 1280, 1024); }, 30s)) << "no full screen";
  for (int i = 0; i < 4; ++i) client.key(XK_Return, {XK_Alt_L});
  ASSERT_TRUE(wait_until([&] { return has_size(window, 640, 400); }, 30s)) << "not back in the window";
  EXPECT_TRUE(wait_until([&] { return stacked_above(box, window); }, 30s));

  // Yes: the heights are asked for, and the 7 typed meanwhile is there.
  click(box);
  ASSERT_TRUE(wait_until([&] { return focused_window() == box; }, 30s));
  client.key(XK_y);
  EXPECT_TRUE(wait_for_row("Y( 1 )=? 7")) << dump();
}

// In full screen the main window has the focus and fills the screen; the
// box is still seen above it, and back in the window it has no owner again.
TEST_F(under_window_manager, the_box_stays_above_the_full_screen_window) {
  Window box = 0;
  ASSERT_NO_FATAL_FAILURE(open_error_box(box));
  click(window);
  ASSERT_TRUE(wait_until([&] { return focused_window() == window; }, 30s));

  client.key(XK_Return, {XK_Alt_L});
  ASSERT_TRUE(wait_until([&] { return has_size(window, 1280, 1024); }, 30s)) << "no full screen";
  EXPECT_TRUE(wait_until([&] { return stacked_above(box, window); }, 30s)) << "the box is hidden";
  EXPECT_EQ(focused_window(), window);
  for (int i = 0; i < 4; ++i) client.key(XK_Return, {XK_Alt_L});
  ASSERT_TRUE(wait_until([&] { return has_size(window, 640, 400); }, 30s)) << "not back in the window";
  EXPECT_TRUE(wait_until([&] { return stacked_above(box, window); }, 30s));
  Window owner = 0;
  EXPECT_FALSE(XGetTransientForHint(client.display(), box, &owner));

  click(box);
  ASSERT_TRUE(wait_until([&] { return focused_window() == box; }, 30s));
  client.key(XK_y);
  EXPECT_TRUE(wait_for_row("Y( 1 )=? ")) << dump();
}

}  // namespace
}  // namespace e2e
