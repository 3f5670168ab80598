// A vertical's mean velocity by the standard's rules: its points matched to
// the standard depths, the layout they form, and its weights.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "hydrometry/hydrometry.h"

namespace rt::hydrometry {

namespace {

constexpr const char* rule_names[] = {
    "profile",      // profile
    "one-point",    // one_point
    "two-point",    // two_point
    "three-point",  // three_point
    "five-point",   // five_point
    "six-point",    // six_point
    "surface",      // surface
    "edge",         // edge
    "bank",         // bank
};
static_assert(std::size(rule_names) == static_cast<size_t>(vertical_rule::count));

// The places a point may take, as shares r = D / H of the depth below the
// surface, and the bit of each in a layout's mask.
enum place : int { surface_place, at_02, at_04, at_06, at_08, bed_place, place_count };
constexpr double interior_shares[] = {0.2, 0.4, 0.6, 0.8};  // at_02 .. at_08

constexpr unsigned bit(place which) { return 1u << which; }

// A layout: the places it takes, exactly, and the weights of their
// velocities (over the divisor) in its mean velocity.
struct layout {
  vertical_rule rule;
  unsigned places;
  double weights[place_count];  // surface, 0.2, 0.4, 0.6, 0.8, bed
  double divisor;
};

constexpr layout layouts[] = {
    {vertical_rule::one_point, bit(at_06), {0, 0, 0, 1, 0, 0}, 1},
    {vertical_rule::two_point, bit(at_02) | bit(at_08), {0, 1, 0, 0, 1, 0}, 2},
    {vertical_rule::three_point, bit(at_02) | bit(at_06) | bit(at_08), {0, 1, 0, 2, 1, 0}, 4},
    {vertical_rule::five_point, bit(surface_place) | bit(at_02) | bit(at_06) | bit(at_08) | bit(bed_place),
     {1, 3, 0, 3, 2, 1}, 10},
    {vertical_rule::six_point, bit(surface_place) | bit(at_02) | bit(at_04) | bit(at_06) | bit(at_08) | bit(bed_place),
     {1, 2, 2, 2, 2, 1}, 10},
};

// Depths come from decimals such as 0.62 - 0.6, a few units in the last
// place beside the decimal difference: a point at the tolerance's very
// edge is still in it.
constexpr double decimal_slack = 1e-9;  // m

}  // namespace

const char* vertical_rule_name(vertical_rule rule) { return rule_names[static_cast<int>(rule)]; }

bool valid_coefficient(double coefficient) { return coefficient > 0 && coefficient <= 1; }

std::optional<standard_mean> standard_vertical(std::span<const double> heights, std::span<const double> velocities,
                                               double depth, double surface_coefficient) {
  const size_t count = heights.size();
  if (!(depth > 0) || count == 0 || velocities.size() != count || count > place_count) return std::nullopt;
  const double tolerance = std::max(0.01, 0.02 * depth) + decimal_slack;
  const double slack = decimal_slack / depth;  // in shares of the depth
  unsigned taken = 0;
  double velocity_at[place_count] = {};
  for (size_t i = 0; i < count; ++i) {
    const double below_surface = depth - heights[i];  // D
    const double share = below_surface / depth;       // r
    place where = place_count;
    if (i + 1 == count && share >= -slack && share <= 0.1 + slack) {
      where = surface_place;  // the highest point, near the surface
    } else if (i == 0 && share >= 0.9 - slack && share <= 1 + slack) {
      where = bed_place;  // the lowest point, near the bed
    } else {
      // The nearest standard depth, if the point lies within the tolerance of it.
      size_t nearest = 0;
      for (size_t k = 1; k < std::size(interior_shares); ++k) {
        if (std::fabs(share - interior_shares[k]) < std::fabs(share - interior_shares[nearest])) nearest = k;
      }
      if (!(std::fabs(below_surface - interior_shares[nearest] * depth) <= tolerance)) return std::nullopt;
      where = static_cast<place>(at_02 + static_cast<int>(nearest));
    }
    if ((taken & bit(where)) != 0) return std::nullopt;  // two points at one place
    taken |= bit(where);
    velocity_at[where] = velocities[i];
  }
  if (taken == bit(surface_place)) {
    if (!valid_coefficient(surface_coefficient)) return std::nullopt;
    return standard_mean{vertical_rule::surface, surface_coefficient * velocity_at[surface_place]};
  }
  for (const layout& known : layouts) {
    if (known.places != taken) continue;
    double sum = 0;
    for (int k = 0; k < place_count; ++k) sum += known.weights[k] * velocity_at[k];
    return standard_mean{known.rule, sum / known.divisor};
  }
  return std::nullopt;
}

}  // namespace rt::hydrometry
