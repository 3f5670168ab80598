// The hydrometry library against hand-computed cases.
#include "hydrometry/hydrometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "kernel/kernel.h"

namespace rt::hydrometry {
namespace {

constexpr double sixth = 1.0 / 6;

void expect_relative(double actual, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, tolerance * std::abs(expected)) << what;
}

// The 1/6 power law v = a y^p over [0, H] in a rectangle: VM = a H^p/(p+1),
// ALFA = (p+1)^3/(3p+1), BETA = (p+1)^2/(2p+1).
struct extension_case {
  const char* name;
  std::vector<double> heights, velocities;
  channel section;
  extension_rules rules;
  double discharge, mean_velocity, alfa, beta, tolerance;
};

TEST(extended_profile, hand_computed_cases) {
  const double a = 1.2;
  const double power_vm = a * std::pow(2.0, sixth) / (1 + sixth);  // H = 2, B = 1
  const double power_alfa = std::pow(1 + sixth, 3) / (1 + 3 * sixth);
  const double power_beta = std::pow(1 + sixth, 2) / (1 + 2 * sixth);
  // The law over a triangle (B = 0, Z = 1, H = 1), a = 1: I_k = 2/(kp+2).
  const double triangle_q = 2 / (sixth + 2);
  const double triangle_vm = triangle_q / 1;
  const double triangle_alfa = 2 / (3 * sixth + 2) / std::pow(triangle_vm, 3);
  const double triangle_beta = 2 / (2 * sixth + 2) / std::pow(triangle_vm, 2);
  const extension_case cases[] = {
      // One point on a pure power law: bottom and top power laws carry it exactly.
      {"power law, one point", {0.8}, {a * std::pow(0.8, sixth)}, {2, 1, 0}, {},
       power_vm * 2, power_vm, power_alfa, power_beta, 1e-12},
      {"power law over a triangle", {0.3}, {std::pow(0.3, sixth)}, {1, 0, 1}, {},
       triangle_q, triangle_vm, triangle_alfa, triangle_beta, 1e-12},
      // Constant c = 2 at 0.5 and 1.5 of H = 2 in a rectangle, constant
      // above, p = 1 below: I1 = c (0.25 + 1.5), I2 = c^2 (0.5/3 + 1.5),
      // I3 = c^3 (0.125 + 1.5), A = 2.
      {"constant, power bottom", {0.5, 1.5}, {2, 2}, {2, 1, 0}, {top_rule::constant, bottom_rule::power, 1},
       3.5, 1.75, 1.625 / 2 / std::pow(0.875, 3), (5.0 / 3) / 2 / std::pow(0.875, 2), 1e-12},
      // Constant c = 2 in a trapezoid B = 3, Z = 1, H = 2: the measured part
      // 2 (3 + (2.25 - 0.25)) = 10 and the constant top 2 (1.5 + 1.75) = 6.5,
      // nothing below; A = 10.
      {"constant, bottom left out", {0.5, 1.5}, {2, 2}, {2, 3, 1}, {top_rule::constant, bottom_rule::none, sixth},
       16.5, 1.65, 4 * 16.5 / 10 / std::pow(1.65, 3), 2 * 16.5 / 10 / std::pow(1.65, 2), 1e-12},
      // Points at the bed and the surface: nothing is added by any rule.
      {"bed to surface", {0, 1}, {0, 1}, {1, 1, 0}, {top_rule::none, bottom_rule::none, sixth},
       0.5, 0.5, 0.5 / 0.125, 0.5 / 0.25, 1e-12},
      {"bed to surface, power rules", {0, 1}, {0, 1}, {1, 1, 0}, {}, 0.5, 0.5, 4, 2, 1e-12},
      // The three-point vertical of the 1/6 law at 0.2, 0.6 and 0.8 of the
      // depth comes within 1 % of the whole profile.
      {"three points of the 1/6 law", {0.2, 0.4, 0.8}, {std::pow(0.2, sixth), std::pow(0.4, sixth), std::pow(0.8, sixth)},
       {1, 1, 0}, {}, 6.0 / 7, 6.0 / 7, power_alfa, power_beta, 1e-2},
  };
  for (const extension_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<extended_figures> figures = extended_profile(c.heights, c.velocities, c.section, c.rules);
    ASSERT_TRUE(figures);
    expect_relative(figures->discharge, c.discharge, c.tolerance, "Q_x");
    expect_relative(figures->mean_velocity, c.mean_velocity, c.tolerance, "VM_x");
    expect_relative(figures->alfa, c.alfa, c.tolerance, "ALFA_x");
    expect_relative(figures->beta, c.beta, c.tolerance, "BETA_x");
  }
}

TEST(extended_profile, top_rules_over_the_same_gap) {
  // One point at y = 1 with v = 2 in a rectangle of width 1, H = 3, p = 1,
  // nothing below: power adds 2 (9 - 1)/2 = 8, constant 2 * 2 = 4, none 0.
  const std::vector<double> heights = {1}, velocities = {2};
  const struct {
    top_rule top;
    double discharge;
  } cases[] = {{top_rule::power, 8}, {top_rule::constant, 4}, {top_rule::none, 0}};
  for (const auto& c : cases) {
    const profile_integrals integrals =
        integrate_extended(heights, velocities, {3, 1, 0}, {c.top, bottom_rule::none, 1});
    EXPECT_DOUBLE_EQ(integrals.total(1), c.discharge);
  }
  // Above the surface there is nothing to add; a power law from the bed has no value.
  EXPECT_EQ(integrate_extended(heights, velocities, {0.5, 1, 0}, {}).top[0], 0);
  const std::vector<double> at_bed = {0};
  EXPECT_TRUE(std::isnan(integrate_extended(at_bed, velocities, {1, 1, 0}, {}).top[0]));
}

TEST(extended_profile, equals_the_calculator_from_bed_to_surface) {
  set_extended_precision();
  const std::vector<float> heights = {0, 0.1f, 0.3f, 0.6f, 0.9f, 1.2f};
  const std::vector<float> velocities = {0.2f, 0.5f, 0.7f, 0.8f, 0.85f, 0.9f};
  const float depth = 1.2f, width = 3, slope = 1.5f;
  const profile_result calculator = integrate_profile(velocities, heights, depth, width, slope);
  const std::optional<extended_figures> figures = extended_profile(heights, velocities, {depth, width, slope}, {});
  ASSERT_TRUE(figures);
  expect_relative(figures->mean_velocity, calculator.VM, 1e-6, "VM");
  expect_relative(figures->alfa, calculator.ALFA, 1e-6, "ALFA");
  expect_relative(figures->beta, calculator.BETA, 1e-6, "BETA");
}

TEST(extended_profile, only_increasing_heights_extend) {
  const std::vector<double> cases[] = {{}, {0.5, 0.5}, {0.6, 0.4}, {NAN}};
  for (const std::vector<double>& heights : cases) {
    EXPECT_FALSE(extendable(heights));
    EXPECT_FALSE(extended_profile(heights, heights, {1, 1, 0}, {}));
    EXPECT_TRUE(std::isnan(extended_velocity(heights, heights, 1, {}, 0.5)));
  }
}

TEST(extended_profile, velocity_for_plots) {
  // Points (1, 2) and (2, 4), H = 4, p = 1: a line through the bed below,
  // the points joined, the power law above.
  const std::vector<double> heights = {1, 2}, velocities = {2, 4};
  const struct {
    extension_rules rules;
    double height;
    double velocity;  // NaN: no value
  } cases[] = {
      {{top_rule::power, bottom_rule::power, 1}, 0.5, 1},
      {{top_rule::power, bottom_rule::power, 1}, 1.5, 3},
      {{top_rule::power, bottom_rule::power, 1}, 2, 4},
      {{top_rule::power, bottom_rule::power, 1}, 3, 6},
      {{top_rule::constant, bottom_rule::power, 1}, 3, 4},
      {{top_rule::none, bottom_rule::power, 1}, 3, NAN},
      {{top_rule::power, bottom_rule::none, 1}, 0.5, NAN},
      {{top_rule::power, bottom_rule::power, 1}, 4.5, NAN},
      {{top_rule::power, bottom_rule::power, 1}, -0.1, NAN},
  };
  for (const auto& c : cases) {
    const double velocity = extended_velocity(heights, velocities, 4, c.rules, c.height);
    if (std::isnan(c.velocity)) {
      EXPECT_TRUE(std::isnan(velocity)) << c.height;
    } else {
      EXPECT_DOUBLE_EQ(velocity, c.velocity) << c.height;
    }
  }
}

TEST(extended_profile, depth_not_measured) {
  const struct {
    double lowest, highest, depth, bottom, top;
  } cases[] = {
      {0.2, 0.8, 1, 0.2, 0.2}, {0, 2, 2, 0, 0}, {-0.1, 2.5, 2, 0, 0}, {0.5, 0.5, 1, 0.5, 0.5}, {0.1, 0.2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const uncovered_depth left = depth_not_measured(c.lowest, c.highest, c.depth);
    EXPECT_DOUBLE_EQ(left.bottom, c.bottom);
    EXPECT_DOUBLE_EQ(left.top, c.top);
  }
}

// A profile's figures are its own whatever profiles came before it on the
// same thread (what a profile keeps for the next one is only a shortcut):
// each of a few profiles in singles, with different depths, top points,
// exponents and velocities, gives the same figures and fit after each of
// the others as on a thread of its own.
TEST(extended_profile, figures_alike_after_any_other_profile) {
  struct profile {
    std::vector<float> heights, velocities;
    channel section;
    double exponent;
  };
  profile many_points{{}, {}, {2.5, 3, 1.5}, sixth};  // more heights and velocities than are kept
  for (int i = 1; i <= 3000; ++i) {
    many_points.heights.push_back(static_cast<float>(i) * 0.0007f);
    many_points.velocities.push_back(0.3f + static_cast<float>(i) * 0.0003f);
  }
  const profile profiles[] = {
      many_points,
      {{0.1f, 0.5f, 0.9f}, {0.4f, 0.6f, 0.7f}, {1.2, 3, 1.5}, sixth},
      {{0.1f, 0.5f, 0.9f}, {0.4f, 0.6f, 0.7f}, {1.3, 3, 1.5}, sixth},
      {{0.1f, 0.5f, 1.0f}, {0.4f, 0.6f, 0.7f}, {1.2, 3, 1.5}, sixth},
      {{0.1f, 0.5f, 0.9f}, {0.4f, 0.6f, 0.7f}, {1.2, 3, 1.5}, 0.5},
      {{0.1f, 0.5f, 0.9f}, {0.45f, 0.61f, 0.75f}, {1.2, 3, 1.5}, sixth},
  };
  auto figures = [](const profile& p) {
    extension_rules rules;
    rules.exponent = p.exponent;
    const std::optional<extended_figures> extended = extended_profile(p.heights, p.velocities, p.section, rules);
    const std::optional<power_law> law = fit_power_law(p.heights, p.velocities);
    return std::vector<double>{extended->discharge, extended->alfa, extended->beta, law->m, law->log_a};
  };
  // Each profile first on a thread of its own, which has kept nothing.
  std::vector<std::vector<double>> first;
  for (const profile& p : profiles) {
    std::thread([&] { first.push_back(figures(p)); }).join();
  }
  for (size_t before = 0; before < std::size(profiles); ++before) {
    for (size_t i = 0; i < std::size(profiles); ++i) {
      figures(profiles[before]);
      EXPECT_EQ(figures(profiles[i]), first[i]) << "profile " << i << " after profile " << before;
    }
  }
}

TEST(power_law, fits_the_points) {
  const std::vector<double> heights = {0.1, 0.4, 0.9, 1.6};
  std::vector<double> velocities;
  for (double y : heights) velocities.push_back(0.7 * std::pow(y, 0.25));
  const std::optional<power_law> law = fit_power_law(heights, velocities);
  ASSERT_TRUE(law);
  EXPECT_NEAR(law->m, 4, 1e-12);
  EXPECT_NEAR(law->log_a, std::log(0.7), 1e-12);
  // Fewer than three usable points, or heights all one: no fit.
  EXPECT_FALSE(fit_power_law(std::vector<double>{0, 0.4, 0.9}, std::vector<double>{1, 1, 1}));
  EXPECT_FALSE(fit_power_law(std::vector<double>{0.5, 0.5, 0.5}, std::vector<double>{1, 2, 3}));
}

TEST(power_law, coefficients_over_the_trapezoid) {
  // m = 6, q = 1/6. Rectangle: (m+1)^3/(m^2 (m+3)) and (m+1)^2/(m (m+2)).
  // Triangle (B = 0): ALFA = (q+2)^3/(4 (3q+2)), BETA = (q+2)^2/(2 (2q+2)),
  // whatever H and Z.
  const double q = sixth;
  const struct {
    double m;
    channel section;
    bool defined;
    double alfa, beta;
  } cases[] = {
      {6, {1.2, 3, 0}, true, 343.0 / 324, 49.0 / 48},
      {6, {2, 0, 1.5}, true, std::pow(q + 2, 3) / (4 * (3 * q + 2)), std::pow(q + 2, 2) / (2 * (2 * q + 2))},
      {INFINITY, {1, 1, 1}, true, 1, 1},
      {-3, {1, 1, 0}, false, 0, 0},  // 3q + 1 = 0
      {-2, {1, 1, 1}, false, 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<power_law_coefficients> coefficients = power_law_coefficients_of(c.m, c.section);
    ASSERT_EQ(coefficients.has_value(), c.defined) << c.m;
    if (!c.defined) continue;
    EXPECT_NEAR(coefficients->alfa, c.alfa, 1e-14) << c.m;
    EXPECT_NEAR(coefficients->beta, c.beta, 1e-14) << c.m;
  }
  // Between the two, a trapezoid agrees with the extended profile of its
  // exact power law (one point, power rules with the same exponent).
  const channel trapezoid = {1.5, 2, 0.75};
  const std::vector<double> height = {0.6}, velocity = {std::pow(0.6, q)};
  const std::optional<extended_figures> exact = extended_profile(height, velocity, trapezoid, {});
  const std::optional<power_law_coefficients> fitted = power_law_coefficients_of(6, trapezoid);
  ASSERT_TRUE(exact && fitted);
  EXPECT_NEAR(fitted->alfa, exact->alfa, 1e-12);
  EXPECT_NEAR(fitted->beta, exact->beta, 1e-12);
}

TEST(power_law, exponent_range) {
  const struct {
    double exponent;
    bool valid;
  } cases[] = {{sixth, true}, {1, true}, {0, false}, {-0.2, false}, {1.01, false}, {NAN, false}};
  for (const auto& c : cases) EXPECT_EQ(valid_exponent(c.exponent), c.valid) << c.exponent;
}

// A symmetric section: banks at 0 and 4, verticals of depth 1, 2, 1 whose
// points at the bed and the surface hold velocities 1, 2, 1 (so J_k = H v^k).
// b = 0.5, 1, 1, 1, 0.5; A = 4; Q = 1 + 4 + 1 = 6; V = 1.5;
// ALFA = (1 + 16 + 1)/(1.5^3 * 4) = 4/3; BETA = (1 + 8 + 1)/(1.5^2 * 4) = 10/9.
TEST(mid_section, symmetric_section) {
  const std::vector<double> shallow = {0, 1}, deep = {0, 2}, slow = {1, 1}, fast = {2, 2};
  const std::vector<vertical> verticals = {
      {0, 0, {}, {}}, {1, 1, shallow, slow}, {2, 2, deep, fast}, {3, 1, shallow, slow}, {4, 0, {}, {}}};
  std::vector<vertical_share> shares;
  const section_figures figures = mid_section(verticals, {}, &shares);
  EXPECT_EQ(figures.verticals, 5u);
  EXPECT_DOUBLE_EQ(figures.width, 4);
  EXPECT_DOUBLE_EQ(figures.area, 4);
  EXPECT_DOUBLE_EQ(figures.discharge, 6);
  EXPECT_DOUBLE_EQ(figures.velocity, 1.5);
  EXPECT_DOUBLE_EQ(figures.alfa, 4.0 / 3);
  EXPECT_DOUBLE_EQ(figures.beta, 10.0 / 9);
  ASSERT_EQ(shares.size(), 5u);
  const double widths[] = {0.5, 1, 1, 1, 0.5}, unit[] = {0, 1, 4, 1, 0}, share[] = {0, 1.0 / 6, 4.0 / 6, 1.0 / 6, 0};
  for (size_t i = 0; i < shares.size(); ++i) {
    EXPECT_DOUBLE_EQ(shares[i].width, widths[i]) << i;
    EXPECT_DOUBLE_EQ(shares[i].unit_discharge, unit[i]) << i;
    EXPECT_DOUBLE_EQ(shares[i].share, share[i]) << i;
  }
  EXPECT_TRUE(std::isnan(shares[0].mean_velocity));
  EXPECT_DOUBLE_EQ(shares[2].mean_velocity, 2);

  // Mirrored about the middle, the section gives the same figures.
  std::vector<vertical> mirrored(verticals.rbegin(), verticals.rend());
  for (vertical& v : mirrored) v.station = 4 - v.station;
  const section_figures same = mid_section(mirrored, {}, nullptr);
  EXPECT_DOUBLE_EQ(same.discharge, figures.discharge);
  EXPECT_DOUBLE_EQ(same.alfa, figures.alfa);
  EXPECT_DOUBLE_EQ(same.beta, figures.beta);
}

TEST(mid_section, extended_verticals) {
  // Two verticals 2 m apart, each one point of the law v = y^(1/6) at
  // 0.4 H: J1 = H^(7/6) / (7/6) per unit width, b = 1 each.
  const std::vector<double> first_height = {0.4}, first_velocity = {std::pow(0.4, sixth)};
  const std::vector<double> second_height = {1.2}, second_velocity = {std::pow(1.2, sixth)};
  const std::vector<vertical> verticals = {{10, 1, first_height, first_velocity},
                                           {12, 3, second_height, second_velocity}};
  const section_figures figures = mid_section(verticals, {}, nullptr, {vertical_rule_choice::profile});
  const double expected = (1 + std::pow(3.0, 7.0 / 6)) * 6 / 7;
  EXPECT_NEAR(figures.discharge, expected, 1e-12 * expected);
  EXPECT_DOUBLE_EQ(figures.area, 4);
  EXPECT_DOUBLE_EQ(figures.width, 2);
}

// ==== The standard's rules ====================================================================

// Each layout on the 1/6 power law v = (y/H)^(1/6), whose true mean is
// 6/7 = 0.857143, sampled at its depths (r = D/H; the bed point at 0.95):
// the rules' means by hand, and how far each is from the true one.
TEST(standard_vertical, each_layout_on_a_sixth_power_law) {
  struct layout_case {
    std::vector<double> shares;  // r of each point, from the bed up
    double surface_coefficient;
    vertical_rule layout;
    double mean;  // by hand
  };
  const layout_case cases[] = {
      {{0.6}, 0, vertical_rule::one_point, 0.858374218932557},                               // +0.14 %
      {{0.8, 0.2}, 0, vertical_rule::two_point, 0.8641084876653631},                         // +0.81 %
      {{0.8, 0.6, 0.2}, 0, vertical_rule::three_point, 0.8612413532989601},                  // +0.48 %
      {{0.95, 0.8, 0.6, 0.2, 0}, 0, vertical_rule::five_point, 0.8602011322461036},          // +0.36 %
      {{0.95, 0.8, 0.6, 0.4, 0.2, 0}, 0, vertical_rule::six_point, 0.8616916423866374},      // +0.53 %
      {{0}, 0.85, vertical_rule::surface, 0.85},                                             // -0.83 %
  };
  for (const double depth : {0.4, 2.0}) {
    for (const layout_case& c : cases) {
      std::vector<double> heights, velocities;
      for (const double share : c.shares) {
        heights.push_back((1 - share) * depth);
        velocities.push_back(std::pow(1 - share, sixth));
      }
      const std::optional<standard_mean> found = standard_vertical(heights, velocities, depth, c.surface_coefficient);
      ASSERT_TRUE(found) << vertical_rule_name(c.layout) << " at H = " << depth;
      EXPECT_EQ(found->layout, c.layout);
      EXPECT_NEAR(found->velocity, c.mean, 1e-15) << vertical_rule_name(c.layout);
    }
  }
}

// Points that form no layout, and the tolerance's edges: max(0.01 m, 0.02 H).
TEST(standard_vertical, what_forms_no_layout) {
  struct point_case {
    const char* name;
    double depth;
    std::vector<double> below_surface;  // D of each point, from the bed up
    bool layout;
  };
  const point_case cases[] = {
      {"0.2, 0.4 and 0.8", 1, {0.8, 0.4, 0.2}, false},
      {"a surface point alone without its coefficient", 1, {0.05}, false},
      {"the bed point alone", 1, {0.95}, false},
      {"two points at 0.6", 1, {0.61, 0.59}, false},
      {"0.6 at the tolerance 0.02 H", 1, {0.62}, true},
      {"0.6 beyond it", 1, {0.63}, false},
      {"0.6 at the tolerance 0.01 m of a shallow vertical", 0.3, {0.19}, true},
      {"0.6 beyond it", 0.3, {0.191}, false},
      {"a point above the surface", 1, {0.8, -0.05}, false},
      {"0.2 and 0.8 with a point between", 1, {0.8, 0.5, 0.2}, false},
  };
  for (const point_case& c : cases) {
    std::vector<double> heights, velocities;
    for (const double below : c.below_surface) {
      heights.push_back(c.depth - below);
      velocities.push_back(1);
    }
    EXPECT_EQ(standard_vertical(heights, velocities, c.depth).has_value(), c.layout) << c.name;
  }
}

// A section by hand: banks at 0 and 4; at 1, H = 1 with 0.2 and 0.8 depth
// (v = (0.6 + 0.4)/2 = 0.5); at 2, H = 2 with 0.6 depth (v = 0.7); at 3,
// H = 1 with 0.6 depth (v = 0.5).
std::vector<vertical> section_by_hand() {
  static const std::vector<double> two_heights = {0.2, 0.8}, two_velocities = {0.4, 0.6};
  static const std::vector<double> deep_height = {0.8}, deep_velocity = {0.7};
  static const std::vector<double> shallow_height = {0.4}, shallow_velocity = {0.5};
  return {{0, 0, {}, {}},
          {1, 1, two_heights, two_velocities},
          {2, 2, deep_height, deep_velocity},
          {3, 1, shallow_height, shallow_velocity},
          {4, 0, {}, {}}};
}

// The section by hand by the mid-section method: b = 0.5, 1, 1, 1, 0.5:
// A = 4, Q = 0.5 + 1.4 + 0.5 = 2.4, V = 0.6. ALFA and BETA stay the
// extended profiles' (those of --vertical-rule profile).
TEST(mid_section, standard_rules_by_hand) {
  const std::vector<vertical> verticals = section_by_hand();
  std::vector<vertical_share> shares;
  const section_figures figures = mid_section(verticals, {}, &shares);
  EXPECT_DOUBLE_EQ(figures.area, 4);
  EXPECT_DOUBLE_EQ(figures.discharge, 2.4);
  EXPECT_DOUBLE_EQ(figures.velocity, 0.6);
  const vertical_rule rules[] = {vertical_rule::bank, vertical_rule::two_point, vertical_rule::one_point,
                                 vertical_rule::one_point, vertical_rule::bank};
  const double velocities[] = {NAN, 0.5, 0.7, 0.5, NAN};
  for (size_t i = 0; i < shares.size(); ++i) {
    EXPECT_EQ(shares[i].rule, rules[i]) << i;
    if (!std::isnan(velocities[i])) {
      EXPECT_DOUBLE_EQ(shares[i].mean_velocity, velocities[i]) << i;
    }
  }
  EXPECT_DOUBLE_EQ(shares[2].share, 1.4 / 2.4);

  const section_figures extended = mid_section(verticals, {}, nullptr, {vertical_rule_choice::profile});
  EXPECT_NE(extended.discharge, figures.discharge);
  EXPECT_DOUBLE_EQ(figures.alfa, extended.alfa);
  EXPECT_DOUBLE_EQ(figures.beta, extended.beta);
  EXPECT_GE(figures.beta, 1);

  // The standard rule alone refuses the first vertical of another layout.
  const std::vector<double> three_heights = {0.2, 0.6, 0.8}, three_velocities = {0.4, 0.5, 0.6};
  std::vector<vertical> other = verticals;
  other[2] = {2, 1, three_heights, three_velocities};  // 0.8, 0.4 and 0.2 depth
  const section_figures refused = mid_section(other, {}, nullptr, {vertical_rule_choice::standard});
  ASSERT_TRUE(refused.refused_station);
  EXPECT_EQ(*refused.refused_station, 2);
  EXPECT_TRUE(std::isnan(refused.discharge));
  EXPECT_TRUE(std::isnan(refused.alfa));
  EXPECT_TRUE(std::isfinite(mid_section(other, {}, nullptr).discharge));  // auto: its extended profile
}

// A wall at the first station (H = 1, no point), a one-point vertical at 1
// (v = 0.5) and a bank at 2; K = 0.7: the wall's v = 0.35, b = 0.5.
// A = 0.5 + 1 = 1.5, Q = 0.5 * 0.35 + 1 * 0.5 = 0.675.
TEST(mid_section, wall_edge_by_hand) {
  const std::vector<double> height = {0.4}, velocity = {0.5};
  const std::vector<vertical> verticals = {{0, 1, {}, {}}, {1, 1, height, velocity}, {2, 0, {}, {}}};
  std::vector<vertical_share> shares;
  section_rules rules;
  rules.edge_coefficient = 0.7;
  const section_figures figures = mid_section(verticals, {}, &shares, rules);
  EXPECT_EQ(shares[0].rule, vertical_rule::edge);
  EXPECT_DOUBLE_EQ(shares[0].mean_velocity, 0.35);
  EXPECT_DOUBLE_EQ(figures.area, 1.5);
  EXPECT_DOUBLE_EQ(figures.discharge, 0.675);
  EXPECT_DOUBLE_EQ(figures.velocity, 0.45);
  EXPECT_GE(figures.beta, 1);
}

// Where the rules keep none of a vertical's depth (a point alone, nothing
// added above or below it), nothing was measured: no figure, not zero.
TEST(mid_section, nothing_measured_is_no_figure) {
  const std::vector<double> height = {0.5}, velocity = {0.5};  // 0.5 depth: no layout
  const std::vector<vertical> verticals = {{0, 0, {}, {}}, {1, 1, height, velocity}, {2, 0, {}, {}}};
  extension_rules none;
  none.top = top_rule::none;
  none.bottom = bottom_rule::none;
  std::vector<vertical_share> shares;
  const section_figures figures = mid_section(verticals, none, &shares);
  EXPECT_DOUBLE_EQ(figures.area, 1);
  EXPECT_TRUE(std::isnan(figures.discharge));
  EXPECT_TRUE(std::isnan(figures.velocity));
  EXPECT_TRUE(std::isnan(figures.alfa));
  EXPECT_TRUE(std::isnan(shares[1].unit_discharge));
  EXPECT_DOUBLE_EQ(shares[1].left_out, 1);
}

// The mean-section method on the section by hand (banks at 0 and 4;
// v = 0.5, 0.7, 0.5 at H = 1, 2, 1): panels of width 1 with
// mean depths 0.5, 1.5, 1.5, 0.5 and mean velocities 0.25, 0.6, 0.6, 0.25:
// A = 4, Q = 0.125 + 0.9 + 0.9 + 0.125 = 2.05, V = 0.5125.
TEST(mean_section, panels_by_hand) {
  const std::vector<vertical> verticals = section_by_hand();
  section_rules rules;
  rules.method = section_method::mean_section;
  std::vector<vertical_share> shares;
  const section_figures figures = sum_section(verticals, {}, &shares, rules);
  EXPECT_EQ(figures.method, section_method::mean_section);
  EXPECT_DOUBLE_EQ(figures.area, 4);
  EXPECT_DOUBLE_EQ(figures.discharge, 2.05);
  EXPECT_DOUBLE_EQ(figures.velocity, 0.5125);
  EXPECT_GE(figures.beta, 1);
  std::vector<panel> panels;
  mean_section(shares, figures, &panels);
  ASSERT_EQ(panels.size(), 4u);
  const double depths[] = {0.5, 1.5, 1.5, 0.5}, velocities[] = {0.25, 0.6, 0.6, 0.25};
  for (size_t i = 0; i < panels.size(); ++i) {
    EXPECT_DOUBLE_EQ(panels[i].width, 1) << i;
    EXPECT_DOUBLE_EQ(panels[i].depth, depths[i]) << i;
    EXPECT_DOUBLE_EQ(panels[i].velocity, velocities[i]) << i;
    EXPECT_DOUBLE_EQ(panels[i].share, depths[i] * velocities[i] / 2.05) << i;
  }
}

// The uncertainty of Q: a section straight across (the same depth and
// velocity everywhere) gives s_d = s_v = 0, so u = sqrt(1 % ^2 + 0.5 % ^2);
// a bump of 0.3 m in the middle of five equally spaced verticals (ω = 1/2,
// v = 0.5 throughout): δd = -0.15, 0.3, -0.15, s_d^2 = 0.135 / 1.5 / 3 =
// 0.03, b = 0.5, 1, 1, 1, 0.5, σ_Q^2 = 3.5 * 0.25 * 0.03 = 0.02625,
// Q = 2.15: u = sqrt(1.25e-4 + 0.02625 / 2.15^2) = 0.0761823.
TEST(discharge_uncertainty, by_hand) {
  const std::vector<double> height = {0.4}, velocity = {0.5};
  const std::vector<double> bump_height = {0.52};  // 0.6 depth of 1.3 m
  auto section_of = [&](double middle_depth, bool bump) {
    std::vector<vertical> verticals;
    for (int i = 0; i < 5; ++i) {
      const bool middle = i == 2 && bump;
      verticals.push_back({static_cast<double>(i), middle ? middle_depth : 1, middle ? bump_height : height, velocity});
    }
    return verticals;
  };
  const section_figures straight = sum_section(section_of(1, false), {}, nullptr, {});
  EXPECT_DOUBLE_EQ(straight.uncertainty, std::sqrt(0.01 * 0.01 + 0.005 * 0.005));
  const section_figures bumped = sum_section(section_of(1.3, true), {}, nullptr, {});
  EXPECT_DOUBLE_EQ(bumped.discharge, 2.15);
  EXPECT_NEAR(bumped.uncertainty, 0.07618231597760912, 1e-15);

  // Fewer than three verticals with measured neighbours: none.
  std::vector<vertical> short_section = section_of(1, false);
  short_section.pop_back();
  EXPECT_TRUE(std::isnan(sum_section(short_section, {}, nullptr, {}).uncertainty));
}

}  // namespace
}  // namespace rt::hydrometry
