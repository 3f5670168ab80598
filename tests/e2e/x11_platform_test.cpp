// The X11 platform layer against a real X server: the message box answered
// by keyboard and mouse, and the key-state query following XTEST keys.
#include <gtest/gtest.h>  // before the X headers, whose macros it would trip over

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <future>
#include <thread>

#include "platform/x11/x11.h"
#include "tests/e2e/x_session.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct box_case {
  const char* name;
  uint32_t type;
  std::vector<unsigned long> keys;  // pressed in turn
  int answer;
};

void PrintTo(const box_case& c, std::ostream* out) { *out << c.name; }

// Waits until the box has the keyboard, which it takes itself once shown.
bool wait_for_focus(x_client& client, Window box) {
  return wait_until([&] {
    Window focus;
    int revert;
    XGetInputFocus(client.display(), &focus, &revert);
    return focus == box;
  }, 2s);
}

class message_box : public ::testing::TestWithParam<box_case> {};

TEST_P(message_box, answers_the_keyboard) {
  const box_case& c = GetParam();
  std::string caption = std::string("Box ") + c.name;
  auto answer = std::async(std::launch::async, [&] { return rt::x11_show_alert("first line\nsecond line", caption.c_str(), c.type); });
  x_client client;
  Window box = client.find_window(caption, 5s);
  ASSERT_NE(box, 0u);
  EXPECT_EQ(client.window_net_name(box), caption);
  ASSERT_TRUE(wait_for_focus(client, box));
  for (unsigned long key : c.keys) client.key(key);
  ASSERT_EQ(answer.wait_for(patient(3s)), std::future_status::ready);
  EXPECT_EQ(answer.get(), c.answer);
  EXPECT_EQ(client.find_window(caption, 0ms), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    keys, message_box,
    ::testing::Values(box_case{"ok_enter", rt::alert_ok, {XK_Return}, rt::alert_answer_ok},
                      box_case{"ok_space", rt::alert_ok_system_modal, {XK_space}, rt::alert_answer_ok},
                      box_case{"ok_escape", rt::alert_ok, {XK_Escape}, rt::alert_answer_ok},
                      box_case{"ok_ignores_n", rt::alert_ok, {XK_n, XK_Return}, rt::alert_answer_ok},
                      box_case{"yes_by_enter", rt::alert_yes_no_system_modal, {XK_Return}, rt::alert_answer_yes},
                      box_case{"yes_by_y", rt::alert_yes_no_system_modal, {XK_y}, rt::alert_answer_yes},
                      box_case{"no_by_n", rt::alert_yes_no_system_modal, {XK_n}, rt::alert_answer_no},
                      box_case{"no_by_tab", rt::alert_yes_no_system_modal, {XK_Tab, XK_space}, rt::alert_answer_no},
                      box_case{"yes_by_tab_twice", rt::alert_yes_no_system_modal, {XK_Tab, XK_Tab, XK_Return},
                               rt::alert_answer_yes},
                      // No Cancel: Escape does nothing, and the Y after it answers.
                      box_case{"escape_is_ignored", rt::alert_yes_no_system_modal, {XK_Escape, XK_y},
                               rt::alert_answer_yes}),
    [](const ::testing::TestParamInfo<box_case>& info) { return std::string(info.param.name); });

// A click on No answers No. A Yes/No box has no Cancel: its close button
// does nothing, and the Y after it answers. An OK box takes its close
// button as OK.
TEST(message_box_mouse, a_click_on_no_answers_no_and_the_close_button_only_closes_an_ok_box) {
  x_client client;
  struct close_case {
    const char* name;
    bool by_close;  // the close button, then Y; else a click on No
    uint32_t type;
    int answer;
  };
  const close_case cases[] = {
      {"click on no", false, rt::alert_yes_no_system_modal, rt::alert_answer_no},
      {"close button, then y", true, rt::alert_yes_no_system_modal, rt::alert_answer_yes},
      {"close button of an ok box", true, rt::alert_ok, rt::alert_answer_ok},
  };
  for (const close_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = std::async(std::launch::async, [&c] {
      return rt::x11_show_alert("Line:35\nSubscript out of range\nContinue?", "Mouse box", c.type);
    });
    Window box = client.find_window("Mouse box", 5s);
    ASSERT_NE(box, 0u);
    if (c.by_close) {
      client.send_close_request(box);
      if (c.type != rt::alert_ok) {
        ASSERT_TRUE(wait_for_focus(client, box));
        client.key(XK_y);
      }
    } else {
      // The No button is the right one at the bottom right of the box, read
      // once the box is shown (it takes the keyboard then).
      ASSERT_TRUE(wait_for_focus(client, box));
      XWindowAttributes attributes;
      XGetWindowAttributes(client.display(), box, &attributes);
      Window child;
      int x = 0, y = 0;
      XTranslateCoordinates(client.display(), box, DefaultRootWindow(client.display()), 0, 0, &x, &y, &child);
      client.click(x + attributes.width - 16 - 36, y + attributes.height - 16 - 10);
    }
    ASSERT_EQ(answer.wait_for(patient(3s)), std::future_status::ready);
    EXPECT_EQ(answer.get(), c.answer);
    EXPECT_TRUE(wait_until([&] { return client.find_window("Mouse box", 0ms) == 0u; }, 2s));
  }
}

// The atoms of a window's _NET_WM_STATE, by name.
std::vector<std::string> window_states(Display* display, Window window) {
  std::vector<std::string> names;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      names.push_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return names;
}

// A box has no owner, system-modal or not: it names no window it belongs
// to and asks for no modal state, only to stay above the others.
TEST(message_box_hints, no_owner_and_kept_above) {
  x_client client;
  for (uint32_t type : {rt::alert_ok, rt::alert_yes_no_system_modal}) {
    SCOPED_TRACE(type);
    auto answer = std::async(std::launch::async, [type] { return rt::x11_show_alert("text", "Hinted box", type); });
    Window box = client.find_window("Hinted box", 5s);
    ASSERT_NE(box, 0u);
    Window transient_for = 0;
    EXPECT_FALSE(XGetTransientForHint(client.display(), box, &transient_for));
    EXPECT_EQ(window_states(client.display(), box), std::vector<std::string>{"_NET_WM_STATE_ABOVE"});
    wait_for_focus(client, box);
    client.key(XK_Return);  // OK, or Yes
    ASSERT_EQ(answer.wait_for(patient(3s)), std::future_status::ready);
    answer.get();
  }
}

TEST(key_states, follow_the_keys_held_and_the_lock_toggles) {
  x_client client;
  struct held {
    unsigned long key;
    bool rt::system_key_states::*field;
  };
  const std::vector<held> modifiers = {
      {XK_Shift_L, &rt::system_key_states::left_shift_down},
      {XK_Shift_R, &rt::system_key_states::right_shift_down},
      {XK_Control_L, &rt::system_key_states::left_ctrl_down},
      {XK_Control_R, &rt::system_key_states::right_ctrl_down},
      {XK_Alt_L, &rt::system_key_states::left_alt_down},
      {XK_Scroll_Lock, &rt::system_key_states::scroll_lock_down},
  };
  for (const auto& [key, field] : modifiers) {
    SCOPED_TRACE(XKeysymToString(key));
    EXPECT_FALSE(rt::x11_query_key_states().*field);
    client.key_down(key);
    XSync(client.display(), False);
    EXPECT_TRUE(rt::x11_query_key_states().*field);
    client.key_up(key);
    XSync(client.display(), False);
    EXPECT_FALSE(rt::x11_query_key_states().*field);
  }

  const std::vector<held> toggles = {
      {XK_Caps_Lock, &rt::system_key_states::caps_lock_on},
      {XK_Num_Lock, &rt::system_key_states::num_lock_on},
  };
  for (const held& toggle : toggles) {
    // A plain member pointer, not a structured binding: Clang 14 cannot
    // capture bindings in a lambda.
    bool rt::system_key_states::*field = toggle.field;
    SCOPED_TRACE(XKeysymToString(toggle.key));
    bool before = rt::x11_query_key_states().*field;
    client.key(toggle.key);
    EXPECT_TRUE(wait_until([&] { return rt::x11_query_key_states().*field != before; }, 1s));
    client.key(toggle.key);
    EXPECT_TRUE(wait_until([&] { return rt::x11_query_key_states().*field == before; }, 1s));
  }
}

}  // namespace
}  // namespace e2e
