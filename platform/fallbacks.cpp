// The replaceable services: message boxes and key-state queries. Until the
// X11 layer or a test installs its own, the fallbacks below answer.
#include <atomic>
#include <cstdio>

#include "platform/platform.h"

namespace rt {

namespace {

std::atomic<alert_function> installed_alert{nullptr};
std::atomic<key_state_function> installed_key_states{nullptr};

int alert_on_standard_error(const char* text, const char* caption, uint32_t type) {
  std::fprintf(stderr, "[%s]\n%s\n", caption, text);
  std::fflush(stderr);
  return make_alert_box(text, caption, type).default_answer();
}

}  // namespace

void set_alert_function(alert_function function) { installed_alert.store(function); }

int show_alert(const char* text, const char* caption, uint32_t type) {
  alert_function function = installed_alert.load();
  return function ? function(text, caption, type) : alert_on_standard_error(text, caption, type);
}

void set_key_state_function(key_state_function function) { installed_key_states.store(function); }

system_key_states query_key_states() {
  key_state_function function = installed_key_states.load();
  return function ? function() : system_key_states{};
}

}  // namespace rt
