// Private to terminal/: the pure mappings between the runtime and a
// terminal (characters, colours, keys), and the pieces the event loop and
// the alert boxes share.
//
// Sections: characters | colours | keys | input | loop and boxes
#pragma once

#include <termkey.h>

#include <cstdint>
#include <string>
#include <string_view>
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

// A palette colour in the 0..1000 levels of a settable colour: each level
// the smallest that the terminal's level * 255 / 1000 takes back to the
// byte (AA is 667, 55 is 334), so rounding down or to nearest both give it.
struct colour_levels {
  int red, green, blue;
  bool operator==(const colour_levels&) const = default;
};
colour_levels terminal_colour_levels(uint32_t rgb);
// OSC 4: sets the terminal's colour number to rgb exactly.
std::string palette_entry_sequence(int colour, uint32_t rgb);
// OSC 104: resets the terminal's colours first..first + count - 1, one by
// one, and no others.
std::string palette_reset_sequence(int first, int count);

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
// A whole escape sequence as libtermkey reads it: the runtime's presses
// and releases, empty for a sequence that is no key of the table.
std::vector<key_event> sequence_key_events(const TermKeyKey& key);

// ==== Input ========================================================================

enum class input_kind {
  keys,     // handed to the key buffer in order, while it has room
  at_once,  // Break or Pause: acted on at once, ahead of the keys queued
  suspend,  // Ctrl+Z: the program stops as full-screen terminal programs do
};

struct decoded_input {
  input_kind kind = input_kind::keys;
  std::vector<key_event> events;
  bool operator==(const decoded_input&) const = default;
};

// The terminal's bytes as keys. Every escape sequence is taken whole (CSI
// with its parameters and intermediates up to the final byte, SS3 with its
// parameters and final byte, OSC/DCS/APC/PM/SOS up to BEL or ST) and is a
// key of the table or nothing, never characters. Characters are decoded
// with the locale's character set; a byte that is no character is one
// refused character and never takes the byte after it. A bracketed paste
// is typed: its line ends are Enter, its other control bytes nothing.
class input_decoder {
 public:
  // term names the terminal whose key descriptions (terminfo) are used.
  explicit input_decoder(const char* term);
  ~input_decoder();
  input_decoder(const input_decoder&) = delete;
  input_decoder& operator=(const input_decoder&) = delete;

  // Decodes bytes, adding what they mean to out; a sequence or character
  // cut at the end of bytes waits for the rest.
  void feed(std::string_view bytes, std::vector<decoded_input>& out);
  // How long to wait for more bytes before time_out, -1 for as long as it
  // takes: a lone Escape waits briefly to tell Escape from Alt+key.
  int wait_ms() const;
  // No byte came within wait_ms: a lone Escape is the Escape key, a
  // character cut short is refused, a string sequence cut short is dropped.
  void time_out(std::vector<decoded_input>& out);

 private:
  enum class state { ground, escape, csi, linux_function, ss3, string, string_escape };
  void take(unsigned char byte, std::vector<decoded_input>& out);
  void take_character_byte(unsigned char byte, std::vector<decoded_input>& out);
  void control(unsigned char byte, std::vector<decoded_input>& out);
  void character(char32_t character, std::vector<decoded_input>& out);
  void finish_sequence(std::vector<decoded_input>& out);
  void interpret(const std::string& sequence, std::vector<decoded_input>& out);
  void emit(std::vector<key_event> events, std::vector<decoded_input>& out);

  TermKey* keys_ = nullptr;
  state state_ = state::ground;
  std::string sequence_;    // the escape sequence so far
  bool too_long_ = false;   // the sequence ran past what any key sends: dropped at its end
  std::string character_;   // the bytes of a character cut short
  bool alt_ = false;        // Escape came before the character being read
  bool in_paste_ = false;   // between the bracketed paste's start and end
  bool after_return_ = false;  // the paste's last byte was CR: a LF after it is the same line end
};

// ==== Loop and boxes ===============================================================

enum class terminal_fitness { usable, unknown, no_cursor_addressing };
// Whether the terminal that TERM names can show the screen (terminfo).
terminal_fitness check_terminal();

// The notice shown instead of the screen in a terminal too small for it,
// wrapped to the terminal's columns (lines end with '\n').
std::string size_notice(int columns);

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

// Whether the terminal has gone (hung up, closed): input then ends at once
// instead of waiting, and nobody is there to answer.
bool terminal_gone();

// Restores the terminal as it was (cursor, modes, colours, main screen).
void restore_terminal();

}  // namespace rt
