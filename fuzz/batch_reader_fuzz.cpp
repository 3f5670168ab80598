// The batch reader on any bytes: header detection, quoting, decimal commas,
// number rules, profile grouping, and each profile's row and table texts.
// Beyond the sanitizers it checks what the rest of the command relies on:
// a profile handed out has as many heights as velocities and at least one
// point. Memory stays bounded because no line is held past its limit. The
// same bytes are then read as one number, scaled, subtracted and rounded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reading/reading.h"
#include "results/results.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rt::batch;
  static const bool precision_set = (rt::set_extended_precision(), true);
  (void)precision_set;
  if (size == 0) return 0;
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (stream == nullptr) return 0;
  profile_reader reader(stream, "fuzz", "fuzz", nullptr);
  measured_profile profile;
  while (reader.next(profile)) {
    if (profile.heights.size() != profile.velocities.size() || profile.heights.empty()) std::abort();
    const profile_row row = compute_row(profile);
    (void)row_texts(row, reader.decimal_comma_seen());
  }
  std::fclose(stream);

  // The whole input as one number: read, scaled to feet, subtracted, rounded.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  exact_decimal value;
  std::string why;
  if (parse_decimal(text, true, value, why)) {
    float rounded = 0;
    if (round_to_single(value, rounded, why) && !(rounded == rounded)) std::abort();  // never NaN
    round_to_single(difference(value, scaled(value, {3048, -4})), rounded, why);
  } else if (why.empty()) {
    std::abort();  // a refusal always says why
  }
  return 0;
}
