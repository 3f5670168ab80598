// The section reader on any bytes: the header, stations, banks, verticals
// and sections, then the figures of each section read (the first byte's
// bits choose wall edges, the mean-section method and the standard rule
// alone). Beyond the sanitizers it checks what the figures rely on: a
// section handed out has two verticals or more at increasing stations,
// each with as many heights as velocities, increasing, and points wherever
// its depth is above 0 but at a wall edge.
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
  rt::hydrometry::section_rules rules;
  rules.edge_coefficient = (data[0] & 1) != 0 ? 0.7 : 0;
  if ((data[0] & 2) != 0) rules.method = rt::hydrometry::section_method::mean_section;
  if ((data[0] & 4) != 0) rules.choice = rt::hydrometry::vertical_rule_choice::standard;
  section_reader reader(stream, "fuzz", "fuzz", nullptr);
  reader.allow_wall_edges(rules.edge_coefficient > 0);
  measured_section section;
  std::vector<rt::hydrometry::vertical_share> shares;
  while (reader.next(section)) {
    if (section.verticals.size() < 2) std::abort();
    for (size_t i = 0; i < section.verticals.size(); ++i) {
      const measured_vertical& v = section.verticals[i];
      if (i > 0 && !(v.station > section.verticals[i - 1].station)) std::abort();
      const bool wall = rules.edge_coefficient > 0 && (i == 0 || i + 1 == section.verticals.size()) && v.heights.empty();
      if (v.heights.size() != v.velocities.size() || (v.depth > 0 && !wall && !rt::hydrometry::extendable(v.heights))) {
        std::abort();
      }
    }
    (void)compute_section(section, {}, &shares, rules);
    if (shares.size() != section.verticals.size()) std::abort();
  }
  std::fclose(stream);
  return 0;
}
