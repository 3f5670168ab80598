// A cross-section by the mid-section method: each vertical's mean velocity
// by its rule, the widths it stands for, and the section's sums.
#include <cmath>
#include <limits>

#include "hydrometry/hydrometry.h"

namespace rt::hydrometry {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// A vertical with points: its extended profile always (ALFA and BETA are
// the extended profiles'), and its mean velocity by the standard's rule
// where the choice and its points allow. False when the standard rule
// alone is asked and the points form no layout.
bool measure_vertical(const vertical& here, const extension_rules& rules, const section_rules& section,
                      vertical_share& share) {
  const profile_integrals unit = integrate_extended(here.heights, here.velocities, channel{here.depth, 1, 0}, rules);
  for (int k = 1; k <= 3; ++k) share.integrals[k - 1] = unit.total(k);
  if (!here.heights.empty()) {
    const uncovered_depth outside = depth_not_measured(here.heights.front(), here.heights.back(), here.depth);
    share.left_out = (rules.bottom == bottom_rule::none ? outside.bottom : 0) +
                     (rules.top == top_rule::none ? outside.top : 0);
  }
  if (section.choice != vertical_rule_choice::profile) {
    if (const auto standard = standard_vertical(here.heights, here.velocities, here.depth, section.surface_coefficient)) {
      share.rule = standard->layout;
      share.mean_velocity = standard->velocity;
      share.unit_discharge = standard->velocity * here.depth;
      return true;
    }
    if (section.choice == vertical_rule_choice::standard) {
      share.unit_discharge = share.mean_velocity = not_a_number;
      return false;
    }
  }
  share.rule = vertical_rule::profile;
  // Where the rules keep nothing of the depth, nothing was measured.
  const bool kept = share.left_out < 1 && std::isfinite(share.integrals[0]);
  share.unit_discharge = kept ? share.integrals[0] : not_a_number;
  share.mean_velocity = kept ? share.integrals[0] / here.depth : not_a_number;
  return true;
}

// A wall edge: K times its neighbour's mean velocity, its profile the
// neighbour's shape scaled by K (J_k / H times K^k).
void take_wall_edge(const vertical_share& neighbour, double coefficient, vertical_share& edge) {
  const bool measured = neighbour.rule != vertical_rule::edge && neighbour.rule != vertical_rule::bank &&
                        std::isfinite(neighbour.mean_velocity);
  edge.mean_velocity = measured ? coefficient * neighbour.mean_velocity : not_a_number;
  edge.unit_discharge = edge.mean_velocity * edge.depth;
  double scale = 1;
  for (int k = 0; k < 3; ++k) {
    scale *= coefficient;
    edge.integrals[k] = measured ? scale * neighbour.integrals[k] / neighbour.depth * edge.depth : 0;
  }
}

bool wall_edge(std::span<const vertical> verticals, size_t i) {
  return (i == 0 || i + 1 == verticals.size()) && verticals[i].depth > 0 && verticals[i].heights.empty();
}

}  // namespace

section_figures mid_section(std::span<const vertical> verticals, const extension_rules& rules,
                            std::vector<vertical_share>* shares, const section_rules& section) {
  section_figures figures;
  figures.verticals = verticals.size();
  std::vector<vertical_share> own_shares;
  std::vector<vertical_share>& taken = shares != nullptr ? *shares : own_shares;
  taken.clear();
  if (verticals.empty()) return figures;
  figures.width = verticals.back().station - verticals.front().station;

  // Each vertical stands for the strip from halfway to its left neighbour
  // to halfway to its right one; the first and last end at their station.
  for (size_t i = 0; i < verticals.size(); ++i) {
    const vertical& here = verticals[i];
    const double left = i > 0 ? verticals[i - 1].station : here.station;
    const double right = i + 1 < verticals.size() ? verticals[i + 1].station : here.station;
    vertical_share share;
    share.station = here.station;
    share.depth = here.depth;
    share.width = (right - left) / 2;
    if (!(here.depth > 0)) {
      share.rule = vertical_rule::bank;
      share.mean_velocity = not_a_number;
    } else if (wall_edge(verticals, i)) {
      share.rule = vertical_rule::edge;  // taken once its neighbour is known
    } else if (!measure_vertical(here, rules, section, share) && !figures.refused_station) {
      figures.refused_station = here.station;
    }
    taken.push_back(share);
  }
  // Wall edges once their neighbours are known.
  for (size_t i : {size_t{0}, verticals.size() - 1}) {
    if (!wall_edge(verticals, i) || verticals.size() < 2) continue;
    take_wall_edge(taken[i == 0 ? 1 : i - 1], section.edge_coefficient, taken[i]);
  }

  double discharge = 0;
  bool every_vertical_measured = true;
  std::array<double, 3> sums{};
  for (const vertical_share& share : taken) {
    figures.area += share.width * share.depth;
    if (share.rule == vertical_rule::bank) continue;
    if (!std::isfinite(share.unit_discharge)) every_vertical_measured = false;
    discharge += share.width * share.unit_discharge;
    for (int k = 0; k < 3; ++k) sums[k] += share.width * share.integrals[k];
  }
  const bool measured = every_vertical_measured && !figures.refused_station && figures.area > 0;
  figures.discharge = measured ? discharge : not_a_number;
  figures.velocity = figures.discharge / figures.area;
  // ALFA and BETA over the extended profiles, whatever rule gave Q.
  const double extended_velocity = sums[0] / figures.area;  // Vx
  const bool coefficients = measured && extended_velocity != 0 && std::isfinite(extended_velocity);
  const double vx = extended_velocity;
  figures.alfa = coefficients ? sums[2] / (vx * vx * vx * figures.area) : not_a_number;
  figures.beta = coefficients ? sums[1] / (vx * vx * figures.area) : not_a_number;
  for (vertical_share& share : taken) {
    share.share = share.rule == vertical_rule::bank ? 0 : share.width * share.unit_discharge / figures.discharge;
  }
  return figures;
}

namespace {

// A vertical that carries a mean velocity: what the panels and the
// uncertainty take from each vertical.
double velocity_or_bank(const vertical_share& vertical) {
  return vertical.rule == vertical_rule::bank ? 0 : vertical.mean_velocity;
}

double depth_mean_of_power(const vertical_share& vertical, int k) {
  return vertical.rule == vertical_rule::bank ? 0 : vertical.integrals[k] / vertical.depth;
}

bool measured(const vertical_share& vertical) {
  return vertical.depth > 0 && vertical.rule != vertical_rule::edge && std::isfinite(vertical.mean_velocity);
}

}  // namespace

section_figures mean_section(std::span<const vertical_share> shares, const section_figures& mid,
                             std::vector<panel>* panels) {
  section_figures figures = mid;
  figures.method = section_method::mean_section;
  figures.area = 0;
  if (panels != nullptr) panels->clear();
  double discharge = 0;
  std::array<double, 3> sums{};
  for (size_t i = 0; i + 1 < shares.size(); ++i) {
    const vertical_share& left = shares[i];
    const vertical_share& right = shares[i + 1];
    panel here;
    here.from = left.station;
    here.to = right.station;
    here.width = right.station - left.station;
    here.depth = (left.depth + right.depth) / 2;
    here.velocity = (velocity_or_bank(left) + velocity_or_bank(right)) / 2;
    here.unit_discharge = here.velocity * here.depth;
    figures.area += here.depth * here.width;
    discharge += here.unit_discharge * here.width;
    for (int k = 0; k < 3; ++k) {
      sums[k] += (depth_mean_of_power(left, k) + depth_mean_of_power(right, k)) / 2 * here.depth * here.width;
    }
    if (panels != nullptr) panels->push_back(here);
  }
  const bool has_discharge = std::isfinite(mid.discharge) && std::isfinite(discharge) && figures.area > 0;
  figures.discharge = has_discharge ? discharge : not_a_number;
  figures.velocity = figures.discharge / figures.area;
  const double vx = sums[0] / figures.area;
  const bool coefficients = has_discharge && vx != 0 && std::isfinite(vx);
  figures.alfa = coefficients ? sums[2] / (vx * vx * vx * figures.area) : not_a_number;
  figures.beta = coefficients ? sums[1] / (vx * vx * figures.area) : not_a_number;
  if (panels != nullptr) {
    for (panel& each : *panels) each.share = each.width * each.unit_discharge / figures.discharge;
  }
  return figures;
}

double discharge_uncertainty(std::span<const vertical_share> shares, double discharge, double systematic) {
  constexpr double meter = 0.005;  // u_b: the meter's calibration
  if (!std::isfinite(discharge) || discharge == 0) return not_a_number;
  // Each vertical against the straight line between its two neighbours:
  // the differences' variances estimate those of the depths and velocities.
  double depth_variance = 0, velocity_variance = 0;
  size_t count = 0;
  for (size_t i = 1; i + 1 < shares.size(); ++i) {
    const vertical_share &before = shares[i - 1], &here = shares[i], &after = shares[i + 1];
    if (!measured(before) || !measured(here) || !measured(after)) continue;
    const double omega = (after.station - here.station) / (after.station - before.station);
    const double scale = 2 * (1 - omega + omega * omega);
    const double depth_difference = here.depth - (omega * before.depth + (1 - omega) * after.depth);
    const double velocity_difference =
        here.mean_velocity - (omega * before.mean_velocity + (1 - omega) * after.mean_velocity);
    depth_variance += depth_difference * depth_difference / scale;
    velocity_variance += velocity_difference * velocity_difference / scale;
    ++count;
  }
  if (count < 3) return not_a_number;
  depth_variance /= static_cast<double>(count);
  velocity_variance /= static_cast<double>(count);
  double variance = 0;  // sigma_Q^2
  for (const vertical_share& vertical : shares) {
    if (!measured(vertical)) continue;
    const double b = vertical.width, v = vertical.mean_velocity, H = vertical.depth;
    variance += b * b * (v * v * depth_variance + H * H * velocity_variance);
  }
  return std::sqrt(systematic * systematic + meter * meter + variance / (discharge * discharge));
}

section_figures sum_section(std::span<const vertical> verticals, const extension_rules& rules,
                            std::vector<vertical_share>* shares, const section_rules& section) {
  std::vector<vertical_share> own_shares;
  std::vector<vertical_share>& taken = shares != nullptr ? *shares : own_shares;
  section_figures figures = mid_section(verticals, rules, &taken, section);
  if (section.method == section_method::mean_section) figures = mean_section(taken, figures);
  figures.uncertainty = discharge_uncertainty(taken, figures.discharge, section.systematic_uncertainty);
  return figures;
}

}  // namespace rt::hydrometry
