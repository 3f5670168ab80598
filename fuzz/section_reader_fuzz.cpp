// The section reader on any bytes: the header, stations, banks, verticals
// and sections, then the mid-section figures of each section read. Beyond
// the sanitizers it checks what the figures rely on: a section handed out
// has two verticals or more at increasing stations, each with as many
// heights as velocities, increasing, and points wherever its depth is above 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "results/results.h"
#include "hydrometry/hydrometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rt::batch;
  if (size == 0) return 0;
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (stream == nullptr) return 0;
  section_reader reader(stream, "fuzz", "fuzz", nullptr);
  measured_section section;
  std::vector<rt::hydrometry::vertical_share> shares;
  while (reader.next(section)) {
    if (section.verticals.size() < 2) std::abort();
    for (size_t i = 0; i < section.verticals.size(); ++i) {
      const measured_vertical& v = section.verticals[i];
      if (i > 0 && !(v.station > section.verticals[i - 1].station)) std::abort();
      if (v.heights.size() != v.velocities.size() || (v.depth > 0 && !rt::hydrometry::extendable(v.heights))) {
        std::abort();
      }
    }
    (void)compute_section(section, {}, &shares);
    if (shares.size() != section.verticals.size()) std::abort();
  }
  std::fclose(stream);
  return 0;
}
