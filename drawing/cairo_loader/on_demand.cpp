// The program's side of Cairo: each Cairo function the batch command calls
// is defined here and goes through the table of the Cairo module, loaded on
// the first need. The program itself so never links Cairo.
#include <cstdio>
#include <cstdlib>

#include "drawing/cairo_loader/cairo_functions.h"
#include "drawing/cairo_loader/cairo_loader.h"
#include "platform/platform.h"

namespace rt::batch {

namespace {

// The outcome of the one attempt to load the module: either a table of Cairo's functions, or a
// null table with the reason in error.
struct loaded_module {
  const cairo_functions* functions = nullptr;
  std::string error;  // why functions is nullptr
};

const loaded_module& cairo_module() {
  // A function-local static, so the load runs once even with several threads, on the first call
  // from either drawing_ready or a forwarding function. A failure is kept too: later calls see the
  // same null table and the same reason, with no second attempt.
  static const loaded_module loaded = [] {
    loaded_module module;
    using entry_function = const cairo_functions* (*)();
    if (void* entry = module_entry(VP_CAIRO_MODULE, VP_CAIRO_ENTRY, module.error)) {
      // The entry returns the address of the module's static table, so the pointer stays valid for
      // as long as the module stays loaded.
      module.functions = reinterpret_cast<entry_function>(entry)();
    }
    return module;
  }();
  return loaded;
}

// Every drawing first asks drawing_ready, so the module is in place here.
const cairo_functions& cairo() {
  // This is reached from every forwarding function below. If the load failed, there is no way to
  // report it through Cairo's own signatures, so the stored reason goes to stderr and the process
  // ends.
  const loaded_module& loaded = cairo_module();
  if (loaded.functions == nullptr) {
    std::fprintf(stderr, "velocity_profile: %s\n", loaded.error.c_str());
    std::abort();
  }
  return *loaded.functions;
}

}  // namespace

// Shares cairo_module's single attempt with cairo(). Once this returns true, no forwarding call
// can abort. On success, error is left as the caller passed it.
bool drawing_ready(std::string& error) {
  const loaded_module& loaded = cairo_module();
  if (loaded.functions == nullptr) error = loaded.error;
  return loaded.functions != nullptr;
}

}  // namespace rt::batch

using rt::batch::cairo;

extern "C" {

// Each definition below has the name and signature that cairo.h or cairo-pdf.h declares, with C
// linkage, so the batch command's calls bind here. Each one passes its arguments and result
// through the table unchanged.
void cairo_arc(cairo_t* context, double x, double y, double radius, double from, double to) {
  cairo().cairo_arc(context, x, y, radius, from, to);
}
void cairo_clip(cairo_t* context) { cairo().cairo_clip(context); }
void cairo_close_path(cairo_t* context) { cairo().cairo_close_path(context); }
// The context comes from the module's Cairo, so it must be released through cairo_destroy below,
// which goes to that same Cairo.
cairo_t* cairo_create(cairo_surface_t* target) { return cairo().cairo_create(target); }
void cairo_destroy(cairo_t* context) { cairo().cairo_destroy(context); }
void cairo_fill(cairo_t* context) { cairo().cairo_fill(context); }
void cairo_fill_preserve(cairo_t* context) { cairo().cairo_fill_preserve(context); }
cairo_scaled_font_t* cairo_get_scaled_font(cairo_t* context) { return cairo().cairo_get_scaled_font(context); }
// Glyph arrays made by cairo_scaled_font_text_to_glyphs go back through the same module, so they
// are freed by the Cairo that allocated them.
void cairo_glyph_free(cairo_glyph_t* glyphs) { cairo().cairo_glyph_free(glyphs); }
void cairo_line_to(cairo_t* context, double x, double y) { cairo().cairo_line_to(context, x, y); }
void cairo_move_to(cairo_t* context, double x, double y) { cairo().cairo_move_to(context, x, y); }
void cairo_new_sub_path(cairo_t* context) { cairo().cairo_new_sub_path(context); }
// The write callback and its closure are handed on as they are. Cairo calls back into the program
// through them while the surface writes its output.
cairo_surface_t* cairo_pdf_surface_create_for_stream(cairo_write_func_t write, void* closure, double width,
                                                     double height) {
  return cairo().cairo_pdf_surface_create_for_stream(write, closure, width, height);
}
void cairo_pdf_surface_set_metadata(cairo_surface_t* surface, cairo_pdf_metadata_t metadata, const char* text) {
  cairo().cairo_pdf_surface_set_metadata(surface, metadata, text);
}
void cairo_rectangle(cairo_t* context, double x, double y, double width, double height) {
  cairo().cairo_rectangle(context, x, y, width, height);
}
void cairo_restore(cairo_t* context) { cairo().cairo_restore(context); }
void cairo_rotate(cairo_t* context, double angle) { cairo().cairo_rotate(context, angle); }
void cairo_save(cairo_t* context) { cairo().cairo_save(context); }
// Pairs with cairo_scaled_font_reference below. Cairo counts references to a scaled font, and each
// reference taken must be dropped here.
void cairo_scaled_font_destroy(cairo_scaled_font_t* font) { cairo().cairo_scaled_font_destroy(font); }
void cairo_scaled_font_glyph_extents(cairo_scaled_font_t* font, const cairo_glyph_t* glyphs, int count,
                                     cairo_text_extents_t* extents) {
  cairo().cairo_scaled_font_glyph_extents(font, glyphs, count, extents);
}
cairo_scaled_font_t* cairo_scaled_font_reference(cairo_scaled_font_t* font) {
  return cairo().cairo_scaled_font_reference(font);
}
void cairo_scaled_font_text_extents(cairo_scaled_font_t* font, const char* text, cairo_text_extents_t* extents) {
  cairo().cairo_scaled_font_text_extents(font, text, extents);
}
// Glyph and cluster arrays returned through the out-parameters are owned by the caller. The glyphs
// are later freed with cairo_glyph_free.
cairo_status_t cairo_scaled_font_text_to_glyphs(cairo_scaled_font_t* font, double x, double y, const char* text,
                                                int length, cairo_glyph_t** glyphs, int* glyph_count,
                                                cairo_text_cluster_t** clusters, int* cluster_count,
                                                cairo_text_cluster_flags_t* cluster_flags) {
  return cairo().cairo_scaled_font_text_to_glyphs(font, x, y, text, length, glyphs, glyph_count, clusters,
                                                  cluster_count, cluster_flags);
}
void cairo_select_font_face(cairo_t* context, const char* family, cairo_font_slant_t slant,
                            cairo_font_weight_t weight) {
  cairo().cairo_select_font_face(context, family, slant, weight);
}
void cairo_set_dash(cairo_t* context, const double* dashes, int count, double offset) {
  cairo().cairo_set_dash(context, dashes, count, offset);
}
void cairo_set_font_size(cairo_t* context, double size) { cairo().cairo_set_font_size(context, size); }
void cairo_set_line_width(cairo_t* context, double width) { cairo().cairo_set_line_width(context, width); }
void cairo_set_scaled_font(cairo_t* context, const cairo_scaled_font_t* font) {
  cairo().cairo_set_scaled_font(context, font);
}
void cairo_set_source_rgb(cairo_t* context, double red, double green, double blue) {
  cairo().cairo_set_source_rgb(context, red, green, blue);
}
void cairo_show_glyphs(cairo_t* context, const cairo_glyph_t* glyphs, int count) {
  cairo().cairo_show_glyphs(context, glyphs, count);
}
void cairo_show_page(cairo_t* context) { cairo().cairo_show_page(context); }
void cairo_show_text(cairo_t* context, const char* text) { cairo().cairo_show_text(context, text); }
// The returned text belongs to the module's Cairo, so it stays readable only while the module
// stays loaded.
const char* cairo_status_to_string(cairo_status_t status) { return cairo().cairo_status_to_string(status); }
void cairo_stroke(cairo_t* context) { cairo().cairo_stroke(context); }
void cairo_surface_destroy(cairo_surface_t* surface) { cairo().cairo_surface_destroy(surface); }
// Finishing flushes the PDF out through the stream callback. cairo_surface_status can then report
// any write error.
void cairo_surface_finish(cairo_surface_t* surface) { cairo().cairo_surface_finish(surface); }
cairo_status_t cairo_surface_status(cairo_surface_t* surface) { return cairo().cairo_surface_status(surface); }
void cairo_text_extents(cairo_t* context, const char* text, cairo_text_extents_t* extents) {
  cairo().cairo_text_extents(context, text, extents);
}
void cairo_translate(cairo_t* context, double x, double y) { cairo().cairo_translate(context, x, y); }

}  // extern "C"
