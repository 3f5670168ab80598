// The key-state query: lock toggles from the keyboard's indicators and the
// modifier keys from the server's key map, on a connection of its own (the
// housekeeping thread asks every other cycle, the window's thread never).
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
  bool tried = false;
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

bool open_connection(key_state_connection& c) {
  if (c.tried) return c.display != nullptr;
  c.tried = true;
  c.display = XOpenDisplay(nullptr);
  if (!c.display) return false;
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  c.xkb = XkbQueryExtension(c.display, &opcode, &event, &error, &major, &minor);
  for (int i = 0; i < held_key_count; ++i) {
    c.key_codes[static_cast<size_t>(i)] = XKeysymToKeycode(c.display, held_key_symbols[static_cast<size_t>(i)]);
  }
  if (c.xkb) {
    auto index_of = [&](const char* name) {
      int index = -1;
      if (!XkbGetNamedIndicator(c.display, XInternAtom(c.display, name, False), &index, nullptr, nullptr, nullptr)) {
        return -1;
      }
      return index >= 0 && index < XkbNumIndicators ? index : -1;
    };
    c.caps_lock_index = index_of("Caps Lock");
    c.num_lock_index = index_of("Num Lock");
    c.scroll_lock_index = index_of("Scroll Lock");
  }
  return true;
}

}  // namespace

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
