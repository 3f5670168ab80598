// Private to terminal/: the pure mappings between the runtime and a
// terminal (characters, colours, keys), and the pieces the event loop and
// the alert boxes share.
//
// Sections: characters | colours | keys | loop and boxes
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// ==== Characters ===================================================================

// The Unicode character of every code page 437 character.
extern const char32_t cp437_to_unicode[256];
// The code page 437 character of a typed Unicode character, -1 when code
// page 437 has none (control characters are keys, not characters: -1).
int32_t unicode_to_cp437(char32_t character);

// ==== Colours ======================================================================

// How the terminal shows colours, best first.
enum class colour_depth {
  direct,      // 24-bit colour numbers: every colour exact
  changeable,  // 256 or more colours whose values can be set: the 16 set exactly
  fixed_256,   // the usual 256 colours, values fixed: the nearest of them
  basic_16,    // the terminal's 16 colours: the nearest of them
  basic_8,     // 8 colours: the nearest of them
  none,        // monochrome
};

colour_depth choose_colour_depth(int colours, bool direct, bool can_change);

// The terminal colour number that shows the palette colour 0xAARRGGBB at
// this depth. For changeable, the number is 16 + index of the palette entry
// (set up by the caller); none gives -1 (the terminal's default).
int32_t terminal_colour(uint32_t rgb, int32_t palette_index, colour_depth depth);

// The values a terminal commonly gives its first 16 colours and the rest of
// the 256 (the 6 x 6 x 6 cube and the grey ramp), 0xRRGGBB.
uint32_t standard_terminal_rgb(int32_t colour);

// ==== Keys =========================================================================

struct key_event {
  int32_t code;  // the runtime's key code
  bool pressed;
  bool operator==(const key_event&) const = default;
};

// A typed character (Unicode, or a control character), Alt held when the
// terminal sent Escape before it: the runtime's presses and releases, empty
// for a character that is refused or does nothing.
std::vector<key_event> character_key_events(char32_t character, bool alt);
// A function key as ncurses reports it (KEY_* number); name is what
// keyname() gives for it (modified keys have names like "kUP5").
std::vector<key_event> function_key_events(int key, const char* name);

// ==== Loop and boxes ===============================================================

// Whether the calling thread is the one that owns the terminal.
bool on_terminal_thread();

// The answer to a message box, drawn over the screen on the terminal thread
// (which must be the caller); the screen underneath is restored after.
int run_alert_box(const char* text, const char* caption, uint32_t type);

// Draws the changes of the display page since the last look; forget makes
// it draw everything (after a resize or a box).
void draw_screen(bool forget);

// A request for the terminal thread that it serves between keys: a pending
// alert or the end of the process. Called by the loop and by boxes.
void serve_requests();

// Restores the terminal as it was (cursor, modes, colours, main screen).
void restore_terminal();

}  // namespace rt
