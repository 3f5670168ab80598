// Runtime text values. Descriptors come from a table that grows by 65,536
// records; the bytes of owned strings live in one storage area with 32 bytes
// of slack after each string. When the area fills, live strings are moved
// together; when that is not enough, the area grows. No memory for the area
// is critical error 512.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/core.h"

namespace rt {

namespace {

constexpr uint32_t slack_bytes = 32;
constexpr size_t first_area_size = 1 << 20;
constexpr size_t descriptors_per_step = 65536;

// Every block of the storage area starts with this header; owner is null
// once the block has been released. It takes 16 bytes with 4- and 8-byte
// pointers alike, so the text after it keeps the blocks' 16-byte steps.
struct alignas(16) block_header {
  rt_string* owner;
  uint32_t capacity;  // bytes after the header, slack included
  uint32_t reserved;
};
static_assert(sizeof(block_header) == 16);

struct string_state {
  uint8_t* area = nullptr;
  size_t area_size = 0;
  size_t area_used = 0;
  std::vector<std::unique_ptr<rt_string[]>> descriptor_steps;
  std::vector<rt_string*> free_descriptors;
  std::vector<rt_string*> temporaries;

  ~string_state() { std::free(area); }
};

string_state& strings() {
  static string_state state;
  return state;
}

block_header* header_of(const rt_string* s) {
  return reinterpret_cast<block_header*>(s->bytes - sizeof(block_header));
}

bool owns_storage(const rt_string* s) {
  return s->bytes != nullptr && (s->flags & string_read_only) == 0;
}

size_t block_size(uint32_t capacity) {
  return (sizeof(block_header) + capacity + 15) & ~size_t{15};
}

// Moves every live block to the front of the area.
void compact(string_state& st) {
  size_t read = 0, write = 0;
  while (read < st.area_used) {
    auto* header = reinterpret_cast<block_header*>(st.area + read);
    size_t size = block_size(header->capacity);
    if (header->owner != nullptr) {
      if (write != read) {
        std::memmove(st.area + write, st.area + read, size);
        auto* moved = reinterpret_cast<block_header*>(st.area + write);
        moved->owner->bytes = st.area + write + sizeof(block_header);
      }
      write += size;
    }
    read += size;
  }
  st.area_used = write;
}

// Room for a block of size bytes at the end of the area.
void make_room(string_state& st, size_t size) {
  if (st.area_used + size <= st.area_size) return;
  compact(st);
  if (st.area_used + size <= st.area_size) return;
  size_t new_size = std::max({first_area_size, st.area_size * 2, st.area_used + size});
  auto* grown = static_cast<uint8_t*>(std::malloc(new_size));
  if (grown == nullptr) {
    raise_error(error::string_area_full);  // critical: does not return
    std::abort();
  }
  if (st.area_used > 0) std::memcpy(grown, st.area, st.area_used);
  std::free(st.area);
  st.area = grown;
  st.area_size = new_size;
  for (size_t at = 0; at < st.area_used;) {
    auto* header = reinterpret_cast<block_header*>(st.area + at);
    header->owner->bytes = st.area + at + sizeof(block_header);
    at += block_size(header->capacity);
  }
}

void release_storage(rt_string* s) {
  if (owns_storage(s)) header_of(s)->owner = nullptr;
  s->bytes = nullptr;
  s->length = 0;
}

// Gives s fresh storage for length bytes (contents undefined), releasing
// what it had.
void give_storage(rt_string* s, uint32_t length) {
  string_state& st = strings();
  release_storage(s);
  uint32_t capacity = length + slack_bytes;
  size_t size = block_size(capacity);
  make_room(st, size);
  auto* header = reinterpret_cast<block_header*>(st.area + st.area_used);
  header->owner = s;
  header->capacity = capacity;
  header->reserved = 0;
  st.area_used += size;
  s->bytes = st.area + (st.area_used - size) + sizeof(block_header);
  s->flags &= ~string_read_only;
  s->length = length;
}

rt_string* new_descriptor(uint32_t flags) {
  string_state& st = strings();
  if (st.free_descriptors.empty()) {
    auto step = std::make_unique<rt_string[]>(descriptors_per_step);
    for (size_t i = descriptors_per_step; i-- > 0;) st.free_descriptors.push_back(&step[i]);
    st.descriptor_steps.push_back(std::move(step));
  }
  rt_string* s = st.free_descriptors.back();
  st.free_descriptors.pop_back();
  *s = rt_string{nullptr, 0, flags};
  if (flags & string_temporary) st.temporaries.push_back(s);
  return s;
}

void release_descriptor(rt_string* s) {
  release_storage(s);
  s->flags = 0;
  strings().free_descriptors.push_back(s);
}

}  // namespace

rt_string* string_new(uint32_t length, bool temporary) {
  rt_string* s = new_descriptor(temporary ? string_temporary : 0);
  if (length > 0) {
    give_storage(s, length);
    std::memset(s->bytes, 0, length);
  }
  return s;
}

rt_string* string_from_bytes(const uint8_t* bytes, uint32_t length) {
  rt_string* s = new_descriptor(string_temporary | string_read_only);
  s->bytes = const_cast<uint8_t*>(bytes);
  s->length = length;
  return s;
}

rt_string* string_from_text(const char* text) {
  return string_from_bytes(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

void string_resize(rt_string* s, uint32_t length) {
  uint32_t keep = std::min(length, s->length);
  if (owns_storage(s) && header_of(s)->capacity >= length) {
    if (length > s->length) std::memset(s->bytes + s->length, 0, length - s->length);
    s->length = length;
    return;
  }
  // Copy through a side buffer: the old bytes may move while making room.
  std::vector<uint8_t> old(s->bytes, s->bytes + keep);
  uint32_t flags = s->flags;
  give_storage(s, length);
  s->flags = flags & ~string_read_only;
  if (keep > 0) std::memcpy(s->bytes, old.data(), keep);
  if (length > keep) std::memset(s->bytes + keep, 0, length - keep);
}

void string_assign(rt_string* dest, rt_string* src) {
  if (dest == src) return;
  if (dest->flags & string_fixed_length) {
    // An empty text has no bytes at all (a null pointer), which memmove and
    // memset must never be given, even for a count of 0.
    uint32_t count = std::min(dest->length, src->length);
    if (count > 0) std::memmove(dest->bytes, src->bytes, count);
    if (dest->length > count) std::memset(dest->bytes + count, ' ', dest->length - count);
    return;
  }
  if ((src->flags & string_temporary) && owns_storage(src)) {
    // Take over the temporary's storage instead of copying it.
    release_storage(dest);
    dest->bytes = src->bytes;
    dest->length = src->length;
    dest->flags &= ~string_read_only;
    header_of(dest)->owner = dest;
    src->bytes = nullptr;
    src->length = 0;
    return;
  }
  uint32_t length = src->length;
  if (length == 0) {
    release_storage(dest);
    dest->flags &= ~string_read_only;
    return;
  }
  if (!(owns_storage(dest) && header_of(dest)->capacity >= length)) {
    uint32_t flags = dest->flags;
    give_storage(dest, length);  // may move src's bytes: read them afterwards
    dest->flags = flags & ~string_read_only;
  }
  std::memmove(dest->bytes, src->bytes, length);
  dest->length = length;
}

rt_string* string_concat(rt_string* a, rt_string* b) {
  if (a->length == 0) return b;
  if (b->length == 0) return a;
  uint32_t a_length = a->length, b_length = b->length;
  rt_string* joined = string_new(a_length + b_length, true);
  std::memcpy(joined->bytes, a->bytes, a_length);
  std::memcpy(joined->bytes + a_length, b->bytes, b_length);
  return joined;
}

void string_free(rt_string* s) {
  if (s == nullptr) return;
  if (s->flags & string_temporary) {
    auto& temporaries = strings().temporaries;
    auto found = std::find(temporaries.rbegin(), temporaries.rend(), s);
    if (found != temporaries.rend()) *found = nullptr;
  }
  release_descriptor(s);
}

uint32_t temporaries_mark() { return static_cast<uint32_t>(strings().temporaries.size()); }

int64_t free_temporaries(uint32_t mark, int64_t value) {
  auto& temporaries = strings().temporaries;
  while (temporaries.size() > mark) {
    rt_string* s = temporaries.back();
    temporaries.pop_back();
    if (s != nullptr) release_descriptor(s);
  }
  return value;
}

void reset_strings() {
  string_state& st = strings();
  std::free(st.area);
  st.area = nullptr;
  st.area_size = 0;
  st.area_used = 0;
  st.descriptor_steps.clear();
  st.free_descriptors.clear();
  st.temporaries.clear();
}

}  // namespace rt
