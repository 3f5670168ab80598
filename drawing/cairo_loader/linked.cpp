// Cairo linked with the code that draws (the tests, the benchmarks, the
// Python module; the web build links its stand-in): always ready.
#include "drawing/cairo_loader/cairo_loader.h"

bool rt::batch::drawing_ready(std::string&) { return true; }
