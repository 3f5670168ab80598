// The one start of the runtime for unit tests: a test (or its fixture) that
// holds a fresh_runtime finds every folder linked into it at its start-up
// state, with scripted message boxes and key states, and leaves it so.
#pragma once

#include "core/core.h"
#include "platform/platform.h"
#include "platform/scripted.h"

namespace rt::testing {

class fresh_runtime {
 public:
  fresh_runtime() {
    reset_runtime();
    install_scripted_alerts();
    install_scripted_key_states({});
  }
  ~fresh_runtime() {
    reset_runtime();
    set_alert_function(nullptr);
    set_key_state_function(nullptr);
  }
  fresh_runtime(const fresh_runtime&) = delete;
  fresh_runtime& operator=(const fresh_runtime&) = delete;
};

}  // namespace rt::testing
