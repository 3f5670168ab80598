// The stand-in's operations: nothing drawn, no surface made; a surface's
// status says why.
#include "cairo-pdf.h"

extern "C" {

// Nothing is allocated: cairo_create hands back nullptr, and every drawing call that follows
// ignores its context, so a save, draw, restore and destroy sequence runs through without effect.
cairo_t* cairo_create(cairo_surface_t*) { return nullptr; }
void cairo_destroy(cairo_t*) {}
void cairo_save(cairo_t*) {}
void cairo_restore(cairo_t*) {}
void cairo_translate(cairo_t*, double, double) {}
void cairo_rotate(cairo_t*, double) {}
void cairo_set_source_rgb(cairo_t*, double, double, double) {}
void cairo_set_line_width(cairo_t*, double) {}
void cairo_set_dash(cairo_t*, const double*, int, double) {}
void cairo_move_to(cairo_t*, double, double) {}
void cairo_line_to(cairo_t*, double, double) {}
void cairo_new_sub_path(cairo_t*) {}
void cairo_arc(cairo_t*, double, double, double, double, double) {}
void cairo_rectangle(cairo_t*, double, double, double, double) {}
void cairo_close_path(cairo_t*) {}
void cairo_fill(cairo_t*) {}
void cairo_fill_preserve(cairo_t*) {}
void cairo_stroke(cairo_t*) {}
void cairo_clip(cairo_t*) {}
void cairo_show_page(cairo_t*) {}

void cairo_select_font_face(cairo_t*, const char*, cairo_font_slant_t, cairo_font_weight_t) {}
void cairo_set_font_size(cairo_t*, double) {}
// The caller's struct is value-initialized, so width, height, bearings and advances all read 0
// rather than whatever it held before.
void cairo_text_extents(cairo_t*, const char*, cairo_text_extents_t* extents) { *extents = {}; }
void cairo_show_text(cairo_t*, const char*) {}
void cairo_show_glyphs(cairo_t*, const cairo_glyph_t*, int) {}
cairo_scaled_font_t* cairo_get_scaled_font(cairo_t*) { return nullptr; }
void cairo_set_scaled_font(cairo_t*, const cairo_scaled_font_t*) {}
cairo_scaled_font_t* cairo_scaled_font_reference(cairo_scaled_font_t* font) { return font; }
void cairo_scaled_font_destroy(cairo_scaled_font_t*) {}
void cairo_scaled_font_text_extents(cairo_scaled_font_t*, const char*, cairo_text_extents_t* extents) { *extents = {}; }
void cairo_scaled_font_glyph_extents(cairo_scaled_font_t*, const cairo_glyph_t*, int, cairo_text_extents_t* extents) {
  *extents = {};
}
// The glyph pointer and count are set before the failure status, so a caller that frees the glyphs
// hands nullptr to cairo_glyph_free, which does nothing; the cluster outputs are left as the
// caller had them.
cairo_status_t cairo_scaled_font_text_to_glyphs(cairo_scaled_font_t*, double, double, const char*, int,
                                                cairo_glyph_t** glyphs, int* glyph_count, cairo_text_cluster_t**,
                                                int*, cairo_text_cluster_flags_t*) {
  *glyphs = nullptr;
  *glyph_count = 0;
  return CAIRO_STATUS_NOT_BUILT;
}
void cairo_glyph_free(cairo_glyph_t*) {}

void cairo_surface_finish(cairo_surface_t*) {}
cairo_status_t cairo_surface_status(cairo_surface_t*) { return CAIRO_STATUS_NOT_BUILT; }
void cairo_surface_destroy(cairo_surface_t*) {}
// Any status other than success, CAIRO_STATUS_NOT_BUILT or another, maps to the one message about
// PDF reports.
const char* cairo_status_to_string(cairo_status_t status) {
  return status == CAIRO_STATUS_SUCCESS ? "success" : "PDF reports are not part of the web build";
}

// No surface is made, and the writer and closure are dropped along with the size, so no bytes ever
// reach the stream.
cairo_surface_t* cairo_pdf_surface_create_for_stream(cairo_write_func_t, void*, double, double) { return nullptr; }
void cairo_pdf_surface_set_metadata(cairo_surface_t*, cairo_pdf_metadata_t, const char*) {}

}  // extern "C"
