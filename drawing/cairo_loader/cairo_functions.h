// Private to drawing/cairo_loader/: the Cairo functions the batch command calls,
// as one table that the Cairo module fills and the program's stand-ins
// call through. A function compute starts to call is added to the list
// and to on_demand.cpp.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>

#define VP_CAIRO_FUNCTIONS(X)                                                                                   \
  X(cairo_arc) X(cairo_clip) X(cairo_close_path) X(cairo_create) X(cairo_destroy) X(cairo_fill)                 \
  X(cairo_fill_preserve) X(cairo_get_scaled_font) X(cairo_glyph_free) X(cairo_line_to) X(cairo_move_to)         \
  X(cairo_new_sub_path) X(cairo_pdf_surface_create_for_stream) X(cairo_pdf_surface_set_metadata)                \
  X(cairo_rectangle) X(cairo_restore) X(cairo_rotate) X(cairo_save) X(cairo_scaled_font_destroy)                \
  X(cairo_scaled_font_glyph_extents) X(cairo_scaled_font_reference) X(cairo_scaled_font_text_extents)           \
  X(cairo_scaled_font_text_to_glyphs) X(cairo_select_font_face) X(cairo_set_dash) X(cairo_set_font_size)        \
  X(cairo_set_line_width) X(cairo_set_scaled_font) X(cairo_set_source_rgb) X(cairo_show_glyphs)                 \
  X(cairo_show_page) X(cairo_show_text) X(cairo_status_to_string) X(cairo_stroke) X(cairo_surface_destroy)      \
  X(cairo_surface_finish) X(cairo_surface_status) X(cairo_text_extents) X(cairo_translate)

namespace rt::batch {

struct cairo_functions {
#define VP_CAIRO_MEMBER(name) decltype(&::name) name;
  VP_CAIRO_FUNCTIONS(VP_CAIRO_MEMBER)
#undef VP_CAIRO_MEMBER
};

}  // namespace rt::batch

// The Cairo module's one entry: its table.
#define VP_CAIRO_MODULE "velocity_profile_cairo.so"
#define VP_CAIRO_ENTRY "velocity_profile_cairo_functions"
