// The modal message box drawn in X11: an Xlib window on a connection of its
// own, so it can be shown from any thread while the window's event loop runs
// (or is the very thread that waits for the answer). What the box says and
// what its keys do is the platform's alert_box; here it is laid out in
// pixels, drawn, and given the X server's keys and clicks.
//
// Sections: layout | drawing | window properties | boxes above a full-screen
// window | event loop
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/x11/x11.h"

namespace rt {

namespace {

constexpr int margin = 16;
constexpr int button_gap = 10;
constexpr int minimum_button_width = 72;
constexpr int minimum_box_width = 220;
// How often a box waiting for an answer looks for a close signal.
constexpr int signal_poll_ms = 20;

// Where a button of the box is drawn.
struct button_area {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct message_box {
  alert_box model;
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  bool own_font = false;
  std::vector<button_area> areas;  // one for each of the model's buttons
  int pressed = -1;  // button under a held mouse button
  int width = 0, height = 0;
  int line_height = 0;
  bool focus_taken = false;
};

// ==== Layout ==========================================================================

int text_width(const message_box& box, const std::string& text) {
  return XTextWidth(box.font, text.c_str(), static_cast<int>(text.size()));
}

void lay_out(message_box& box) {
  box.line_height = box.font->ascent + box.font->descent + 2;
  int text_extent = 0;
  for (const auto& line : box.model.lines) text_extent = std::max(text_extent, text_width(box, line));

  int button_height = box.line_height + 10;
  int buttons_extent = 0;
  box.areas.assign(box.model.buttons.size(), button_area{});
  for (size_t i = 0; i < box.areas.size(); ++i) {
    button_area& b = box.areas[i];
    b.width = std::max(minimum_button_width, text_width(box, box.model.buttons[i].label) + 24);
    b.height = button_height;
    buttons_extent += b.width;
  }
  buttons_extent += button_gap * static_cast<int>(box.areas.size() - 1);

  box.width = std::max({minimum_box_width, text_extent + 2 * margin, buttons_extent + 2 * margin});
  int text_bottom = margin + box.line_height * static_cast<int>(box.model.lines.size());
  box.height = text_bottom + margin + button_height + margin;

  int x = box.width - margin - buttons_extent;  // buttons sit at the bottom right
  for (auto& b : box.areas) {
    b.x = x;
    b.y = text_bottom + margin;
    x += b.width + button_gap;
  }
}

// ==== Drawing ===========================================================================

void draw(message_box& box) {
  Display* d = box.display;
  int screen = DefaultScreen(d);
  unsigned long black = BlackPixel(d, screen);
  unsigned long white = WhitePixel(d, screen);
  XSetForeground(d, box.gc, white);
  XFillRectangle(d, box.window, box.gc, 0, 0, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
  XSetForeground(d, box.gc, black);
  int y = margin + box.font->ascent;
  for (const auto& line : box.model.lines) {
    XDrawString(d, box.window, box.gc, margin, y, line.c_str(), static_cast<int>(line.size()));
    y += box.line_height;
  }
  for (size_t i = 0; i < box.areas.size(); ++i) {
    const button_area& b = box.areas[i];
    const char* label = box.model.buttons[i].label;
    bool sunk = box.pressed == static_cast<int>(i);
    if (sunk) {
      XFillRectangle(d, box.window, box.gc, b.x, b.y, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
      XSetForeground(d, box.gc, white);
    }
    int label_x = b.x + (b.width - text_width(box, label)) / 2;
    int label_y = b.y + (b.height + box.font->ascent - box.font->descent) / 2;
    XDrawString(d, box.window, box.gc, label_x, label_y, label, static_cast<int>(std::strlen(label)));
    XSetForeground(d, box.gc, black);
    XDrawRectangle(d, box.window, box.gc, b.x, b.y, static_cast<unsigned>(b.width - 1), static_cast<unsigned>(b.height - 1));
    if (box.model.focused == i) {
      // The focused button has a double frame: Enter and Space press it.
      XDrawRectangle(d, box.window, box.gc, b.x + 2, b.y + 2, static_cast<unsigned>(b.width - 5),
                     static_cast<unsigned>(b.height - 5));
    }
  }
  XFlush(d);
}

// ==== Window properties ===================================================================

void set_properties(message_box& box) {
  Display* d = box.display;
  const char* title = box.model.caption.c_str();
  XStoreName(d, box.window, title);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, box.window, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));

  XClassHint class_hint{const_cast<char*>("message_box"), const_cast<char*>("MessageBox")};
  XSetClassHint(d, box.window, &class_hint);

  // A fixed size: no sizing border.
  XSizeHints* size = XAllocSizeHints();
  size->flags = PMinSize | PMaxSize | PSize;
  size->min_width = size->max_width = size->width = box.width;
  size->min_height = size->max_height = size->height = box.height;
  XSetWMNormalHints(d, box.window, size);
  XFree(size);

  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = NormalState;
  XSetWMHints(d, box.window, hints);
  XFree(hints);

  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, box.window, &delete_window, 1);

  // The box has no owner: no window is transient for it or blocked by it,
  // so the main window keeps taking keys, Alt+Enter and its close button
  // while the box is open. Kept above every other window, it is still seen
  // and answered first.
  Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(d, box.window, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
  XChangeProperty(d, box.window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&above), 1);
}

// ==== Boxes above a full-screen window =====================================================

// A window that fills the screen and has the focus is stacked above every
// other window, kept-above boxes included. While the program's window is in
// full screen the open boxes name it as their owner, so the window manager
// keeps them above it; back in the window they have no owner again.
struct open_boxes {
  std::mutex lock;
  std::vector<Window> windows;
  Window full_screen_owner = 0;  // the program's window while it fills the screen
};

open_boxes& boxes() {
  static open_boxes state;
  return state;
}

void add_open_box(message_box& box) {
  open_boxes& state = boxes();
  const std::lock_guard<std::mutex> hold(state.lock);
  state.windows.push_back(box.window);
  if (state.full_screen_owner != 0) XSetTransientForHint(box.display, box.window, state.full_screen_owner);
}

void remove_open_box(const message_box& box) {
  open_boxes& state = boxes();
  const std::lock_guard<std::mutex> hold(state.lock);
  std::erase(state.windows, box.window);
}

bool open_box(message_box& box, const char* text, const char* caption, uint32_t type) {
  box.display = XOpenDisplay(nullptr);
  if (!box.display) return false;
  Display* d = box.display;
  box.font = XLoadQueryFont(d, "fixed");
  box.own_font = box.font != nullptr;
  if (!box.font) box.font = XQueryFont(d, XGContextFromGC(DefaultGC(d, DefaultScreen(d))));
  if (!box.font) {
    XCloseDisplay(d);
    return false;
  }

  box.model = make_alert_box(text, caption, type);
  lay_out(box);

  int screen = DefaultScreen(d);
  int x = std::max(0, (DisplayWidth(d, screen) - box.width) / 2);
  int y = std::max(0, (DisplayHeight(d, screen) - box.height) / 2);
  box.window = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(box.width),
                                   static_cast<unsigned>(box.height), 1, BlackPixel(d, screen),
                                   WhitePixel(d, screen));
  set_properties(box);
  XSelectInput(d, box.window, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  box.gc = XCreateGC(d, box.window, 0, nullptr);
  XSetFont(d, box.gc, box.font->fid);
  add_open_box(box);
  XMapRaised(d, box.window);
  return true;
}

void close_box(message_box& box) {
  Display* d = box.display;
  remove_open_box(box);
  XFreeGC(d, box.gc);
  XDestroyWindow(d, box.window);
  if (box.own_font) {
    XFreeFont(d, box.font);
  } else {
    XFreeFontInfo(nullptr, box.font, 1);
  }
  XSync(d, False);
  XCloseDisplay(d);
}

// ==== Event loop ==========================================================================

// The X server's keys as the box's keys (the unshifted key: Shift+Tab is
// Tab, as the key's first symbol).
box_key box_key_of(KeySym key) {
  switch (key) {
    case XK_Return:
    case XK_KP_Enter:
      return box_key::enter;
    case XK_space:
      return box_key::space;
    case XK_Tab:
      return box_key::tab;
    case XK_ISO_Left_Tab:
      return box_key::shift_tab;
    case XK_Right:
      return box_key::right;
    case XK_Left:
      return box_key::left;
    case XK_Escape:
      return box_key::escape;
    case XK_y:
    case XK_Y:
      return box_key::letter_y;
    case XK_n:
    case XK_N:
      return box_key::letter_n;
    default:
      return box_key::other;
  }
}

int button_at(const message_box& box, int x, int y) {
  for (size_t i = 0; i < box.areas.size(); ++i) {
    if (box.areas[i].contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

// Waits until an event is queued; false when a close signal came first.
// It sleeps in poll() on the X connection and on the close signals' pipe;
// without the pipe it looks for a signal every signal_poll_ms.
bool wait_for_event(Display* d) {
  while (XPending(d) == 0) {
    if (close_signal_received()) return false;
    const int signals = close_signal_descriptor();
    pollfd watched[2] = {{ConnectionNumber(d), POLLIN, 0}, {signals, POLLIN, 0}};
    poll(watched, signals >= 0 ? 2 : 1, signals >= 0 ? -1 : signal_poll_ms);
  }
  return true;
}

int run_box(message_box& box) {
  Display* d = box.display;
  Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
  for (;;) {
    // A signal that asks the program to end answers No (or OK): nobody may
    // be there to answer, and the shutdown must not wait for them.
    if (!wait_for_event(d)) return box.model.unattended_answer();
    XEvent event;
    XNextEvent(d, &event);
    switch (event.type) {
      case Expose:
        // Take the keyboard at the first exposure, when the box is surely
        // viewable (under a reparenting window manager the box is mapped
        // before its frame, and focusing a window that is not viewable is
        // an X error), so that it answers keys even without a window
        // manager; the focus returns to the window under the pointer when
        // the box goes.
        if (!box.focus_taken) {
          XSetInputFocus(d, box.window, RevertToPointerRoot, CurrentTime);
          box.focus_taken = true;
        }
        if (event.xexpose.count == 0) draw(box);
        break;
      case MappingNotify:
        // Typing tools remap a spare key code for a moment: keep the
        // connection's copy of the keyboard map current.
        XRefreshKeyboardMapping(&event.xmapping);
        break;
      case KeyPress: {
        const size_t focused = box.model.focused;
        if (int answer = box.model.press(box_key_of(XLookupKeysym(&event.xkey, 0)))) return answer;
        if (box.model.focused != focused) draw(box);
        break;
      }
      case ButtonPress:
        if (event.xbutton.button == Button1) {
          box.pressed = button_at(box, event.xbutton.x, event.xbutton.y);
          if (box.pressed >= 0) box.model.focused = static_cast<size_t>(box.pressed);
          draw(box);
        }
        break;
      case ButtonRelease:
        if (event.xbutton.button == Button1 && box.pressed >= 0) {
          int released = button_at(box, event.xbutton.x, event.xbutton.y);
          int held = box.pressed;
          box.pressed = -1;
          draw(box);
          if (released == held) return box.model.click(static_cast<size_t>(held));
        }
        break;
      case ClientMessage:
        if (event.xclient.message_type == protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == delete_window) {
          if (int answer = box.model.press(box_key::close_button)) return answer;
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

void keep_boxes_above(void* display, unsigned long window, bool full_screen) {
  auto* d = static_cast<Display*>(display);
  open_boxes& state = boxes();
  const std::lock_guard<std::mutex> hold(state.lock);
  state.full_screen_owner = full_screen ? window : 0;
  for (Window box : state.windows) {
    if (full_screen) {
      XSetTransientForHint(d, box, window);
    } else {
      XDeleteProperty(d, box, XA_WM_TRANSIENT_FOR);
    }
  }
  XFlush(d);
}

int x11_show_alert(const char* text, const char* caption, uint32_t type) {
  message_box box;
  if (!open_box(box, text, caption, type)) {
    std::fprintf(stderr, "[%s]\n%s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return 0;
  }
  int answer = run_box(box);
  close_box(box);
  return answer;
}

}  // namespace rt
