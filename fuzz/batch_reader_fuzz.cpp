// The batch reader on any bytes: header detection, quoting, decimal commas,
// number rules, profile grouping, and each profile's row and table texts.
// Beyond the sanitizers it checks what the rest of the command relies on:
// a profile handed out has as many heights as velocities and at least one
// point. Memory stays bounded because no line is held past its limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compute/reader.h"
#include "compute/results.h"
#include "compute/table.h"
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
  return 0;
}
