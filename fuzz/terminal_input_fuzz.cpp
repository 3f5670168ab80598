// The terminal's input decoder over any bytes: no crash, and the keys do
// not depend on how the bytes were cut into reads (all at once, a byte at a
// time, or in pieces whose lengths the input's first byte chooses).
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "terminal/terminal_parts.h"

namespace {

std::vector<rt::decoded_input> decode(std::string_view bytes, size_t piece) {
  rt::input_decoder decoder("xterm-256color");
  std::vector<rt::decoded_input> out;
  for (size_t start = 0; start < bytes.size(); start += piece) decoder.feed(bytes.substr(start, piece), out);
  if (decoder.wait_ms() >= 0) decoder.time_out(out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool locale_set = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  (void)locale_set;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 7;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<rt::decoded_input> whole = decode(bytes, bytes.size() + 1);
  if (decode(bytes, 1) != whole || decode(bytes, piece) != whole) std::abort();
  return 0;
}
