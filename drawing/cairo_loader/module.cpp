// The Cairo module (velocity_profile_cairo.so): linked with Cairo, it hands
// the program the table of Cairo's functions.
#include "drawing/cairo_loader/cairo_functions.h"

extern "C" __attribute__((visibility("default"))) const rt::batch::cairo_functions* velocity_profile_cairo_functions() {
#define VP_CAIRO_ADDRESS(name) .name = &::name,
  static const rt::batch::cairo_functions table{VP_CAIRO_FUNCTIONS(VP_CAIRO_ADDRESS)};
#undef VP_CAIRO_ADDRESS
  return &table;
}
