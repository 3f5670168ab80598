// The key-state query: lock toggles from the keyboard's indicators and the
// modifier keys from the server's key map, on a connection of its own (the
// housekeeping thread asks every other cycle, the window's thread never),
// and the check for a display, whose connection to $DISPLAY becomes that
// connection: each connection costs the start several round trips.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <mutex>

#include "platform/x11/x11.h"

namespace rt {

namespace {

// The keys whose down state is reported, in the order of their fields.
enum held_key { scroll_lock_key, left_shift, right_shift, left_ctrl, right_ctrl, left_alt, right_alt, held_key_count };
constexpr std::array<KeySym, held_key_count> held_key_symbols = {
    XK_Scroll_Lock,  // scroll_lock_key
    XK_Shift_L,      // left_shift
    XK_Shift_R,      // right_shift
    XK_Control_L,    // left_ctrl
    XK_Control_R,    // right_ctrl
    XK_Alt_L,        // left_alt
    XK_Alt_R,        // right_alt
};
static_assert(held_key_symbols.size() == held_key_count);

struct key_state_connection {
  std::mutex lock;
  Display* display = nullptr;
  bool tried = false;     // a connection was opened, or tried
  bool prepared = false;  // the key codes and indicators below were looked up
  bool xkb = false;
  std::array<KeyCode, held_key_count> key_codes{};
  // Where the named indicators sit among the keyboard's indicators (-1: the
  // keyboard has no such indicator), found once, so that a query reads all
  // indicators in one request.
  int caps_lock_index = -1, num_lock_index = -1, scroll_lock_index = -1;
};

key_state_connection& connection() {
  static key_state_connection instance;
  return instance;
}

// Where the named indicators sit, from the keyboard's indicator names: two
// round trips (the names' atoms, then the keyboard's names) for all three.
void find_indicators(key_state_connection& c) {
  char caps[] = "Caps Lock", num[] = "Num Lock", scroll[] = "Scroll Lock";
  char* names[] = {caps, num, scroll};
  Atom atoms[3] = {None, None, None};
  if (!XInternAtoms(c.display, names, 3, False, atoms)) return;
  XkbDescPtr keyboard = XkbAllocKeyboard();
  if (!keyboard) return;
  if (XkbGetNames(c.display, XkbIndicatorNamesMask, keyboard) == Success && keyboard->names) {
    int* indices[3] = {&c.caps_lock_index, &c.num_lock_index, &c.scroll_lock_index};
    for (int i = 0; i < XkbNumIndicators; ++i) {
      for (int name = 0; name < 3; ++name) {
        if (atoms[name] != None && keyboard->names->indicators[i] == atoms[name] && *indices[name] < 0) {
          *indices[name] = i;
        }
      }
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
}

bool open_connection(key_state_connection& c) {
  if (!c.display) {
    if (c.tried) return false;
    c.tried = true;
    c.display = XOpenDisplay(nullptr);
    if (!c.display) return false;
  }
  if (c.prepared) return true;
  c.prepared = true;
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  c.xkb = XkbQueryExtension(c.display, &opcode, &event, &error, &major, &minor);
  for (int i = 0; i < held_key_count; ++i) {
    c.key_codes[static_cast<size_t>(i)] = XKeysymToKeycode(c.display, held_key_symbols[static_cast<size_t>(i)]);
  }
  if (c.xkb) find_indicators(c);
  return true;
}

}  // namespace

bool x11_display_available(const char* display_name) {
  key_state_connection& c = connection();
  const std::lock_guard<std::mutex> guard(c.lock);
  // $DISPLAY was reached once: its connection is still open.
  if (display_name == nullptr && c.display != nullptr) return true;
  Display* display = XOpenDisplay(display_name);
  if (!display) return false;
  if (display_name == nullptr && !c.tried) {
    c.display = display;  // kept for the key-state query
    c.tried = true;
  } else {
    XCloseDisplay(display);
  }
  return true;
}

system_key_states x11_query_key_states() {
  key_state_connection& c = connection();
  std::lock_guard<std::mutex> guard(c.lock);
  system_key_states states;
  if (!open_connection(c)) return states;

  unsigned indicators = 0;
  if (c.xkb && XkbGetIndicatorState(c.display, XkbUseCoreKbd, &indicators) != Success) indicators = 0;
  auto indicator_on = [&](int index) { return index >= 0 && (indicators & (1u << index)) != 0; };
  states.caps_lock_on = indicator_on(c.caps_lock_index);
  states.num_lock_on = indicator_on(c.num_lock_index);
  states.scroll_lock_on = indicator_on(c.scroll_lock_index);
  if (c.xkb) {
    // The lock modifiers are the truth where the indicators are not named.
    XkbStateRec state;
    if (XkbGetState(c.display, XkbUseCoreKbd, &state) == Success) {
      states.caps_lock_on = states.caps_lock_on || (state.locked_mods & LockMask);
      unsigned num_mask = XkbKeysymToModifiers(c.display, XK_Num_Lock);
      states.num_lock_on = states.num_lock_on || (num_mask && (state.locked_mods & num_mask));
    }
  }

  char keys[32] = {};
  XQueryKeymap(c.display, keys);
  auto down = [&](held_key key) {
    KeyCode code = c.key_codes[static_cast<size_t>(key)];
    return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
  };
  states.scroll_lock_down = down(scroll_lock_key);
  states.left_shift_down = down(left_shift);
  states.right_shift_down = down(right_shift);
  states.left_ctrl_down = down(left_ctrl);
  states.right_ctrl_down = down(right_ctrl);
  states.left_alt_down = down(left_alt);
  states.right_alt_down = down(right_alt);
  return states;
}

}  // namespace rt
