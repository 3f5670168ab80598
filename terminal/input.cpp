// The terminal's bytes as keys: escape sequences framed whole here and read
// by libtermkey, characters decoded with the locale's character set, the
// bracketed paste typed.
//
// Sections: framing | characters and control bytes | sequences | time-outs
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include "keyboard/keyboard.h"
#include "terminal/terminal_parts.h"

namespace rt {
namespace {

constexpr unsigned char escape = 0x1B;
constexpr unsigned char bell = 0x07;
constexpr unsigned char cancel = 0x18;      // CAN and SUB end a sequence unfinished
constexpr unsigned char substitute = 0x1A;  // also Ctrl+Z
constexpr unsigned char control_z = 0x1A;

constexpr int escape_wait_ms = 25;    // Escape and a key sent together are Alt+key
constexpr int string_wait_ms = 1000;  // a reply cut short is dropped after a quiet second
constexpr size_t longest_sequence = 64;

bool is_final(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_parameter(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool is_intermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool holds_code(const std::vector<key_event>& events, int32_t code) {
  for (const key_event& event : events) {
    if (event.code == code) return true;
  }
  return false;
}

}  // namespace

input_decoder::input_decoder(const char* term) {
  const int flags = TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_RAW;
  keys_ = termkey_new_abstract(term && *term ? term : "xterm", flags);
  if (!keys_) keys_ = termkey_new_abstract("xterm", flags);
}

input_decoder::~input_decoder() {
  if (keys_) termkey_destroy(keys_);
}

void input_decoder::feed(std::string_view bytes, std::vector<decoded_input>& out) {
  for (char byte : bytes) take(static_cast<unsigned char>(byte), out);
}

// ==== Framing =========================================================================

void input_decoder::take(unsigned char byte, std::vector<decoded_input>& out) {
  auto append = [&] {
    if (sequence_.size() < longest_sequence) {
      sequence_.push_back(static_cast<char>(byte));
    } else {
      too_long_ = true;
    }
  };
  auto start_escape = [&] {
    state_ = state::escape;
    sequence_.assign(1, static_cast<char>(escape));
    too_long_ = false;
  };
  auto abandon = [&] {
    state_ = state::ground;
    sequence_.clear();
  };
  switch (state_) {
    case state::ground:
      if (!character_.empty() || byte >= 0x80) {
        take_character_byte(byte, out);
      } else if (byte == escape) {
        start_escape();
      } else if (byte < 0x20 || byte == 0x7F) {
        control(byte, out);
      } else {
        character(byte, out);
      }
      return;
    case state::escape:
      switch (byte) {
        case '[':
          state_ = state::csi;
          break;
        case 'O':
          state_ = state::ss3;
          break;
        case ']':
        case 'P':
        case '_':
        case '^':
        case 'X':
          state_ = state::string;
          break;
        case escape:
          // Escape twice: the first is the Escape key.
          alt_ = false;
          control(escape, out);
          start_escape();
          return;
        default:
          // Escape before a key is Alt held with it.
          abandon();
          alt_ = true;
          take(byte, out);
          return;
      }
      append();
      return;
    case state::csi:
    case state::ss3:
      if (state_ == state::csi && sequence_.size() == 2 && byte == '[') {
        // The Linux console's F1..F5: CSI [ and one letter.
        state_ = state::linux_function;
        append();
      } else if (is_final(byte) ||
                 (state_ == state::csi && byte == '$' && all_digits(std::string_view(sequence_).substr(2)))) {
        // rxvt ends its Shift+key sequences with '$'.
        append();
        finish_sequence(out);
      } else if (is_parameter(byte) || (state_ == state::csi && is_intermediate(byte))) {
        append();
      } else if (byte == escape) {
        start_escape();
      } else if (byte == cancel || byte == substitute) {
        abandon();
      } else if (byte < 0x20) {
        // A control byte inside a sequence acts and the sequence goes on.
        control(byte, out);
      } else {
        abandon();
        take(byte, out);
      }
      return;
    case state::linux_function:
      append();
      finish_sequence(out);
      return;
    case state::string:
      if (byte == bell) {
        abandon();
      } else if (byte == escape) {
        state_ = state::string_escape;
      } else if (byte == cancel || byte == substitute) {
        abandon();
      }
      return;
    case state::string_escape:
      // ST (Escape and backslash) ends the string; any other Escape ends it
      // too and begins a sequence of its own.
      if (byte == '\\') {
        abandon();
      } else {
        start_escape();
        take(byte, out);
      }
      return;
  }
}

// ==== Characters and control bytes ====================================================

void input_decoder::take_character_byte(unsigned char byte, std::vector<decoded_input>& out) {
  character_.push_back(static_cast<char>(byte));
  std::mbstate_t shift{};
  wchar_t decoded = 0;
  const size_t length = std::mbrtowc(&decoded, character_.data(), character_.size(), &shift);
  if (length == static_cast<size_t>(-2) && character_.size() < MB_LEN_MAX) return;  // the rest to come
  if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
    // Not a character: its first byte is one refused character, and the
    // bytes after it are read again on their own.
    const std::string rest = character_.substr(1);
    character_.clear();
    alt_ = false;
    after_return_ = false;
    for (char next : rest) take(static_cast<unsigned char>(next), out);
    return;
  }
  character_.clear();
  const char32_t typed = static_cast<char32_t>(decoded);
  if (typed >= 0x80 && typed < 0xA0) {
    // An 8-bit control (CSI as U+009B, SS3, OSC, ...) begins the same
    // sequence as Escape and its 7-bit letter; the others are no keys.
    alt_ = false;
    if (typed == 0x8F || typed == 0x90 || typed == 0x98 || (typed >= 0x9B && typed <= 0x9F && typed != 0x9C)) {
      take(escape, out);
      take(static_cast<unsigned char>(typed - 0x40), out);
    }
    return;
  }
  if (typed < 0x20 || typed == 0x7F) {
    alt_ = false;
    return;
  }
  character(typed, out);
}

void input_decoder::character(char32_t typed, std::vector<decoded_input>& out) {
  const bool alt = alt_ && !in_paste_;
  alt_ = false;
  after_return_ = false;
  emit(character_key_events(typed, alt), out);
}

void input_decoder::control(unsigned char byte, std::vector<decoded_input>& out) {
  const bool alt = alt_;
  alt_ = false;
  if (in_paste_) {
    // A paste is text: line ends (CR, LF or both) are Enter, Tab is Tab,
    // other control bytes are nothing.
    const bool line_end = byte == '\r' || (byte == '\n' && !after_return_);
    after_return_ = byte == '\r';
    if (line_end) emit(character_key_events('\r', false), out);
    if (byte == '\t') emit(character_key_events('\t', false), out);
    return;
  }
  after_return_ = false;
  if (byte == control_z) {
    out.push_back({input_kind::suspend, {}});
    return;
  }
  emit(character_key_events(byte, alt), out);
}

void input_decoder::emit(std::vector<key_event> events, std::vector<decoded_input>& out) {
  if (events.empty()) return;
  const bool at_once = holds_code(events, key_break) || holds_code(events, key_pause);
  out.push_back({at_once ? input_kind::at_once : input_kind::keys, std::move(events)});
}

// ==== Sequences =======================================================================

void input_decoder::finish_sequence(std::vector<decoded_input>& out) {
  const std::string sequence = sequence_;
  const bool too_long = too_long_;
  sequence_.clear();
  too_long_ = false;
  state_ = state::ground;
  if (!too_long) interpret(sequence, out);
}

void input_decoder::interpret(const std::string& sequence, std::vector<decoded_input>& out) {
  if (sequence == "\x1b[200~") {
    in_paste_ = true;
    after_return_ = false;
    return;
  }
  if (sequence == "\x1b[201~") {
    in_paste_ = false;
    return;
  }
  if (in_paste_ || !keys_) return;
  const char kind = sequence[1];
  const std::string_view body = std::string_view(sequence).substr(2, sequence.size() - 3);
  const char final_byte = sequence.back();
  std::string normal = sequence;
  if (kind == '[' && sequence[2] == '[') {
    // The Linux console's F1..F5.
    if (final_byte < 'A' || final_byte > 'E') return;
    TermKeyKey key{};
    key.type = TERMKEY_TYPE_FUNCTION;
    key.code.number = final_byte - 'A' + 1;
    emit(sequence_key_events(key), out);
    return;
  }
  if (kind == '[') {
    // Mouse reports, device replies and anything with a private marker or
    // an intermediate byte are no keys.
    if (!body.empty() && (body[0] == '<' || body[0] == '=' || body[0] == '>' || body[0] == '?')) return;
    const bool rxvt = (final_byte == '$' || final_byte == '^' || final_byte == '@') && all_digits(body);
    for (char c : body) {
      if (is_intermediate(static_cast<unsigned char>(c)) && !rxvt) return;
    }
    // CSI 25~ and on are the VT220's F13..F20, Help and Do (the Menu key):
    // keys a PC keyboard does not have.
    if (final_byte == '~' && std::atoi(std::string(body).c_str()) >= 25) return;
    // rxvt's Shift ($), Ctrl (^) and Ctrl+Shift (@) keys in the usual form.
    if (rxvt) normal = "\x1b[" + std::string(body) + (final_byte == '$' ? ";2~" : final_byte == '^' ? ";5~" : ";6~");
  } else if (kind == 'O' && !body.empty()) {
    // Old terminals put the modifier into SS3: SS3 5 A is Ctrl+Up.
    if (!all_digits(body)) return;
    normal = "\x1b[1;" + std::string(body) + final_byte;
  }
  termkey_push_bytes(keys_, normal.data(), normal.size());
  TermKeyKey key{};
  TermKeyResult result = termkey_getkey(keys_, &key);
  if (result == TERMKEY_RES_AGAIN) result = termkey_getkey_force(keys_, &key);
  const bool whole = termkey_get_buffer_remaining(keys_) == termkey_get_buffer_size(keys_);
  // Whatever libtermkey did not take as one key is dropped with it.
  TermKeyKey rest{};
  while (termkey_getkey_force(keys_, &rest) == TERMKEY_RES_KEY) {
  }
  if (result == TERMKEY_RES_KEY && whole) emit(sequence_key_events(key), out);
}

// ==== Time-outs =======================================================================

int input_decoder::wait_ms() const {
  if (state_ == state::escape || !character_.empty()) return escape_wait_ms;
  if (state_ == state::string || state_ == state::string_escape) return string_wait_ms;
  return -1;
}

void input_decoder::time_out(std::vector<decoded_input>& out) {
  if (state_ == state::escape) {
    state_ = state::ground;
    sequence_.clear();
    alt_ = false;
    control(escape, out);
  } else if (state_ == state::string || state_ == state::string_escape) {
    state_ = state::ground;
    sequence_.clear();
  }
  if (!character_.empty()) {
    const std::string rest = character_.substr(1);
    character_.clear();
    alt_ = false;
    for (char next : rest) take(static_cast<unsigned char>(next), out);
  }
}

}  // namespace rt
