// Shared runtime types: text values, the control flags that the threads
// share, runtime errors, the emulated low memory, the block allocator, the
// clock, and the built-in palettes and font cell sizes.
//
// Sections: text values | control flags | runtime errors | low memory |
// block allocator | clock | palettes and font sizes | reset
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace rt {

// ==== Text values ============================================================

// Flags of an rt_string.
inline constexpr uint32_t string_temporary = 1;     // lives until free_temporaries
inline constexpr uint32_t string_read_only = 2;     // over constant text it does not own
inline constexpr uint32_t string_fixed_length = 4;  // assignments pad with spaces or cut

// A runtime text value: code page 437 bytes with an explicit length (no
// terminating zero is relied on).
//
// The bytes of owned strings live in one storage area that is compacted
// when it fills, so `bytes` may move whenever any string is made or grown:
// never keep a bytes pointer across a call that can make a string.
struct rt_string {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  uint32_t flags = 0;
};

// A new string of length bytes (contents zero), temporary or not.
rt_string* string_new(uint32_t length, bool temporary);
// A temporary read-only string over constant text (a C string / bytes).
rt_string* string_from_text(const char* text);
rt_string* string_from_bytes(const uint8_t* bytes, uint32_t length);
// dest = src; takes over a temporary src's storage instead of copying.
// A fixed-length dest keeps its length: padded with spaces or cut.
void string_assign(rt_string* dest, rt_string* src);
// a + b as a new temporary; when one side is empty, the other side itself.
rt_string* string_concat(rt_string* a, rt_string* b);
// Releases a string made by string_new/string_from_*/string_concat.
void string_free(rt_string* s);
// The current mark of the temporaries list (its number of entries).
uint32_t temporaries_mark();
// Releases every temporary made since mark; returns value unchanged.
int64_t free_temporaries(uint32_t mark, int64_t value = 0);
// A descriptor made by the caller (a text variable) gets its storage from
// the storage area through this; releases what it held before.
void string_resize(rt_string* s, uint32_t length);
// Convenience for tests and messages: the bytes as a std::string-like view.
inline const char* string_chars(const rt_string* s) { return reinterpret_cast<const char*>(s->bytes); }

// ==== Control flags ========================================================

// The cross-thread flags: single 32-bit words, polled with short sleeps.
struct control_flags {
  std::atomic<int32_t> statement_event{0};  // something to handle at the next boundary
  std::atomic<int32_t> paused{0};           // bit 0: pause state
  std::atomic<int32_t> exit_requested{0};   // the program asks to be ended
  std::atomic<int32_t> closing{0};          // the shutdown has begun
  std::atomic<int32_t> close_requested{0};  // 1: window close; 2: break while trapped
  std::atomic<int32_t> close_trapped{0};    // the program takes close requests itself
  std::atomic<uint32_t> thread_state{0};    // 1: program thread stopped; 2: timer thread ended
  std::atomic<int32_t> threads_started{0};  // program and timer threads are running
};
control_flags& control();

// Frame production's shared values, written by several subsystems.
struct display_control {
  std::atomic<int32_t> autodisplay{1};        // 1 automatic frames; 0 none; -1 one more frame
  std::atomic<int32_t> compare_valid{0};      // change detection may be used
  std::atomic<int32_t> frame_counter{0};      // frame passes; bit 3 is the blink phase
  std::atomic<int32_t> frame_pass_done{0};
  std::atomic<int32_t> full_screen_request{-1};  // a mode waiting for the next redraw, -1 none
  std::atomic<int32_t> full_screen_mode{0};      // 0 windowed; 1 stretched; 2 aspect kept
  std::atomic<int32_t> full_screen_smooth{0};    // linear filtering in full screen
  std::atomic<int32_t> refresh_pixel_frame{0};   // make a frame of a pixel page even if unchanged
  std::atomic<uint32_t> frame_requests{0};       // counts requests for a frame pass at once
};
display_control& display_flags();

// Asks the housekeeping thread for a frame pass now, between its regular
// ones (a change that the user waits to see, such as a typed key).
void request_frame();

// ==== Runtime errors ===========================================================

struct error_state {
  std::atomic<uint32_t> runtime_error{0};  // the pending error number, 0 none
  uint32_t error_line = 0;                 // the statement at whose boundary it is reported
};
error_state& errors();

inline bool error_pending() { return errors().runtime_error.load(std::memory_order_relaxed) != 0; }

// Records a runtime error (first one wins; 0 or negative means 5) and sets
// statement_event. A critical code shows its box and ends the process with
// exit code 0 at once. Returns the error number now pending.
uint32_t raise_error(int32_t code);
// index (taken as unsigned 32-bit) when below count, else error 9 and 0.
uint32_t check_subscript(uint32_t index, uint32_t count);
// The nearest integer to x, ties to even.
int64_t round_to_integer(long double x);

// ==== Low memory ==============================================================

// A zeroed block that stands for the first megabyte of a PC's memory and
// the 64 KB above it: the key buffer, the keyboard flags, the text memory
// block at 0xB8000 and the clock tick count live in it.
inline constexpr size_t low_memory_size = 1114099;
inline constexpr size_t text_memory_offset = 0xB8000;
inline constexpr size_t text_memory_size = 65536;
inline constexpr size_t timer_ticks_offset = 0x46C;
uint8_t* low_memory();

// ==== Block allocator ==========================================================

// Zeroed memory for the program's variables; never released. When a request
// does not fit, a new block of (request + 2 x previous size) is taken and the
// rest of the old one abandoned; no memory is critical error 504.
void* block_allocate(size_t bytes);

// ==== Clock ====================================================================

// Milliseconds elapsed since the process started (monotonic).
int64_t clock_ms();

// ==== Palettes and font cell sizes ===========================================

// Working colour tables, 0xFFRRGGBB: the 256-colour default palette
// (entries 0 to 15 are the 16 text colours) and the 64-colour palette.
// init_palettes() copies them from the built-in tables, each made opaque.
extern uint32_t default_palette_256[256];
extern uint32_t default_palette_64[64];
void init_palettes();

// Cell size by font number (0 to 48; 0 for fonts that do not exist).
inline constexpr int font_count = 49;
extern int32_t font_width[font_count];
extern int32_t font_height[font_count];
void init_font_sizes();

// ==== Reset ====================================================================

// Puts every core structure back to its start-up state (tests): flags,
// errors, strings, low memory, the block allocator, palettes, font sizes.
void reset_core();

}  // namespace rt
