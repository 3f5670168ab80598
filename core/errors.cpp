// Runtime errors are recorded here and reported at the next statement
// boundary; the critical ones end the process at once with their box.
#include <cmath>
#include <cstdio>

#include "core/core.h"
#include "core/internal.h"
#include "platform/platform.h"

namespace rt {

namespace {

struct critical_error {
  uint32_t first, last;  // range of codes
  const char* text;
  const char* caption;  // null: "Critical Error #" and code - 500
};

// The codes that end the process at once.
constexpr critical_error critical_errors[] = {
    {11, 11, "Division by zero", "Critical Error"},
    {256, 256, "Out of stack space", "Critical Error"},
    {257, 257, "Out of memory", "Critical Error #1"},
    {259, 259, "Cannot find dynamic library file", "Critical Error"},
    {260, 261, "Sub/Function does not exist in dynamic library", "Critical Error"},
    {262, 262, "Function unavailable in NUBELO", "Critical Error"},
    {263, 263, "Paths/Filename illegal in NUBELO", "Critical Error"},
    {270, 270, "_GL command called outside of SUB _GL's scope", "Critical Error"},
    {271, 271, "END/SYSTEM called within SUB _GL's scope", "Critical Error"},
    {502, 518, "Out of memory", nullptr},  // caption numbered 2 to 18
};
static_assert(std::size(critical_errors) == 10);

const critical_error* find_critical(uint32_t code) {
  for (const critical_error& entry : critical_errors) {
    if (code >= entry.first && code <= entry.last) return &entry;
  }
  return nullptr;
}

}  // namespace

error_state& errors() {
  static error_state state;
  return state;
}

uint32_t pending_error() { return errors().runtime_error.load(std::memory_order_acquire); }
void set_pending_error(uint32_t code) { errors().runtime_error.store(code, std::memory_order_release); }
uint32_t error_line() { return errors().error_line.load(std::memory_order_relaxed); }
void set_error_line(uint32_t statement_number) { errors().error_line.store(statement_number, std::memory_order_relaxed); }

uint32_t raise_error(int32_t code) {
  if (code > 0) {
    if (const critical_error* critical = find_critical(static_cast<uint32_t>(code))) {
      // The caption is built in a fixed buffer; the longest, "Critical
      // Error #18", fits with room to spare.
      char caption[256];
      if (critical->caption != nullptr) {
        std::snprintf(caption, sizeof caption, "%s", critical->caption);
      } else {
        std::snprintf(caption, sizeof caption, "Critical Error #%d", code - 500);
      }
      show_alert(critical->text, caption, alert_ok_system_modal);
      exit_process(0);
    }
  }
  uint32_t number = code <= 0 ? 5u : static_cast<uint32_t>(code);
  uint32_t none = 0;
  // The first error wins; later ones are dropped until it is reported.
  if (errors().runtime_error.compare_exchange_strong(none, number)) {
    control().statement_event.store(1);
    return number;
  }
  return none;
}

uint32_t check_subscript(uint32_t index, uint32_t count) {
  if (index < count) return index;
  raise_error(error::subscript_out_of_range);
  return 0;
}

int64_t round_to_integer(long double x) {
  // The x87 conversion in the default rounding mode: nearest, ties to even.
  return std::llrint(x);
}

}  // namespace rt
