/*
 * Replaces the platform's message box and key-state query with scripted ones for tests. One
 * mutex-guarded script holds the queued answers and the record of shown boxes. scripted_alert
 * takes the next answer, records the box and wakes wait_for_alerts.
 */
#include "platform/scripted.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace rt {

namespace {

struct alert_script {
  std::mutex lock;
  std::condition_variable shown_changed;
  std::deque<int> answers;
  std::vector<shown_alert> shown;
};

alert_script& script() {
  static alert_script instance;
  return instance;
}

system_key_states scripted_states;

int scripted_alert(const char* text, const char* caption, uint32_t type) {
  alert_script& s = script();
  std::lock_guard guard(s.lock);
  // The box's first button (Yes for a Yes/No box, OK otherwise) answers when the queue is empty.
  int answer = make_alert_box(text, caption, type).default_answer();
  if (!s.answers.empty()) {
    answer = s.answers.front();
    s.answers.pop_front();
  }
  s.shown.push_back({text, caption, type, answer});
  s.shown_changed.notify_all();
  return answer;
}

system_key_states scripted_key_states() { return scripted_states; }

}  // namespace

void install_scripted_alerts(std::vector<int> answers) {
  alert_script& s = script();
  {
    std::lock_guard guard(s.lock);
    // Replaces any leftover answers and clears the record before the hook is installed.
    s.answers.assign(answers.begin(), answers.end());
    s.shown.clear();
  }
  set_alert_function(scripted_alert);
}

void script_alert_answer(int answer) {
  std::lock_guard guard(script().lock);
  script().answers.push_back(answer);
}

std::vector<shown_alert> shown_alerts() {
  std::lock_guard guard(script().lock);
  return script().shown;
}

bool wait_for_alerts(size_t count, int timeout_ms) {
  alert_script& s = script();
  std::unique_lock guard(s.lock);
  // The predicate is checked under the lock first, so boxes shown before this call count; false
  // after timeout_ms with fewer than count.
  return s.shown_changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                  [&] { return s.shown.size() >= count; });
}

void install_scripted_key_states(const system_key_states& states) {
  scripted_states = states;
  set_key_state_function(scripted_key_states);
}

}  // namespace rt
