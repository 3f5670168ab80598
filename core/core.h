// Shared runtime types: text values, the control flags that the threads
// share, runtime errors, the emulated low memory, the block allocator, the
// clock, and the built-in palettes and font cell sizes.
//
// Sections: text values | control flags | runtime errors | low memory |
// block allocator | clock | palettes and font sizes | reset
#pragma once

#include <chrono>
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

// The flags that the threads share, as operations; the words themselves are
// private to core. A thread that waits for one sleeps in a wait of its own
// here (a wait_for_change in platform.h underneath) and the writer wakes it;
// the others are looked at where the thread passes anyway (a statement
// boundary, a housekeeping cycle). The thread map is frame/README.md.

// -- Statement events: something to handle at the next statement boundary.
void post_statement_event();
bool statement_event_posted();
// Clears the event before it is handled: one posted from now on is handled
// at the next boundary.
void take_statement_event();

// -- Pause: the Pause key holds the program at its next statement boundary.
// Pauses the program (and posts a statement event).
void pause_program();
// Ends the pause and wakes the program thread waiting in it.
void end_pause();
bool program_paused();
// While paused, sleeps until the pause ends or at most look has passed.
void wait_while_paused(std::chrono::milliseconds look);

// -- Ending: the program asks to be ended; the window, a close signal or
// Break ask to close it.
void request_exit();
bool exit_requested();
// The bits of a close request: the window's close button or a close signal
// (SIGTERM, SIGINT, SIGHUP), and Break while the program traps close requests.
inline constexpr int32_t close_by_window = 1;
inline constexpr int32_t close_by_break = 2;
void request_close(int32_t by);
// The close requests so far (close_by_window | close_by_break), 0 none.
int32_t close_requests();
// While trapped, the program takes close requests itself (they do not end it).
void trap_close_requests(bool trapped);
bool close_requests_trapped();
// Makes SIGTERM, SIGINT and SIGHUP a close request by the window that also
// wakes the housekeeping thread (start-up).
void take_close_signals();

// -- The shutdown.
// Sets closing before posting a statement event, so that a boundary that sees
// the event also sees closing; wakes the threads waiting for closing.
void begin_closing();
bool closing();
// Sleeps until the shutdown has begun.
void wait_for_closing();
// A thread that stops marks its bit (the frame names them) and wakes the shutdown.
void mark_thread_stopped(uint32_t bit);
// The bits marked so far.
uint32_t stopped_threads();
// Sleeps until every bit of all has been marked.
void wait_for_stopped_threads(uint32_t all);

// -- Frame production's shared values, written by several subsystems.
// Automatic frames: frame passes make frames (on), make none (off), or make
// one more and then none (one_more).
enum class automatic_frame_mode : int32_t { one_more = -1, off = 0, on = 1 };
automatic_frame_mode automatic_frames();
// Returns the mode before.
automatic_frame_mode set_automatic_frames(automatic_frame_mode mode);
// After a frame pass: "one more frame" becomes none.
void one_more_frame_made();
// Whether change detection may compare with the frame before.
bool frame_comparison_valid();
void set_frame_comparison_valid(bool valid);
// Frame passes counted by the clock; bit 3 is the blink phase.
int32_t frame_passes();
void set_frame_passes(int32_t passes);
// How the window shows the frame: windowed, stretched over the screen, or
// as large as the screen allows with its aspect kept. no_request is the
// request when none waits.
enum class full_screen_state : int32_t { no_request = -1, windowed = 0, stretched = 1, aspect_kept = 2 };
// Full screen: the state waiting for the next redraw (no_request: none), the
// state shown, and linear filtering.
full_screen_state full_screen_request();
void request_full_screen(full_screen_state mode);
// The request has been carried out: withdrawn unless a newer one came meanwhile.
void full_screen_request_done(full_screen_state request);
full_screen_state full_screen_mode();
void set_full_screen_mode(full_screen_state mode);
bool full_screen_smooth();
void set_full_screen_smooth(bool smooth);

// Asks the housekeeping thread for a frame pass now, between its regular
// ones (a change that the user waits to see, such as a typed key).
void request_frame();
// The requests so far (the count wraps).
uint32_t frame_request_count();
// Sleeps until a request after the count seen, or timeout.
void wait_for_frame_request(uint32_t seen, std::chrono::microseconds timeout);

// ==== Runtime errors ===========================================================

// The pending error number, 0 none.
uint32_t pending_error();
inline bool error_pending() { return pending_error() != 0; }
// Replaces the pending error number (0 clears it; a saved one is put back).
void set_pending_error(uint32_t code);
// The statement at whose boundary the pending error is reported.
uint32_t error_line();
void set_error_line(uint32_t statement_number);

// The runtime errors that this program raises, by their numbers. The
// messages of every number are the frame folder's table; from 256 on a code
// is critical (its box is shown and the process ends at once), except
// invalid_handle and the memory-block codes 300 to 313.
enum class error : int32_t {
  illegal_function_call = 5,   // an argument out of its range
  overflow = 6,                // a value too large for its type
  out_of_memory = 7,           // a page could not be made
  subscript_out_of_range = 9,  // an array index past its bounds
  division_by_zero = 11,       // critical: an arithmetic fault
  type_mismatch = 13,          // a format template that cannot take the value
  no_screen_pages = 257,       // critical: the pages of a screen mode could not be made
  invalid_handle = 258,        // an image handle that names no image
  image_table_full = 502,      // critical: the image table could not grow
  free_slot_list_full = 503,   // critical: the list of released image slots could not grow
  variable_memory_full = 504,  // critical: the block allocator found no memory
  string_area_full = 512,      // critical: the string storage area could not grow
  entry_snapshot_lost = 516,   // critical: the line entry could not copy the page
  entry_work_page_lost = 517,  // critical: the line entry could not make its work page
};

// Records a runtime error (first one wins; 0 or negative means 5) and sets
// statement_event. A critical code shows its box and ends the process with
// exit code 0 at once. Returns the error number now pending. The number
// form takes codes that come as numbers (one saved and raised again).
uint32_t raise_error(int32_t code);
inline uint32_t raise_error(error code) { return raise_error(static_cast<int32_t>(code)); }
// index (taken as unsigned 32-bit) when below count, else
// subscript_out_of_range and 0.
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
const uint32_t* default_palette_256();
const uint32_t* default_palette_64();
void init_palettes();

// Cell size by font number (0 to 48; 0 for fonts that do not exist, and
// for any number outside 0 to 48).
inline constexpr int font_count = 49;
int32_t font_width(int32_t font);
int32_t font_height(int32_t font);
void init_font_sizes();

// ==== Reset ====================================================================

// Puts the control flags, the frame-production values and the pending error
// back to their start-up state (tests, and fuzzers that run again in one process).
void reset_control();
// Puts every core structure back to its start-up state (tests): flags,
// errors, strings, low memory, the block allocator, palettes, font sizes.
void reset_core();

// The layers above core, in the order their resets run.
enum class reset_layer { text, keyboard, display, frame, calculator };
// A folder above core registers the reset of its structures once, while the
// process starts (a static in the file that defines the reset).
void register_reset(reset_layer layer, void (*reset)());
// A fresh runtime (tests): core first, then every folder linked into the
// process, lowest layer first. Threads, once started, are not taken back.
void reset_runtime();

}  // namespace rt
