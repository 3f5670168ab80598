// Cross-sections read from delimited text: the header and the fields are
// read as for profiles; the numbers, in their units, in double precision
// from their decimal text (H - D exactly); what is a section's own is its
// verticals, and wall edges.
#include "reading/reading.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "kernel/kernel.h"
#include "messages/messages.h"

namespace rt::batch {

namespace {

// A station as the tables write it.
std::string shortest_text(double value) {
  char text[shortest_form_room];
  return std::string(text, write_shortest_form(text, value));
}

const column section_required_columns[] = {column::station, column::depth, column::velocity};

}  // namespace

std::span<const column> section_reader::required_columns() const { return section_required_columns; }

void section_reader::start_item(std::string_view id) {
  building_.id.assign(id);
  building_.verticals.clear();
  building_.first_line = line_number();
}

void section_reader::close_vertical(bool last_of_section) {
  if (item_failed() || building_.verticals.empty()) return;
  std::vector<measured_vertical>& verticals = building_.verticals;
  measured_vertical& last = verticals.back();
  if (last.top_down) {
    std::reverse(last.heights.begin(), last.heights.end());
    std::reverse(last.velocities.begin(), last.velocities.end());
    last.top_down = false;
  }
  // A first or last vertical without points may be a wall (an abutment, a
  // concrete side) whose flow is taken from its neighbour's.
  const bool at_edge = verticals.size() == 1 || last_of_section;
  if (last.depth > 0 && last.heights.empty()) {
    if (!at_edge) {
      fail_at(last.first_line, translatable("a vertical of depth above 0 without points"),
              translate_with("station %s", {shortest_text(last.station)}));
    } else if (!wall_edges_) {
      fail_at(last.first_line, translatable("a vertical of depth above 0 without points"),
              translate_with("station %s", {shortest_text(last.station)}),
              translatable("give --edge-coefficient K for a wall edge"));
    }
  }
  // A wall edge takes its neighbour's velocity: the neighbour must be measured.
  if (!item_failed() && verticals.size() >= 2) {
    const measured_vertical& before = verticals[verticals.size() - 2];
    const bool first_is_edge = verticals.size() == 2 && before.depth > 0 && before.heights.empty();
    const bool last_is_edge = last_of_section && last.depth > 0 && last.heights.empty();
    const measured_vertical& edge = first_is_edge ? before : last;
    if ((first_is_edge || last_is_edge) && (first_is_edge ? last : before).heights.empty()) {
      fail_at(edge.first_line, translatable("a wall edge beside a vertical without points"),
              translate_with("station %s", {shortest_text(edge.station)}));
    }
  }
}

void section_reader::check_item() {
  close_vertical(true);
  if (!item_failed() && building_.verticals.size() < 2) {
    fail_at(building_.first_line, translatable("a section needs two verticals or more"), building_.id);
  }
}

void section_reader::hand_over() { std::swap(ready_section_, building_); }

bool section_reader::next(measured_section& section) {
  if (!read_until_ready()) return false;
  std::swap(section, ready_section_);
  return true;
}

void section_reader::read_row(std::string_view line) {
  if (!start_row(line, column::section)) return;
  const bool from_depth = has_column(column::point_depth);
  double station = 0, depth = 0;
  exact_decimal surface;  // H exactly, for Y = H - D
  const std::string_view station_field = field_of(column::station), depth_field = field_of(column::depth);
  if (station_field.empty()) return fail(translatable("no value for station"), line);
  if (!read_double(column::station, station_field, station)) return;
  if (depth_field.empty()) return fail(translate_with("no value for %s", {"H"}), line);
  if (!read_double(column::depth, depth_field, depth, from_depth ? &surface : nullptr)) return;
  if (!(depth >= 0) || std::isinf(depth)) return fail(translatable("H is not a depth of 0 or more"), depth_field);
  if (!std::isfinite(station)) return fail(translatable("station is not a finite number"), station_field);
  const column height_column = from_depth ? column::point_depth : column::height;
  const std::string_view height_field = field_of(height_column), velocity_field = field_of(column::velocity);
  const bool has_point = !height_field.empty();
  double height = 0, velocity = 0;
  if (has_point && !read_double_height(height_field, surface, height)) return;
  if (!velocity_field.empty() && !read_double(column::velocity, velocity_field, velocity)) return;
  if (has_point == velocity_field.empty()) {
    return fail(translate_with("no value for %s", {has_point ? "V" : column_shown_name(height_column)}), line);
  }

  std::vector<measured_vertical>& verticals = building_.verticals;
  if (verticals.empty() || station != verticals.back().station) {
    if (!verticals.empty() && station < verticals.back().station) {
      return fail(translatable("stations do not increase across the section"), station_field);
    }
    close_vertical(false);
    if (item_failed()) return;
    measured_vertical vertical;
    vertical.station = station;
    vertical.depth = depth;
    vertical.first_line = line_number();
    verticals.push_back(std::move(vertical));
  } else if (depth != verticals.back().depth) {
    return fail(translatable("H differs within the vertical"), depth_field);
  }
  if (!has_point) return;
  measured_vertical& vertical = verticals.back();
  if (depth == 0) {
    // A bank or an edge carries nothing; a velocity there is a mistake.
    if (velocity != 0) fail(translatable("a velocity at a vertical of depth 0"), velocity_field);
    return;
  }
  if (!std::isfinite(height) || !std::isfinite(velocity)) return fail(translatable("a point is not finite"), line);
  // The points go up from the bed or down from the surface, one way throughout.
  if (vertical.heights.size() == 1) vertical.top_down = height < vertical.heights.back();
  if (!vertical.heights.empty() &&
      !(vertical.top_down ? height < vertical.heights.back() : height > vertical.heights.back())) {
    return fail(translatable("the points of the vertical are not in order of height"), height_field);
  }
  vertical.heights.push_back(height);
  vertical.velocities.push_back(velocity);
}

bool section_reader::read_double(column which, std::string_view field, double& value, exact_decimal* exact) {
  exact_decimal decimal;
  std::string why;
  float single = 0;
  if (!parse_decimal(field, separator_ == ';', decimal, why)) {
    // Not a plain decimal: read as a profile's number is (a text line entry
    // takes), or refused with the same message.
    if (!read_number(which, field, single, exact)) return false;
    value = single;
    return true;
  }
  // A plain decimal: the checks of a profile's number (its unit, its
  // decimal mark, its range), then the double nearest it in metres.
  if (!read_number(which, field, single, &decimal)) return false;
  value = nearest_double(decimal);
  if (exact != nullptr) *exact = std::move(decimal);
  return true;
}

bool section_reader::read_double_height(std::string_view field, const exact_decimal& surface, double& height) {
  if (!has_column(column::point_depth)) return read_double(column::height, field, height);
  exact_decimal below_surface;
  double ignored = 0;
  if (!read_double(column::point_depth, field, ignored, &below_surface)) return false;
  height = nearest_double(difference(surface, below_surface));
  return true;
}

}  // namespace rt::batch
