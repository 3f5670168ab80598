// The calculator's data: its owner, the allocation at start, array element
// lookup; the arithmetic-fault handler and power's failure as runtime errors.
#include "calculator/program_data.h"

#include <new>
#include <optional>

#include "calculator/calculator.h"
#include "core/core.h"
#include "kernel/kernel.h"
#include "platform/platform.h"

namespace rt {

calculator_state& calculator() {
  static calculator_state state;
  return state;
}

void reset_calculator() { calculator() = calculator_state{}; }

void allocate_program_data() {
  calculator_state& state = calculator();
  for (int i = 0; i < array_count; ++i) {
    array_descriptor& array = state.arrays[i];
    if (array.flags & array_allocated) continue;
    uint32_t count = array_element_counts[i];
    // block_allocate hands out zeroed memory, so every element starts at 0.0.
    array.elements = static_cast<float*>(block_allocate(count * sizeof(float)));
    array.lower_bound = 0;
    array.element_count = count;
    array.index_multiplier = 1;
    array.flags = array_allocated | array_fixed_size;
  }
  if (state.variables == nullptr) {
    state.variables = new (block_allocate(sizeof(calculator_variables))) calculator_variables{};
  }
}

uint32_t element_index(array_id array, long double index) {
  const array_descriptor& record = calculator().arrays[array];
  // Only the low 32 bits of the rounded index count, taken as unsigned, so
  // a negative index is out of range too.
  int64_t rounded = round_to_integer(index);
  uint32_t offset = static_cast<uint32_t>(rounded) - static_cast<uint32_t>(record.lower_bound);
  return check_subscript(offset, record.element_count);
}

float* element(array_id array, long double index) {
  return calculator().arrays[array].elements + element_index(array, index);
}

namespace {

// Runs on the platform's fault watcher thread, never inside the handler.
void arithmetic_fault() { raise_error(error::division_by_zero); }

}  // namespace

void install_arithmetic_fault_handler() { watch_arithmetic_faults(arithmetic_fault); }

extended power(extended x, extended e) {
  const std::optional<extended> result = checked_power(x, e);
  if (result) return *result;
  raise_error(error::illegal_function_call);
  return 0;
}

namespace {
// A fresh runtime (reset_runtime) puts this folder back too.
[[maybe_unused]] const bool reset_registered = (register_reset(reset_layer::calculator, reset_calculator), true);
}  // namespace

}  // namespace rt
