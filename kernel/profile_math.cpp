// The one statement function that can fail; the others are defined in the
// header.
#include <cmath>

#include "kernel/kernel.h"

namespace rt {

std::optional<extended> checked_power(extended x, extended e) {
  // A negative base has a real power only for whole exponents.
  if (x < 0 && !is_whole(e)) return std::nullopt;
  return static_cast<extended>(std::pow(static_cast<double>(x), static_cast<double>(e)));
}

}  // namespace rt
