// The one statement function that can raise a runtime error; the others are
// defined in the header.
#include "calculator/profile_math.h"

#include <cmath>

#include "core/core.h"

namespace rt {

extended power(extended x, extended e) {
  // A negative base has a real power only for whole exponents.
  if (x < 0 && !is_whole(e)) {
    raise_error(error::illegal_function_call);
    return 0;
  }
  return static_cast<extended>(std::pow(static_cast<double>(x), static_cast<double>(e)));
}

}  // namespace rt
