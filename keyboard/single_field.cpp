// One whole field read by the line check's single-precision rules, for
// readers of values that were not typed key by key.
#include "keyboard/keyboard.h"
#include "keyboard/keyboard_state.h"

namespace rt {

bool read_single_field(std::string_view field, float& value) {
  // Line mode keeps commas and quotes inside the one field, so the field
  // meets the number rules exactly as written.
  const input_target target{type_single, &value};
  value = 0.0f;
  return validate_line(field, std::span<const input_target>(&target, 1), true);
}

}  // namespace rt
