// The modal message box: an Xlib window on a connection of its own, so it
// can be shown from any thread while the window's event loop runs (or is
// the very thread that waits for the answer).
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

struct button {
  const char* label;
  int answer;
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct message_box {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  bool own_font = false;
  std::vector<std::string> lines;
  std::vector<button> buttons;
  int focused = 0;
  int pressed = -1;  // button under a held mouse button
  int width = 0, height = 0;
  int line_height = 0;
  bool yes_no = false;
  bool focus_taken = false;
};

// ==== Layout ==========================================================================

std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (*p != '\r') {
      line.push_back(*p);
    }
  }
  lines.push_back(line);
  return lines;
}

int text_width(const message_box& box, const std::string& text) {
  return XTextWidth(box.font, text.c_str(), static_cast<int>(text.size()));
}

void lay_out(message_box& box) {
  box.line_height = box.font->ascent + box.font->descent + 2;
  int text_extent = 0;
  for (const auto& line : box.lines) text_extent = std::max(text_extent, text_width(box, line));

  int button_height = box.line_height + 10;
  int buttons_extent = 0;
  for (auto& b : box.buttons) {
    b.width = std::max(minimum_button_width, text_width(box, b.label) + 24);
    b.height = button_height;
    buttons_extent += b.width;
  }
  buttons_extent += button_gap * static_cast<int>(box.buttons.size() - 1);

  box.width = std::max({minimum_box_width, text_extent + 2 * margin, buttons_extent + 2 * margin});
  int text_bottom = margin + box.line_height * static_cast<int>(box.lines.size());
  box.height = text_bottom + margin + button_height + margin;

  int x = box.width - margin - buttons_extent;  // buttons sit at the bottom right
  for (auto& b : box.buttons) {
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
  for (const auto& line : box.lines) {
    XDrawString(d, box.window, box.gc, margin, y, line.c_str(), static_cast<int>(line.size()));
    y += box.line_height;
  }
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    const button& b = box.buttons[i];
    bool sunk = box.pressed == static_cast<int>(i);
    if (sunk) {
      XFillRectangle(d, box.window, box.gc, b.x, b.y, static_cast<unsigned>(b.width), static_cast<unsigned>(b.height));
      XSetForeground(d, box.gc, white);
    }
    int label_x = b.x + (b.width - text_width(box, b.label)) / 2;
    int label_y = b.y + (b.height + box.font->ascent - box.font->descent) / 2;
    XDrawString(d, box.window, box.gc, label_x, label_y, b.label, static_cast<int>(std::strlen(b.label)));
    XSetForeground(d, box.gc, black);
    XDrawRectangle(d, box.window, box.gc, b.x, b.y, static_cast<unsigned>(b.width - 1), static_cast<unsigned>(b.height - 1));
    if (box.focused == static_cast<int>(i)) {
      // The focused button has a double frame: Enter and Space press it.
      XDrawRectangle(d, box.window, box.gc, b.x + 2, b.y + 2, static_cast<unsigned>(b.width - 5),
                     static_cast<unsigned>(b.height - 5));
    }
  }
  XFlush(d);
}

// ==== Window properties ===================================================================

void set_properties(message_box& box, const char* caption) {
  Display* d = box.display;
  const char* title = caption ? caption : "";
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

  box.lines = split_lines(text);
  box.yes_no = (type & 0xF) == 4;
  if (box.yes_no) {
    box.buttons = {button{"Yes", alert_answer_yes}, button{"No", alert_answer_no}};
  } else {
    box.buttons = {button{"OK", alert_answer_ok}};
  }
  lay_out(box);

  int screen = DefaultScreen(d);
  int x = std::max(0, (DisplayWidth(d, screen) - box.width) / 2);
  int y = std::max(0, (DisplayHeight(d, screen) - box.height) / 2);
  box.window = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(box.width),
                                   static_cast<unsigned>(box.height), 1, BlackPixel(d, screen),
                                   WhitePixel(d, screen));
  set_properties(box, caption);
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

// The keyboard: Enter or Space press the focused button, Tab and the arrows
// move the focus, Y and N answer a Yes/No box. Escape is OK in an OK box; a
// Yes/No box has no Cancel, so Escape does nothing there (a No would end the
// program and lose the work on the screen).
int answer_for_key(message_box& box, KeySym key) {
  int count = static_cast<int>(box.buttons.size());
  switch (key) {
    case XK_Return:
    case XK_KP_Enter:
    case XK_space:
      return box.buttons[static_cast<size_t>(box.focused)].answer;
    case XK_Tab:
    case XK_Right:
      box.focused = (box.focused + 1) % count;
      draw(box);
      return 0;
    case XK_ISO_Left_Tab:
    case XK_Left:
      box.focused = (box.focused + count - 1) % count;
      draw(box);
      return 0;
    case XK_Escape:
      return box.yes_no ? 0 : alert_answer_ok;
    case XK_y:
    case XK_Y:
      return box.yes_no ? alert_answer_yes : 0;
    case XK_n:
    case XK_N:
      return box.yes_no ? alert_answer_no : 0;
    default:
      return 0;
  }
}

int button_at(const message_box& box, int x, int y) {
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    if (box.buttons[i].contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

// Waits until an event is queued; false when a close signal came first.
bool wait_for_event(Display* d) {
  while (XPending(d) == 0) {
    if (close_signal_received()) return false;
    pollfd connection{ConnectionNumber(d), POLLIN, 0};
    poll(&connection, 1, signal_poll_ms);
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
    if (!wait_for_event(d)) return box.yes_no ? alert_answer_no : alert_answer_ok;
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
        KeySym key = XLookupKeysym(&event.xkey, 0);
        if (int answer = answer_for_key(box, key)) return answer;
        break;
      }
      case ButtonPress:
        if (event.xbutton.button == Button1) {
          box.pressed = button_at(box, event.xbutton.x, event.xbutton.y);
          if (box.pressed >= 0) box.focused = box.pressed;
          draw(box);
        }
        break;
      case ButtonRelease:
        if (event.xbutton.button == Button1 && box.pressed >= 0) {
          int released = button_at(box, event.xbutton.x, event.xbutton.y);
          int held = box.pressed;
          box.pressed = -1;
          draw(box);
          if (released == held) return box.buttons[static_cast<size_t>(held)].answer;
        }
        break;
      case ClientMessage:
        if (event.xclient.message_type == protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == delete_window) {
          // The title bar's close is Escape: OK, or nothing in a Yes/No box.
          if (!box.yes_no) return alert_answer_ok;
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
