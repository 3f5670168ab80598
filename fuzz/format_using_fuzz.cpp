// The format-template engine with random templates and values of every
// type, placed one after the other through the template as a formatted
// print statement places them, and the result printed on the text screen.
// The sanitizers are the judges: no overflow of the digit buffers, no read
// outside the template, no undefined arithmetic for any value (NaN,
// infinities, denormals, the extremes of every type).
//
// Input: the template (a length-prefixed run of bytes), then values, each
// a type byte and the value's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "extended/extended.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

using namespace rt;

// A long double from ten bytes, with the explicit integer bit made to
// agree with the exponent: the arithmetic never makes the other encodings.
long double extended_from(FuzzedDataProvider& input) {
  uint8_t bytes[16] = {};
  const std::vector<uint8_t> taken = input.ConsumeBytes<uint8_t>(10);
  if (!taken.empty()) std::memcpy(bytes, taken.data(), taken.size());
  const bool normal_exponent = (bytes[9] & 0x7F) != 0 || bytes[8] != 0;
  if (normal_exponent) {
    bytes[7] |= 0x80;
  } else {
    bytes[7] &= 0x7F;
  }
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <typename value_type>
value_type bits_of(FuzzedDataProvider& input) {
  value_type value{};
  const std::vector<uint8_t> taken = input.ConsumeBytes<uint8_t>(sizeof value);
  if (!taken.empty()) std::memcpy(&value, taken.data(), taken.size());
  return value;
}

bool started = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!started) {
    // Once: a fresh storage area and screen are costly to set up.
    set_extended_precision();
    reset_core();
    reset_text();
    set_screen_mode(0, 0, 0, 1);
    std::atexit([] { reset_text(); });  // nothing is left for the leak check at the end
    started = true;
  }
  screen_page& page = write_page();  // what the page holds already does not matter
  page.cursor_row = 1;
  page.cursor_column = 1;
  page.wrap_pending = 0;
  const uint32_t mark = temporaries_mark();

  FuzzedDataProvider input(data, size);
  const std::string format_text = input.ConsumeRandomLengthString(200);
  rt_string* format = string_new(static_cast<uint32_t>(format_text.size()), false);
  if (!format_text.empty()) std::memcpy(format->bytes, format_text.data(), format_text.size());
  rt_string* out = string_new(0, false);

  int32_t position = 0;
  for (int placed = 0; placed < 16 && input.remaining_bytes() > 0 && !error_pending(); ++placed) {
    switch (input.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: position = print_formatted_single(format, bits_of<float>(input), position, out); break;
      case 1: position = print_formatted_double(format, bits_of<double>(input), position, out); break;
      case 2: position = print_formatted_extended(format, extended_from(input), position, out); break;
      case 3: position = print_formatted_int64(format, bits_of<int64_t>(input), position, out); break;
      case 4: position = print_formatted_uint64(format, bits_of<uint64_t>(input), position, out); break;
      default: {
        const std::string text = input.ConsumeRandomLengthString(40);
        position = format_using(format, position, out,
                                string_from_bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                                  static_cast<uint32_t>(text.size())));
        break;
      }
    }
  }
  set_pending_error(0);
  print_text(out, 1);

  set_pending_error(0);
  string_free(out);
  string_free(format);
  free_temporaries(mark);
  return 0;
}
