// The PDF surface's declarations for the web build's stand-in (cairo.h).
#pragma once

#include "cairo.h"

extern "C" {

typedef enum _cairo_pdf_metadata { CAIRO_PDF_METADATA_TITLE, CAIRO_PDF_METADATA_CREATOR } cairo_pdf_metadata_t;

cairo_surface_t* cairo_pdf_surface_create_for_stream(cairo_write_func_t write, void* closure, double width,
                                                     double height);
void cairo_pdf_surface_set_metadata(cairo_surface_t* surface, cairo_pdf_metadata_t metadata, const char* text);

}  // extern "C"
