// The emulated low memory, the block allocator for the program's variables,
// and the clock.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/core.h"
#include "core/internal.h"

namespace rt {

namespace {

constexpr size_t first_block_size = 1048576;

struct memory_state {
  uint8_t* low = nullptr;
  std::vector<void*> blocks;  // every block taken; never released while running
  uint8_t* block = nullptr;
  size_t block_size = 0;
  size_t block_used = 0;
};

memory_state& memory() {
  static memory_state state;
  return state;
}

// The clock starts when the process is loaded.
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();

}  // namespace

uint8_t* low_memory() {
  memory_state& m = memory();
  if (m.low == nullptr) {
    m.low = static_cast<uint8_t*>(std::calloc(low_memory_size, 1));
    if (m.low == nullptr) {
      raise_error(error::variable_memory_full);
      std::abort();
    }
  }
  return m.low;
}

void* block_allocate(size_t bytes) {
  memory_state& m = memory();
  bytes = (bytes + 15) & ~size_t{15};
  if (m.block == nullptr || m.block_used + bytes > m.block_size) {
    // The rest of the old block is abandoned.
    size_t size = m.block == nullptr ? first_block_size : bytes + 2 * m.block_size;
    if (m.block == nullptr && bytes > size) size = bytes + 2 * size;
    auto* block = static_cast<uint8_t*>(std::calloc(size, 1));
    if (block == nullptr) {
      raise_error(error::variable_memory_full);  // critical: ends the process
      std::abort();
    }
    m.blocks.push_back(block);
    m.block = block;
    m.block_size = size;
    m.block_used = 0;
  }
  void* result = m.block + m.block_used;
  m.block_used += bytes;
  return result;
}

void reset_memory() {
  memory_state& m = memory();
  std::memset(low_memory(), 0, low_memory_size);
  for (void* block : m.blocks) std::free(block);
  m.blocks.clear();
  m.block = nullptr;
  m.block_size = 0;
  m.block_used = 0;
}

int64_t clock_ms() {
  auto elapsed = std::chrono::steady_clock::now() - process_start;
  return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

}  // namespace rt
