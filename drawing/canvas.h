// Private to drawing/: what plots and reports draw with. A canvas offers
// the few operations a plot needs; Cairo paints them on any of its
// surfaces (the report's pages, pictures), the SVG canvas writes them as
// SVG elements with texts as text, which keeps a plot file small and
// quick to write. Texts on Cairo are gathered and shown with one operation
// per font: a PDF page pays for each operation, so a page of many short
// texts is several times quicker so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

namespace rt::batch {

struct colour {
  double red, green, blue;
};
struct point {
  double x, y;
};
enum class line_style { solid, dashed };

class canvas {
 public:
  virtual ~canvas() = default;
  virtual void fill_rectangle(double x, double y, double width, double height, colour fill) = 0;
  virtual void stroke_rectangle(double x, double y, double width, double height, colour stroke) = 0;
  // The area a closed outline encloses, edged in the same colour.
  virtual void fill_polygon(const std::vector<point>& outline, colour fill) = 0;
  virtual void polyline(const std::vector<point>& points, colour stroke, double line_width, line_style style) = 0;
  // Short lines from each even point to the next one, as one path.
  virtual void segments(const std::vector<point>& ends, colour stroke, double line_width) = 0;
  virtual void markers(const std::vector<point>& centres, double radius, colour fill) = 0;
  // A line of text with its baseline at y: x is its left end, middle or
  // right end for align 0, 0.5 or 1; upright text reads bottom to top.
  // Texts are drawn over everything else.
  virtual void text(std::string_view text, double x, double y, double size, colour fill, double align,
                    bool upright = false) = 0;
  virtual void clip(double x, double y, double width, double height) = 0;
  virtual void end_clip() = 0;
};

// Texts gathered on a Cairo context and shown together.
class text_batch {
 public:
  explicit text_batch(cairo_t* context) : context_(context) {}
  text_batch(const text_batch&) = delete;
  text_batch& operator=(const text_batch&) = delete;
  ~text_batch();

  // As canvas::text, in the sans-serif font, upright never.
  void add(std::string_view text, double x, double y, double size, colour fill, double align = 0, bool bold = false);
  // The advance of a text.
  double width(std::string_view text, double size, bool bold = false);
  // Shows what was added.
  void show();

 private:
  struct font_in_use {
    double size;
    bool bold;
    cairo_scaled_font_t* font;  // a reference held
  };
  struct group {
    cairo_scaled_font_t* font;
    colour fill;
    std::vector<cairo_glyph_t> glyphs;
  };
  cairo_scaled_font_t* font(double size, bool bold);

  cairo_t* context_;
  std::vector<font_in_use> fonts_;
  std::vector<group> groups_;
};

class cairo_canvas final : public canvas {
 public:
  explicit cairo_canvas(cairo_t* context);
  ~cairo_canvas() override;

  void fill_rectangle(double x, double y, double width, double height, colour fill) override;
  void stroke_rectangle(double x, double y, double width, double height, colour stroke) override;
  void fill_polygon(const std::vector<point>& outline, colour fill) override;
  void polyline(const std::vector<point>& points, colour stroke, double line_width, line_style style) override;
  void segments(const std::vector<point>& ends, colour stroke, double line_width) override;
  void markers(const std::vector<point>& centres, double radius, colour fill) override;
  void text(std::string_view text, double x, double y, double size, colour fill, double align,
            bool upright) override;
  void clip(double x, double y, double width, double height) override;
  void end_clip() override;

 private:
  void set(colour c);
  cairo_t* context_;
  text_batch texts_;
};

class svg_canvas final : public canvas {
 public:
  svg_canvas(double width, double height);
  // The finished document.
  const std::string& finish();

  void fill_rectangle(double x, double y, double width, double height, colour fill) override;
  void stroke_rectangle(double x, double y, double width, double height, colour stroke) override;
  void fill_polygon(const std::vector<point>& outline, colour fill) override;
  void polyline(const std::vector<point>& points, colour stroke, double line_width, line_style style) override;
  void segments(const std::vector<point>& ends, colour stroke, double line_width) override;
  void markers(const std::vector<point>& centres, double radius, colour fill) override;
  void text(std::string_view text, double x, double y, double size, colour fill, double align,
            bool upright) override;
  void clip(double x, double y, double width, double height) override;
  void end_clip() override;

 private:
  void rectangle(double x, double y, double width, double height);
  void points_attribute(const std::vector<point>& points);
  void attribute(const char* name, double value);
  void attribute(const char* name, colour value);
  void number(double value);
  void paint(colour c);

  std::string out_;
  std::string texts_;  // drawn last, over everything else
  int clips_ = 0;
};

// A number rounded for reading: 4 significant digits (0.7542, 6.600,
// 1234), an exponent outside 1e-4 to 1e6; "-" for a value that is not
// finite; with the decimal separator of the messages' language (0,7542 in
// Portuguese).
std::string rounded_text(double value);

// A text as drawing can show it: valid UTF-8 kept, any other byte as
// U+FFFD, control characters (C0, DEL, C1) as '?', and U+FFFE and U+FFFF,
// which are no characters of an XML document, as U+FFFD: an SVG or PDF
// stays valid whatever the name.
std::string drawable_text(std::string_view text);

}  // namespace rt::batch
