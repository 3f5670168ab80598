// Hooks on the window toolkit's own display connection.
//
// The toolkit destroys its window when the window manager's close request
// arrives, and it has no report for the Pause key. Both are caught where
// Xlib turns the wire's bytes into events (its wire-to-event converters),
// before any event queue sees them: the hook converts the event with the
// converter it replaced, reports what it recognises and drops those events.
// Everything the hook needs is looked up when it is installed, since the
// converters run with the connection locked and must not talk to the server.
#include "platform/x11/x11.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // the wire-to-event converters
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef min
#undef max

namespace rt {

namespace {

using wire_converter = Bool (*)(Display*, XEvent*, xEvent*);

struct window_hook_state {
  Display* display = nullptr;
  x11_window_events events;
  wire_converter client_message = nullptr;  // the converters replaced
  wire_converter key_press = nullptr;
  wire_converter key_release = nullptr;
  Atom protocols = None;
  Atom delete_window = None;
  KeyCode pause_code = 0;
  KeyCode break_code = 0;
  bool pause_down_is_break = false;  // the press was Break: so is its release
};

window_hook_state& hooks() {
  static window_hook_state state;
  return state;
}

Bool convert_client_message(Display* display, XEvent* event, xEvent* wire) {
  window_hook_state& h = hooks();
  Bool keep = h.client_message(display, event, wire);
  if (keep && display == h.display && event->xclient.message_type == h.protocols &&
      static_cast<Atom>(event->xclient.data.l[0]) == h.delete_window) {
    if (h.events.close_requested) h.events.close_requested();
    return False;  // the toolkit never sees it, so the window stays
  }
  return keep;
}

// Reports Pause and Break; true when the key was one of them.
bool report_pause_or_break(const XKeyEvent& key, bool pressed) {
  window_hook_state& h = hooks();
  bool is_pause = h.pause_code != 0 && key.keycode == h.pause_code;
  bool is_break = h.break_code != 0 && key.keycode == h.break_code && !is_pause;
  if (!is_pause && !is_break) return false;
  bool as_break = is_break;
  if (is_pause) {
    // Ctrl+Pause is Break; the release goes with its press whatever the
    // modifiers are by then.
    if (pressed) h.pause_down_is_break = (key.state & ControlMask) != 0;
    as_break = h.pause_down_is_break;
  }
  auto report = as_break ? h.events.break_key : h.events.pause_key;
  if (report) report(pressed);
  return true;
}

Bool convert_key_press(Display* display, XEvent* event, xEvent* wire) {
  window_hook_state& h = hooks();
  Bool keep = h.key_press(display, event, wire);
  if (keep && display == h.display && report_pause_or_break(event->xkey, true)) return False;
  return keep;
}

Bool convert_key_release(Display* display, XEvent* event, xEvent* wire) {
  window_hook_state& h = hooks();
  Bool keep = h.key_release(display, event, wire);
  if (keep && display == h.display && report_pause_or_break(event->xkey, false)) return False;
  return keep;
}

}  // namespace

void hook_window_events(void* display_pointer, const x11_window_events& events) {
  auto* display = static_cast<Display*>(display_pointer);
  if (!display) return;
  window_hook_state& h = hooks();
  h.events = events;
  if (h.display == display) return;  // installed already: only the reports change
  h.display = display;
  h.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  h.delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  h.pause_code = XKeysymToKeycode(display, XK_Pause);
  h.break_code = XKeysymToKeycode(display, XK_Break);
  h.client_message = XESetWireToEvent(display, ClientMessage, convert_client_message);
  h.key_press = XESetWireToEvent(display, KeyPress, convert_key_press);
  h.key_release = XESetWireToEvent(display, KeyRelease, convert_key_release);
}

void set_window_size_limits(void* display_pointer, unsigned long window, int width, int height) {
  auto* display = static_cast<Display*>(display_pointer);
  if (!display || !window) return;
  XSizeHints* size = XAllocSizeHints();
  long supplied = 0;
  XGetWMNormalHints(display, window, size, &supplied);
  if (width > 0 && height > 0) {
    size->flags |= PMinSize | PMaxSize;
    size->min_width = size->max_width = width;
    size->min_height = size->max_height = height;
  } else {
    size->flags &= ~(PMinSize | PMaxSize);
  }
  XSetWMNormalHints(display, window, size);
  XFree(size);

  // Window managers that read the Motif hints also drop the sizing border
  // while keeping the title bar, its menu and the minimise and maximise
  // buttons (a maximised window is put back by the size policy).
  Atom motif_hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  if (width > 0 && height > 0) {
    enum : long { hint_functions = 1, hint_decorations = 2 };
    enum : long { function_move = 4, function_minimise = 8, function_maximise = 16, function_close = 32 };
    enum : long { frame_border = 2, frame_title = 8, frame_menu = 16, frame_minimise = 32, frame_maximise = 64 };
    long hints[5] = {
        hint_functions | hint_decorations,                                              // flags
        function_move | function_minimise | function_maximise | function_close,         // functions
        frame_border | frame_title | frame_menu | frame_minimise | frame_maximise,      // decorations
        0,                                                                             // input mode
        0,                                                                             // status
    };
    XChangeProperty(display, window, motif_hints, motif_hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
  } else {
    XDeleteProperty(display, window, motif_hints);
  }
  XFlush(display);
}

}  // namespace rt
