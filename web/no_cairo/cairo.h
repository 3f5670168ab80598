// The batch code's drawing library stands in here for the web build, which
// has no Cairo: the declarations compute/ uses, every operation doing
// nothing. Plots there are SVG written directly (the svg canvas), which
// needs none of this; a PDF report ends with the reason surface_status
// gives (the page never asks for one).
#pragma once

extern "C" {

// The three handle types are only declared, never defined, so code holds them by pointer alone;
// the operations in no_cairo.cpp return nullptr wherever one of these would be made.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

// CAIRO_STATUS_SUCCESS is 0, and cairo_status_to_string gives "success" for it alone;
// CAIRO_STATUS_NOT_BUILT is what cairo_surface_status and cairo_scaled_font_text_to_glyphs return
// here, so a check of either reports the web build's reason.
typedef enum _cairo_status { CAIRO_STATUS_SUCCESS = 0, CAIRO_STATUS_WRITE_ERROR = 11, CAIRO_STATUS_NOT_BUILT = 1000 } cairo_status_t;
// The font enums hold just the values the declarations need; cairo_select_font_face takes them and
// does nothing with them.
typedef enum _cairo_font_slant { CAIRO_FONT_SLANT_NORMAL } cairo_font_slant_t;
typedef enum _cairo_font_weight { CAIRO_FONT_WEIGHT_NORMAL, CAIRO_FONT_WEIGHT_BOLD } cairo_font_weight_t;
typedef enum _cairo_text_cluster_flags { CAIRO_TEXT_CLUSTER_FLAG_BACKWARD = 1 } cairo_text_cluster_flags_t;

// Both extents functions fill this with zeros, so any text measured here is 0 wide and 0 high,
// with no bearing and no advance.
typedef struct {
  double x_bearing, y_bearing, width, height, x_advance, y_advance;
} cairo_text_extents_t;
typedef struct {
  unsigned long index;
  double x, y;
} cairo_glyph_t;
// cairo_scaled_font_text_to_glyphs never writes a cluster array, cluster count or flags; it sets
// only the glyph pointer and the glyph count.
typedef struct {
  int num_bytes, num_glyphs;
} cairo_text_cluster_t;

// The PDF stream's writer: cairo_pdf_surface_create_for_stream keeps neither it nor its closure,
// so it is never called.
typedef cairo_status_t (*cairo_write_func_t)(void* closure, const unsigned char* data, unsigned int length);

// Returns nullptr; each call below that takes a cairo_t* ignores it, so drawing on that null
// context does nothing.
cairo_t* cairo_create(cairo_surface_t* target);
void cairo_destroy(cairo_t* cr);
void cairo_save(cairo_t* cr);
void cairo_restore(cairo_t* cr);
void cairo_translate(cairo_t* cr, double x, double y);
void cairo_rotate(cairo_t* cr, double angle);
void cairo_set_source_rgb(cairo_t* cr, double red, double green, double blue);
void cairo_set_line_width(cairo_t* cr, double width);
void cairo_set_dash(cairo_t* cr, const double* dashes, int count, double offset);
void cairo_move_to(cairo_t* cr, double x, double y);
void cairo_line_to(cairo_t* cr, double x, double y);
void cairo_new_sub_path(cairo_t* cr);
void cairo_arc(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2);
void cairo_rectangle(cairo_t* cr, double x, double y, double width, double height);
void cairo_close_path(cairo_t* cr);
void cairo_fill(cairo_t* cr);
void cairo_fill_preserve(cairo_t* cr);
void cairo_stroke(cairo_t* cr);
void cairo_clip(cairo_t* cr);
void cairo_show_page(cairo_t* cr);

void cairo_select_font_face(cairo_t* cr, const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight);
void cairo_set_font_size(cairo_t* cr, double size);
void cairo_text_extents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents);
void cairo_show_text(cairo_t* cr, const char* utf8);
void cairo_show_glyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count);
// cairo_get_scaled_font returns nullptr and cairo_scaled_font_reference returns what it is given,
// so a font taken and then referenced stays null.
cairo_scaled_font_t* cairo_get_scaled_font(cairo_t* cr);
void cairo_set_scaled_font(cairo_t* cr, const cairo_scaled_font_t* font);
cairo_scaled_font_t* cairo_scaled_font_reference(cairo_scaled_font_t* font);
void cairo_scaled_font_destroy(cairo_scaled_font_t* font);
void cairo_scaled_font_text_extents(cairo_scaled_font_t* font, const char* utf8, cairo_text_extents_t* extents);
void cairo_scaled_font_glyph_extents(cairo_scaled_font_t* font, const cairo_glyph_t* glyphs, int count,
                                     cairo_text_extents_t* extents);
cairo_status_t cairo_scaled_font_text_to_glyphs(cairo_scaled_font_t* font, double x, double y, const char* utf8,
                                                int utf8_length, cairo_glyph_t** glyphs, int* glyph_count,
                                                cairo_text_cluster_t** clusters, int* cluster_count,
                                                cairo_text_cluster_flags_t* cluster_flags);
void cairo_glyph_free(cairo_glyph_t* glyphs);

void cairo_surface_finish(cairo_surface_t* surface);
// Returns CAIRO_STATUS_NOT_BUILT for every surface, including the null one from the PDF creator.
cairo_status_t cairo_surface_status(cairo_surface_t* surface);
void cairo_surface_destroy(cairo_surface_t* surface);
const char* cairo_status_to_string(cairo_status_t status);

}  // extern "C"
