// How the batch command reaches Cairo, which only the PDF report draws
// with. The program loads Cairo from its module (velocity_profile_cairo.so)
// on the first report, so that every other run starts without Cairo and
// the many libraries it brings; the tests, the benchmarks and the Python
// module link Cairo itself.
#pragma once

#include <string>

namespace rt::batch {

// Makes Cairo's functions ready to call; false with the reason in error
// ("cannot load PATH: WHY") when they cannot be.
bool drawing_ready(std::string& error);

}  // namespace rt::batch
