// A cross-section by the mid-section method.
#include <cmath>
#include <limits>

#include "hydrometry/hydrometry.h"

namespace rt::hydrometry {

section_figures mid_section(std::span<const vertical> verticals, const extension_rules& rules,
                            std::vector<vertical_share>* shares) {
  section_figures figures;
  figures.verticals = verticals.size();
  if (shares != nullptr) shares->clear();
  if (verticals.empty()) return figures;
  figures.width = verticals.back().station - verticals.front().station;

  // Each vertical stands for the strip from halfway to its left neighbour
  // to halfway to its right one; the first and last end at their station.
  std::array<double, 3> sums{};
  for (size_t i = 0; i < verticals.size(); ++i) {
    const vertical& here = verticals[i];
    const double left = i > 0 ? verticals[i - 1].station : here.station;
    const double right = i + 1 < verticals.size() ? verticals[i + 1].station : here.station;
    const double width = (right - left) / 2;
    vertical_share share;
    share.station = here.station;
    share.depth = here.depth;
    share.width = width;
    if (here.depth > 0) {
      const profile_integrals unit =
          integrate_extended(here.heights, here.velocities, channel{here.depth, 1, 0}, rules);
      for (int k = 1; k <= 3; ++k) sums[k - 1] += width * unit.total(k);
      share.unit_discharge = unit.total(1);
      share.mean_velocity = share.unit_discharge / here.depth;
    } else {
      share.mean_velocity = std::numeric_limits<double>::quiet_NaN();
    }
    figures.area += width * here.depth;
    if (shares != nullptr) shares->push_back(share);
  }
  figures.discharge = sums[0];
  figures.velocity = figures.discharge / figures.area;
  const double v = figures.velocity;
  figures.alfa = sums[2] / (v * v * v * figures.area);
  figures.beta = sums[1] / (v * v * figures.area);
  if (shares != nullptr) {
    for (vertical_share& share : *shares) share.share = share.width * share.unit_discharge / figures.discharge;
  }
  return figures;
}

}  // namespace rt::hydrometry
