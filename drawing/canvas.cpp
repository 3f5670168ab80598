// Canvases and texts.
//
// Sections: the text batch | the Cairo canvas | the SVG canvas | texts
#include "drawing/canvas.h"

#include "messages/messages.h"
#include "reading/reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace rt::batch {

namespace {

// Dash lengths shared by both canvases, Cairo's dash array and SVG's stroke-dasharray, so a dashed
// line looks the same in a picture and in an SVG file.
constexpr double dash_on = 6, dash_off = 4;

// Exact comparison of the three parts: add uses it to decide whether a text joins an existing
// group, so colours that differ by the least rounding form separate groups.
bool same(colour a, colour b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

}  // namespace

// ==== The text batch ======================================================================

text_batch::~text_batch() {
  // The pending glyphs are shown before the fonts they point to are released; in the other order,
  // show would use destroyed fonts.
  show();
  for (const font_in_use& used : fonts_) cairo_scaled_font_destroy(used.font);
}

// The context's font at that size: found once, then kept.
cairo_scaled_font_t* text_batch::font(double size, bool bold) {
  // Linear search by exact size and weight, so sizes 10 and 10.0001 make two cached fonts.
  for (const font_in_use& used : fonts_) {
    if (used.size == size && used.bold == bold) return used.font;
  }
  // The save and restore leave the context's own font face and size as they were.
  cairo_save(context_);
  cairo_select_font_face(context_, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context_, size);
  // The scaled font belongs to the context and may be dropped at the restore; the reference taken
  // here keeps it until the destructor destroys it.
  cairo_scaled_font_t* scaled = cairo_scaled_font_reference(cairo_get_scaled_font(context_));
  cairo_restore(context_);
  fonts_.push_back({size, bold, scaled});
  return scaled;
}

// Measured with the same cached font and the same drawable_text cleaning that add uses, so a width
// matches what add will show.
double text_batch::width(std::string_view text, double size, bool bold) {
  cairo_scaled_font_t* scaled = font(size, bold);
  const std::string shown = drawable_text(text);
  cairo_text_extents_t extents;
  cairo_scaled_font_text_extents(scaled, shown.c_str(), &extents);
  // The advance, where a following text would start, not the inked width.
  return extents.x_advance;
}

void text_batch::add(std::string_view text, double x, double y, double size, colour fill, double align, bool bold) {
  // An empty text adds nothing and creates no group.
  if (text.empty()) return;
  cairo_scaled_font_t* scaled = font(size, bold);
  const std::string shown = drawable_text(text);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  // The glyphs are placed in the context's user space, which is where they are shown.
  if (cairo_scaled_font_text_to_glyphs(scaled, x, y, shown.data(), static_cast<int>(shown.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
    // A text whose glyphs cannot be made is dropped without a word.
    return;
  }
  double shift = 0;
  // The whole text moves left by a share of its advance: an advance of 40 with align 0.5 shifts
  // each glyph 20 left, centring the text on x.
  if (align != 0) {
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(scaled, glyphs, count, &extents);
    shift = extents.x_advance * align;
  }
  // Texts of the same font and colour share one group whatever order they come in, so show needs
  // one operation per group; groups keep the order in which they were first seen.
  auto found = std::find_if(groups_.begin(), groups_.end(),
                            [&](const group& g) { return g.font == scaled && same(g.fill, fill); });
  if (found == groups_.end()) found = groups_.insert(groups_.end(), group{scaled, fill, {}});
  for (int i = 0; i < count; ++i) {
    cairo_glyph_t glyph = glyphs[i];
    glyph.x -= shift;
    found->glyphs.push_back(glyph);
  }
  // The glyph array belongs to Cairo's text_to_glyphs; the group holds copies, so it is freed
  // here.
  cairo_glyph_free(glyphs);
}

void text_batch::show() {
  // Nothing pending: no save and restore at all.
  if (groups_.empty()) return;
  // The save and restore keep each group's font and source colour from staying on the context
  // after the texts.
  cairo_save(context_);
  for (const group& g : groups_) {
    cairo_set_scaled_font(context_, g.font);
    cairo_set_source_rgb(context_, g.fill.red, g.fill.green, g.fill.blue);
    cairo_show_glyphs(context_, g.glyphs.data(), static_cast<int>(g.glyphs.size()));
  }
  cairo_restore(context_);
  // Emptied so that show may be called again, as the canvas's and then the batch's own destructors
  // both do, without drawing any glyph twice.
  groups_.clear();
}

// ==== The Cairo canvas ===================================================================

cairo_canvas::cairo_canvas(cairo_t* context) : context_(context), texts_(context) { cairo_save(context_); }

cairo_canvas::~cairo_canvas() {
  // Pending texts are drawn before the restore that matches the constructor's save, so they land
  // over every shape drawn on this canvas.
  texts_.show();
  cairo_restore(context_);
}

void cairo_canvas::set(colour c) { cairo_set_source_rgb(context_, c.red, c.green, c.blue); }

void cairo_canvas::fill_rectangle(double x, double y, double width, double height, colour fill) {
  set(fill);
  cairo_rectangle(context_, x, y, width, height);
  cairo_fill(context_);
}

void cairo_canvas::stroke_rectangle(double x, double y, double width, double height, colour stroke) {
  set(stroke);
  // Set on each call, because polyline and segments leave other widths on the context.
  cairo_set_line_width(context_, 1);
  cairo_rectangle(context_, x, y, width, height);
  cairo_stroke(context_);
}

void cairo_canvas::fill_polygon(const std::vector<point>& outline, colour fill) {
  // Fewer than three points enclose no area.
  if (outline.size() < 3) return;
  set(fill);
  cairo_move_to(context_, outline[0].x, outline[0].y);
  for (size_t i = 1; i < outline.size(); ++i) cairo_line_to(context_, outline[i].x, outline[i].y);
  cairo_close_path(context_);
  // Edged in its own colour, so that neighbouring polygons meet without a seam.
  cairo_fill_preserve(context_);
  // The stroke is centred on the outline, so a half-point edge widens the polygon by a quarter
  // point on each side, closing hairline gaps between neighbours.
  cairo_set_line_width(context_, 0.5);
  cairo_stroke(context_);
}

void cairo_canvas::polyline(const std::vector<point>& points, colour stroke, double line_width, line_style style) {
  if (points.size() < 2) return;
  set(stroke);
  cairo_set_line_width(context_, line_width);
  const double dashes[] = {dash_on, dash_off};
  // A dash count of 0 turns dashing off; with 2, the line goes 6 on and 4 off.
  cairo_set_dash(context_, dashes, style == line_style::dashed ? 2 : 0, 0);
  cairo_move_to(context_, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(context_, points[i].x, points[i].y);
  cairo_stroke(context_);
  // Dashes are cleared after the stroke so that later strokes on the context come out solid.
  cairo_set_dash(context_, nullptr, 0, 0);
}

void cairo_canvas::segments(const std::vector<point>& ends, colour stroke, double line_width) {
  if (ends.size() < 2) return;
  set(stroke);
  cairo_set_line_width(context_, line_width);
  // Points are taken in pairs; an odd last point is ignored: five points give two segments and the
  // fifth is unused.
  for (size_t i = 0; i + 1 < ends.size(); i += 2) {
    cairo_move_to(context_, ends[i].x, ends[i].y);
    cairo_line_to(context_, ends[i + 1].x, ends[i + 1].y);
  }
  // All segments are stroked by one operation.
  cairo_stroke(context_);
}

void cairo_canvas::markers(const std::vector<point>& centres, double radius, colour fill) {
  if (centres.empty()) return;
  set(fill);
  for (const point& centre : centres) {
    // A new sub-path keeps each circle from being joined by a line to the previous one.
    cairo_new_sub_path(context_);
    cairo_arc(context_, centre.x, centre.y, radius, 0, 2 * M_PI);
  }
  cairo_fill(context_);
}

void cairo_canvas::text(std::string_view text, double x, double y, double size, colour fill, double align,
                        bool upright) {
  // Level texts go to the batch and are drawn later; upright texts are drawn at once, in their own
  // font setup.
  if (!upright) {
    texts_.add(text, x, y, size, fill, align);
    return;
  }
  const std::string shown = drawable_text(text);
  cairo_save(context_);
  cairo_select_font_face(context_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context_, size);
  cairo_text_extents_t extents;
  // Measured before the rotation, so the advance lies along the text's own baseline.
  cairo_text_extents(context_, shown.c_str(), &extents);
  set(fill);
  cairo_translate(context_, x, y);
  // After moving the origin to (x, y), a quarter turn against the clock makes the baseline run up
  // the page: text reads bottom to top.
  cairo_rotate(context_, -M_PI / 2);
  // In rotated space, stepping back by advance times align: with align 1 and an advance of 30, the
  // text starts 30 below y and ends at (x, y).
  cairo_move_to(context_, -extents.x_advance * align, 0);
  cairo_show_text(context_, shown.c_str());
  cairo_restore(context_);
}

void cairo_canvas::clip(double x, double y, double width, double height) {
  // This save is undone by end_clip's restore, so clip and end_clip must come in nested pairs; the
  // restore also undoes any other state set in between.
  cairo_save(context_);
  cairo_rectangle(context_, x, y, width, height);
  cairo_clip(context_);
}

void cairo_canvas::end_clip() { cairo_restore(context_); }

// ==== The SVG canvas =====================================================================
// Coordinates with two decimals: a hundredth of a point.

svg_canvas::svg_canvas(double width, double height) {
  // Width and height in points and a viewBox with the same numbers make one unit of the drawing
  // one point.
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" font-family=\"sans-serif\" width=\"";
  number(width);
  out_ += "pt\" height=\"";
  number(height);
  out_ += "pt\" viewBox=\"0 0 ";
  number(width);
  out_ += ' ';
  number(height);
  out_ += "\">\n";
}

const std::string& svg_canvas::finish() {
  // Texts come after every shape, and SVG paints in document order, so they lie over everything
  // else.
  out_ += texts_;
  texts_.clear();
  out_ += "</svg>\n";
  return out_;
}

void svg_canvas::number(double value) {
  // A NaN or infinity is written as 0 so that the attribute stays a number; finite values get two
  // decimals, 3.14159 as "3.14".
  if (!std::isfinite(value)) value = 0;
  char digits[32];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  out_.append(digits, result.ptr);
}

void svg_canvas::paint(colour c) {
  out_ += "rgb(";
  // Each part is a percentage to a tenth: 0.8 gives round(800) / 10 = 80, written "80%"; 0.1234
  // gives "12.3%". The general format writes no trailing zeros.
  const double parts[3] = {c.red, c.green, c.blue};
  for (int i = 0; i < 3; ++i) {
    if (i != 0) out_ += ',';
    char digits[16];
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof digits, std::round(parts[i] * 1000) / 10, std::chars_format::general);
    out_.append(digits, result.ptr);
    out_ += '%';
  }
  out_ += ')';
}

void svg_canvas::attribute(const char* name, double value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  number(value);
  out_ += '"';
}

void svg_canvas::attribute(const char* name, colour value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  paint(value);
  out_ += '"';
}

void svg_canvas::rectangle(double x, double y, double width, double height) {
  out_ += "<rect";
  attribute("x", x);
  attribute("y", y);
  attribute("width", width);
  attribute("height", height);
}

void svg_canvas::fill_rectangle(double x, double y, double width, double height, colour fill) {
  rectangle(x, y, width, height);
  attribute("fill", fill);
  out_ += "/>\n";
}

void svg_canvas::stroke_rectangle(double x, double y, double width, double height, colour stroke) {
  rectangle(x, y, width, height);
  out_ += " fill=\"none\" stroke-width=\"1\"";
  attribute("stroke", stroke);
  out_ += "/>\n";
}

void svg_canvas::fill_polygon(const std::vector<point>& outline, colour fill) {
  if (outline.size() < 3) return;
  out_ += "<polygon stroke-width=\"0.5\"";  // edged: neighbours meet without a seam
  attribute("fill", fill);
  attribute("stroke", fill);
  points_attribute(outline);
}

void svg_canvas::polyline(const std::vector<point>& points, colour stroke, double line_width, line_style style) {
  if (points.size() < 2) return;
  out_ += "<polyline fill=\"none\" stroke-linejoin=\"round\"";
  attribute("stroke", stroke);
  attribute("stroke-width", line_width);
  if (style == line_style::dashed) {
    out_ += " stroke-dasharray=\"";
    number(dash_on);
    out_ += ' ';
    number(dash_off);
    out_ += '"';
  }
  points_attribute(points);
}

// The points of a polyline or polygon, and the element's end.
void svg_canvas::points_attribute(const std::vector<point>& points) {
  out_ += " points=\"";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i != 0) out_ += ' ';
    number(points[i].x);
    out_ += ',';
    number(points[i].y);
  }
  out_ += "\"/>\n";
}

void svg_canvas::segments(const std::vector<point>& ends, colour stroke, double line_width) {
  if (ends.size() < 2) return;
  out_ += "<path fill=\"none\"";
  attribute("stroke", stroke);
  attribute("stroke-width", line_width);
  out_ += " d=\"";
  // Paired like the Cairo segments, each pair as "M x y L x y"; an odd last point is ignored.
  for (size_t i = 0; i + 1 < ends.size(); i += 2) {
    out_ += i == 0 ? "M" : " M";
    number(ends[i].x);
    out_ += ' ';
    number(ends[i].y);
    out_ += " L";
    number(ends[i + 1].x);
    out_ += ' ';
    number(ends[i + 1].y);
  }
  out_ += "\"/>\n";
}

void svg_canvas::markers(const std::vector<point>& centres, double radius, colour fill) {
  // One circle element per marker; an empty list writes nothing.
  for (const point& centre : centres) {
    out_ += "<circle";
    attribute("cx", centre.x);
    attribute("cy", centre.y);
    attribute("r", radius);
    attribute("fill", fill);
    out_ += "/>\n";
  }
}

void svg_canvas::text(std::string_view text, double x, double y, double size, colour fill, double align,
                      bool upright) {
  // Swapping lets the shared helpers, which write to out_, build this element in texts_; the
  // second swap puts the two strings back, and both swaps must happen or shapes and texts would
  // mix.
  std::swap(out_, texts_);  // the texts gather apart, to come last
  out_ += "<text";
  attribute("x", x);
  attribute("y", y);
  attribute("font-size", size);
  attribute("fill", fill);
  // Align is mapped to the nearest of three anchors: up to 0.25 the default start, up to 0.75 the
  // middle, above that the end; 0.3 counts as middle.
  if (align > 0.75) {
    out_ += " text-anchor=\"end\"";
  } else if (align > 0.25) {
    out_ += " text-anchor=\"middle\"";
  }
  // Rotated about (x, y) itself, so the anchor stays at that point while the text reads bottom to
  // top.
  if (upright) {
    out_ += " transform=\"rotate(-90 ";
    number(x);
    out_ += ' ';
    number(y);
    out_ += ")\"";
  }
  out_ += '>';
  // Only the three characters that matter in element content are escaped; quotes need none outside
  // attributes.
  for (char c : drawable_text(text)) {
    switch (c) {
      case '&': out_ += "&amp;"; break;
      case '<': out_ += "&lt;"; break;
      case '>': out_ += "&gt;"; break;
      default: out_ += c;
    }
  }
  out_ += "</text>\n";
  std::swap(out_, texts_);
}

void svg_canvas::clip(double x, double y, double width, double height) {
  // The counter makes each clip's id new within the document: clip1, clip2 and so on.
  const std::string id = "clip" + std::to_string(++clips_);
  out_ += "<clipPath id=\"" + id + "\">";
  rectangle(x, y, width, height);
  // The group opened here is closed by end_clip; calls must pair.
  out_ += "/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
}

void svg_canvas::end_clip() { out_ += "</g>\n"; }

// ==== Texts ===============================================================================

std::string rounded_text(double value) {
  if (!std::isfinite(value)) return "-";  // no figure: plots and reports never say inf or nan
  // Zero is handled apart because log10(0) is minus infinity.
  if (value == 0) return "0";
  const double magnitude = std::fabs(value);
  char text[48];
  if (magnitude >= 1e-4 && magnitude < 1e6) {
    // Four significant digits after rounding: 9.9996 is 10.00, not 9.9996.
    int digits_before = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const double scale = std::pow(10.0, 4 - digits_before);
    // Rounding can carry into a further digit: 999.96 gives 3 digits before the point, scale 10,
    // round(9999.6) = 10000, so 4 digits and no decimals, "1000".
    if (std::round(magnitude * scale) >= 1e4) ++digits_before;
    // Decimals are 4 minus the digits before the point, never below 0: 0.7542 keeps 4, 6.6 keeps 3
    // as "6.600", and 123456 keeps none, showing six digits.
    std::snprintf(text, sizeof text, "%.*f", std::max(0, 4 - digits_before), value);
  } else {
    // Three decimals on the mantissa are four significant digits: 1.5e-5 prints as "1.500e-05".
    std::snprintf(text, sizeof text, "%.3e", value);
  }
  return with_decimal_separator(text);
}

std::string drawable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Read as unsigned so that bytes from 0x80 compare as large rather than negative.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // C0 controls, tab and newline among them, and DEL become '?'.
      out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t length = utf8_sequence_length(text, i);
    const std::string_view character = text.substr(i, length);
    // A length of 0 marks a byte that starts no valid sequence; it, U+FFFE and U+FFFF become
    // U+FFFD.
    if (length == 0 || character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF") {
      out += "\xEF\xBF\xBD";
    } else if (c == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0) {
      out += '?';  // U+0080 to U+009F
    } else {
      out.append(character);
    }
    // At least one byte is consumed, so an invalid byte is replaced alone and the loop always
    // moves on: "\xFF" followed by "A" gives U+FFFD then "A".
    i += std::max<size_t>(length, 1);
  }
  return out;
}

}  // namespace rt::batch
