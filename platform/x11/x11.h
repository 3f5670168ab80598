// The X11 side of the platform: the message box, the key-state query, and
// the hooks on the window's own connection that report what the window
// toolkit does not (the close button, Pause and Break) and keep the window
// at a fixed size.
//
// Our own small layer over Xlib; no Xlib type appears here, so the rest of
// the runtime compiles without X headers. Display pointers are passed as
// void* and window ids as unsigned long (an X window id).
//
// Sections: set-up | message box | key states | window hooks
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace rt {

// ==== Set-up =======================================================================

// Makes Xlib safe for several threads and installs the X11 message box and
// key-state query as the platform's. Call first in main, before any other
// X call of the process.
void install_x11_platform();

// Whether an X display can be opened (display_name nullptr: $DISPLAY). The
// connection to $DISPLAY is kept for the key-state query (one connection
// fewer to open at start-up), and a later check of $DISPLAY is answered by it.
bool x11_display_available(const char* display_name);

// ==== Message box ===================================================================

// A modal box on its own connection, with the caption as its title, the text
// on its lines and the buttons of type (OK, or Yes and No); returns 1, 6 or 7,
// or 0 when no box could be shown. Callable from any thread.
int x11_show_alert(const char* text, const char* caption, uint32_t type);

// Keeps the open boxes above window while it fills the screen (full_screen
// true: they name it as their owner), or gives them no owner again. Call on
// the thread that owns display, at each change into or out of full screen.
void keep_boxes_above(void* display, unsigned long window, bool full_screen);

// ==== Key states ======================================================================

// Lock toggles and modifier keys from the server, on a connection of its own.
system_key_states x11_query_key_states();

// ==== Window hooks =====================================================================

// What the window's connection reports beside the toolkit's own events.
struct x11_window_events {
  void (*close_requested)() = nullptr;        // the window manager's close (WM_DELETE_WINDOW)
  void (*pause_key)(bool pressed) = nullptr;  // Pause without Ctrl
  void (*break_key)(bool pressed) = nullptr;  // Ctrl+Pause, or a Break key
};

// Catches, on the toolkit's display connection, the close request and the
// Pause and Break keys before the toolkit sees them: the close request then
// never destroys the window. Call on the thread that owns the connection.
void hook_window_events(void* display, const x11_window_events& events);

// Asks the window manager for a window of exactly width x height (no sizing
// border); width or height 0 lifts the limits (full screen).
void set_window_size_limits(void* display, unsigned long window, int width, int height);

}  // namespace rt
