// Scripted stand-ins for the message box and the key-state query, for
// tests and headless runs: boxes are recorded and answered from a script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace rt {

struct shown_alert {
  std::string text;
  std::string caption;
  uint32_t type = 0;
  int answer = 0;
};

// Installs the scripted message box: each box takes the next scripted
// answer (OK or Yes for a box whose script has run out) and is recorded.
void install_scripted_alerts(std::vector<int> answers = {});
// Adds an answer to the end of the script.
void script_alert_answer(int answer);
// Every box shown since install_scripted_alerts, oldest first.
std::vector<shown_alert> shown_alerts();
// Waits up to timeout_ms until at least count boxes have been shown.
bool wait_for_alerts(size_t count, int timeout_ms);

// Installs a key-state query that answers the given states.
void install_scripted_key_states(const system_key_states& states);

}  // namespace rt
