// The entries other front ends call: one profile from arrays, tables from
// text and from columns, with the command's numbers and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compute/compute.h"

namespace rt::testing {
namespace {

// A quiet NaN marks a cell left blank, as on a profile's later rows in the columns test below,
// where H, B and Z come from the profile's first row.
constexpr float empty = std::numeric_limits<float>::quiet_NaN();

TEST(compute_api, one_profile_gives_the_commands_singles_and_restores_the_rounding_mode) {
  const std::vector<float> velocities = {0.5f, 0.7f, 0.8f, 0.85f, 0.9f}, heights = {0.1f, 0.3f, 0.6f, 0.9f, 1.2f};
  // The mode is set to toward-zero before the call so that the check after it shows
  // compute_profile hands the caller's mode back unchanged; it is put back to nearest at once so
  // the comparisons below are unaffected.
  ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
  const profile_figures figures = compute_profile(velocities, heights, 1.2f, 3.0f, 1.5f, "P1");
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(figures.id, "P1");
  EXPECT_EQ(figures.points, 5u);
  // Each expected figure is parsed from its shortest decimal text into a float and then widened,
  // so the comparison is exact on the single the calculation stores.
  EXPECT_EQ(figures.mean_velocity, static_cast<double>(std::strtof("0.7541667", nullptr)));
  EXPECT_EQ(figures.alfa, static_cast<double>(std::strtof("1.1675997", nullptr)));
  EXPECT_EQ(figures.beta, static_cast<double>(std::strtof("1.0742116", nullptr)));
  EXPECT_EQ(figures.discharge, static_cast<double>(std::strtof("4.3440003", nullptr)));
  EXPECT_TRUE(figures.has_figure);
  EXPECT_TRUE(figures.warnings.empty());
  EXPECT_EQ(figures.mean_velocity_x, 0.7776900262043653);  // the extended profile, a double

  const std::vector<std::string>& columns = figure_columns();
  ASSERT_EQ(columns[7], "VM");
  // figure_value takes an index into figure_columns; index 7 is VM, so it must give the same
  // number as the mean velocity itself.
  EXPECT_EQ(figure_value(figures, 7), *figures.mean_velocity);
  EXPECT_TRUE(std::isnan(figure_value(figures, 0)));  // the profile's name is a text
}

TEST(compute_api, the_extended_rules_reach_the_profile) {
  const std::vector<float> velocities = {0.5f, 0.9f}, heights = {0.1f, 1.0f};
  // Both extension rules set to none leave the measured points alone, while the call at 226 uses
  // the default rules.
  hydrometry::extension_rules bare;
  bare.top = hydrometry::top_rule::none;
  bare.bottom = hydrometry::bottom_rule::none;
  const profile_figures extended = compute_profile(velocities, heights, 1.2f, 3.0f, 1.5f);
  const profile_figures measured_only = compute_profile(velocities, heights, 1.2f, 3.0f, 1.5f, "P", bare);
  // The points stop at 0.1 and 1.0 of a 1.2 m depth, so dropping the rules must lower discharge_x.
  // The mean velocity does not use the extended profile, so it is unchanged.
  EXPECT_LT(*measured_only.discharge_x, *extended.discharge_x);
  EXPECT_EQ(measured_only.mean_velocity, extended.mean_velocity);
}

TEST(compute_api, zero_depth_gives_no_figure_and_names_the_calculators_error) {
  const std::vector<float> velocities = {1, 1}, heights = {0, 0};
  // Zero depth with both points at the bed is not a refused channel, so fault stays empty. The
  // calculator's own error ends the figures instead, and it is listed once among the warnings, not
  // twice.
  const profile_figures figures = compute_profile(velocities, heights, 0, 2, 1);
  EXPECT_EQ(figures.fault, "");
  EXPECT_FALSE(figures.has_figure);
  EXPECT_FALSE(figures.mean_velocity || figures.alfa || figures.beta || figures.discharge);
  EXPECT_EQ(figures.calculator_error, unformattable_result_error);
  EXPECT_EQ(std::count(figures.warnings.begin(), figures.warnings.end(), unformattable_result_error), 1);
}

// A channel the command refuses is refused by every entry, with the
// command's reason, and nothing of it is computed.
TEST(compute_api, a_channel_the_command_refuses_is_not_computed) {
  // Each case pairs a channel with the fault text expected. The last, with an empty fault, is the
  // sound channel that must be computed.
  struct channel_case {
    float depth, bottom_width, slope;
    std::vector<float> heights;
    const char* fault;
  };
  const channel_case cases[] = {
      {-1.2f, 3, 1.5f, {0.1f, 1.2f}, "H is negative"},
      {1.2f, -3, 1.5f, {0.1f, 1.2f}, "B is negative"},
      {1, 1, -1, {0, 1}, "the top width T = B + 2 Z H is not above 0"},
      {1, 0, 0, {0, 1}, "the top width T = B + 2 Z H is not above 0"},
      {0, 2, 1, {0, 1}, "H is 0 but a point lies above it"},
      {1.2f, 3, 1.5f, {0.1f, 1.2f}, ""},
  };
  for (const channel_case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Every velocity is 0.5, so only the channel decides whether the profile is refused.
    const std::vector<float> velocities(c.heights.size(), 0.5f);
    const profile_figures alone = compute_profile(velocities, c.heights, c.depth, c.bottom_width, c.slope, "P");
    EXPECT_EQ(alone.fault, c.fault);
    EXPECT_EQ(alone.has_figure, *c.fault == '\0');
    EXPECT_EQ(alone.mean_velocity_x.has_value(), *c.fault == '\0');

    // The same profile as columns: refused on the row where the fault shows.
    const std::vector<int64_t> profile(c.heights.size(), 0);
    const std::vector<float> depth(c.heights.size(), c.depth), width(c.heights.size(), c.bottom_width),
        slope(c.heights.size(), c.slope);
    point_columns columns;
    columns.name = "frame";
    columns.profile = profile;
    columns.profile_names = {"P"};
    columns.depth = depth;
    columns.bottom_width = width;
    columns.slope = slope;
    columns.heights = c.heights;
    columns.velocities = velocities;
    const figures_table table = compute_table_columns(columns);
    // For "H is 0" the first point, at height 0, lies on the bed. The fault first shows on row 1,
    // where height 1 is above H = 0. Every other fault is in the channel itself and shows on row
    // 0.
    const size_t row = std::string(c.fault).starts_with("H is 0") ? 1 : 0;
    // A refused profile gives no row, and its one message is prefixed with the frame's name and
    // row. The sound channel gives one row and no messages.
    EXPECT_EQ(table.rows.size(), *c.fault == '\0' ? 1u : 0u);
    EXPECT_EQ(table.messages, *c.fault == '\0' ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"frame row " + std::to_string(row) + ": " +
                                                                            c.fault});
  }
}

TEST(compute_api, text_is_read_by_the_commands_reader_with_its_messages) {
  struct table_case {
    std::string text;
    size_t rows;
    std::vector<std::string> messages;
  };
  const table_case cases[] = {
      {"profile,H,B,Z,Y,V\nA,1,2,1,0,1\nA,,,,1,1\nB,1,2,1,0,1\nB,,,,1,1\n", 2, {}},
      {"profile,H,B,Z,Y,V\nA,1,2,1,0,1\nA,,,,1,x\nB,1,2,1,0,1\nB,,,,1,1\n", 1,
       {"mem.csv:3: column V is not a number (\"x\"): expected a plain decimal such as 0.85 or 8.5E-1"}},
      {"", 0, {"mem.csv: empty input: no header and point rows"}},
  };
  for (const table_case& c : cases) {
    const figures_table table = compute_table_text(c.text, "mem.csv");
    EXPECT_EQ(table.rows.size(), c.rows) << c.text;
    EXPECT_EQ(table.messages, c.messages) << c.text;
    // failed is expected to be set exactly when some message was produced.
    EXPECT_EQ(table.failed, !c.messages.empty()) << c.text;
  }
  // A path that cannot be opened is reported with the system's error text after it.
  const figures_table missing = compute_table_file("/nonexistent/field.csv");
  EXPECT_TRUE(missing.failed);
  EXPECT_EQ(missing.messages, std::vector<std::string>{"/nonexistent/field.csv: cannot open (No such file or directory)"});
}

TEST(compute_api, columns_follow_the_readers_rules_and_keep_the_order) {
  // Profiles b, a, b again (a profile of its own), and b's second row
  // disagreeing with its first.
  const std::vector<int64_t> profile = {0, 0, 1, 1, 0, 0, 0};
  // Rows 0–1 are b, rows 2–3 are a, and rows 4–6 are b's second run. That run's first row gives H
  // = 2, and row 6 gives H = 3.
  const std::vector<float> depth = {1, empty, 1, empty, 2, empty, 3};
  const std::vector<float> width = {2, empty, 2, empty, 2, empty, empty};
  const std::vector<float> slope = {0, empty, 0, empty, 0, empty, empty};
  const std::vector<float> heights = {0, 1, 0, 1, 0, 2, 1.5f};
  const std::vector<float> velocities = {1, 1, 2, 2, 1, 1, 1};
  point_columns columns;
  columns.name = "frame";
  columns.profile = profile;
  columns.profile_names = {"b", "a"};
  columns.depth = depth;
  columns.bottom_width = width;
  columns.slope = slope;
  columns.heights = heights;
  columns.velocities = velocities;
  const figures_table table = compute_table_columns(columns);
  // Only b's first run and a are written, in the order met: b's second run is dropped for row 6's
  // disagreement.
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].id, "b");
  EXPECT_EQ(table.rows[1].id, "a");
  // Both of a's velocities are 2, so its mean velocity is exactly 2.
  EXPECT_EQ(table.rows[1].mean_velocity, 2.0);
  EXPECT_EQ(table.messages, std::vector<std::string>{"frame row 6: H disagrees with the profile's first row, 2 (3)"});

  // A velocities column of one entry against seven rows refuses the whole frame with a single
  // message, before any profile is read.
  const std::vector<float> short_column = {1};
  columns.velocities = short_column;
  EXPECT_EQ(compute_table_columns(columns).messages, std::vector<std::string>{"frame: the columns are not of one length"});
}

TEST(compute_api, many_profiles_on_several_threads_equal_one_at_a_time) {
  // 3000 profiles of 4 points give the table enough work to be split. Widths vary with p % 7 and
  // velocities with (p*13 + i*7) % 50, so neighbouring profiles differ and a mix-up between them
  // would show.
  const size_t profiles = 3000, points = 4;
  std::vector<int64_t> profile;
  std::vector<float> depth, width, slope, heights, velocities;
  std::vector<std::string> names;
  for (size_t p = 0; p < profiles; ++p) {
    names.push_back("P" + std::to_string(p));
    for (size_t i = 0; i < points; ++i) {
      profile.push_back(static_cast<int64_t>(p));
      depth.push_back(1.5f);
      width.push_back(2 + static_cast<float>(p % 7));
      slope.push_back(0.5f);
      heights.push_back(0.1f + 0.4f * static_cast<float>(i));
      velocities.push_back(0.3f + 0.01f * static_cast<float>((p * 13 + i * 7) % 50));
    }
  }
  point_columns columns;
  columns.name = "frame";
  columns.profile = profile;
  columns.profile_names = names;
  columns.depth = depth;
  columns.bottom_width = width;
  columns.slope = slope;
  columns.heights = heights;
  columns.velocities = velocities;
  const figures_table table = compute_table_columns(columns);
  ASSERT_EQ(table.rows.size(), profiles);
  // Every 97th profile (0, 97, … 2910, 31 in all) is recomputed alone from its own slice of the
  // columns. It must match the table's row in name and figures, so splitting the work changes
  // nothing.
  for (size_t p = 0; p < profiles; p += 97) {
    const std::span<const float> v(velocities.data() + p * points, points), y(heights.data() + p * points, points);
    const profile_figures alone = compute_profile(v, y, 1.5f, width[p * points], 0.5f, names[p]);
    EXPECT_EQ(table.rows[p].id, alone.id);
    EXPECT_EQ(table.rows[p].mean_velocity, alone.mean_velocity);
    EXPECT_EQ(table.rows[p].alfa, alone.alfa);
    EXPECT_EQ(table.rows[p].beta, alone.beta);
  }
}

}  // namespace
}  // namespace rt::testing
