// The lines of an input stream as UTF-8: its encoding found from its start
// (UTF-16 with its byte-order mark) or its first text above ASCII (UTF-8 or
// Windows-1252), a stream that mixes encodings refused from the line that
// shows it, workbooks and NUL bytes refused, CR and CRLF line ends made LF,
// and lines cut at the longest length so memory stays bounded on any input.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "reading/reading.h"
#include "messages/messages.h"

namespace rt::batch {

namespace {

// The byte-order marks and the first bytes of workbooks: Office Open XML
// and OpenDocument are zip archives, the older .xls an OLE compound file.
constexpr std::string_view utf16_little_endian_mark = "\xFF\xFE";
constexpr std::string_view utf16_big_endian_mark = "\xFE\xFF";
constexpr std::string_view zip_start = "PK\x03\x04";
constexpr std::string_view ole_start = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Windows-1252's 0x80 to 0x9F; the rest of its upper half is Latin-1. The
// five unassigned bytes are read as the replacement character.
constexpr char16_t windows_1252_high[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void append_utf8(std::vector<char>& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | code >> 18));
    out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// How the UTF-8 sequence at text[at] (its lead byte at 0x80 or above)
// stands: its length when it is whole and valid, 0 when the bytes there
// are not UTF-8, and cut_short when the text ends inside a sequence its
// bytes so far begin validly.
constexpr size_t cut_short = ~size_t{0};
size_t sequence_at(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  // The length from the lead byte, and the range the second byte must
  // fall in (which refuses overlong forms, surrogates and codes above
  // U+10FFFF).
  const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  const unsigned lowest = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  const unsigned highest = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (length == 0) return 0;
  for (size_t k = 1; k < length; ++k) {
    if (at + k == text.size()) return cut_short;
    const auto next = static_cast<unsigned char>(text[at + k]);
    if (k == 1 ? next < lowest || next > highest : (next & 0xC0) != 0x80) return 0;
  }
  return length;
}

// What a block shows of its encoding when read as UTF-8: where its first
// whole multi-byte sequence and its first byte that is not UTF-8 start
// (npos: none), and how many bytes at its end begin a sequence that the
// next block may complete (none when the block is the stream's last).
struct utf8_evidence {
  size_t first_sequence = std::string_view::npos;
  size_t first_fault = std::string_view::npos;
  size_t cut_tail = 0;
};

utf8_evidence utf8_evidence_of(std::string_view text, bool last) {
  constexpr uint64_t high_bits = 0x8080808080808080;
  utf8_evidence found;
  for (size_t i = 0; i < text.size();) {
    // ASCII, eight bytes at a time where the machine stores the first
    // byte of eight lowest: straight to the first byte above it.
    if constexpr (std::endian::native == std::endian::little) {
      if (i + 8 <= text.size()) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & high_bits) == 0) {
          i += 8;
          continue;
        }
        i += static_cast<size_t>(std::countr_zero(word & high_bits)) / 8;
      }
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The commonest, two bytes (the Latin letters with accents), at once.
    size_t length = 2;
    if (c < 0xC2 || c > 0xDF || i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
      length = sequence_at(text, i);
    }
    if (length == cut_short && !last) {
      found.cut_tail = text.size() - i;
      break;
    }
    if (length == 0 || length == cut_short) {
      if (found.first_fault == std::string_view::npos) found.first_fault = i;
      ++i;
    } else {
      if (found.first_sequence == std::string_view::npos) found.first_sequence = i;
      i += length;
    }
    if (found.first_fault != std::string_view::npos && found.first_sequence != std::string_view::npos) break;
  }
  return found;
}

// Where the line holding text[at] starts.
size_t line_start(std::string_view text, size_t at) {
  const size_t end = text.substr(0, at).find_last_of("\n\r");
  return end == std::string_view::npos ? 0 : end + 1;
}

// Why a stream is refused from a line on: it mixes encodings.
constexpr const char* utf8_broken = translatable(
    "the text is not valid UTF-8 from this line, though the lines before are: it mixes encodings; save the whole "
    "file as UTF-8 (a spreadsheet's \"CSV UTF-8\") and give it again");
constexpr const char* utf8_among_windows_1252 = translatable(
    "the text mixes encodings: this line is UTF-8, the lines before are not (they read as Windows-1252); save the "
    "whole file as UTF-8 (a spreadsheet's \"CSV UTF-8\") and give it again");

}  // namespace

size_t utf8_sequence_length(std::string_view text, size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  const size_t length = sequence_at(text, at);
  return length == cut_short ? 0 : length;
}

size_t line_source::decide_encoding(size_t count) {
  const std::string_view start(raw_.data(), count);
  if (start.starts_with(utf16_little_endian_mark)) {
    encoding_ = text_encoding::utf16_little_endian;
    return utf16_little_endian_mark.size();
  }
  if (start.starts_with(utf16_big_endian_mark)) {
    encoding_ = text_encoding::utf16_big_endian;
    return utf16_big_endian_mark.size();
  }
  if (start.starts_with(zip_start) || start.starts_with(ole_start)) {
    refusal_ = translatable("is a spreadsheet workbook, not text: save it as CSV and give that file");
  } else if (start.find('\0') != std::string_view::npos) {
    refusal_ = translatable("is not a text file (it holds NUL bytes)");
  }
  return 0;  // UTF-8 or Windows-1252: the first text above ASCII tells (settle_encoding)
}

// UTF-8 and Windows-1252 read ASCII alike; the first text above it tells
// them apart: a whole UTF-8 sequence makes the stream UTF-8, a byte that
// cannot be UTF-8 makes it Windows-1252. From then on the first line that
// says otherwise (a byte that is not UTF-8 in UTF-8, a whole UTF-8 sequence
// in Windows-1252) refuses the stream from that line: the text mixes
// encodings, and reading either way would garble some of its names.
// Returns where in text the stream is refused, or npos.
size_t line_source::settle_encoding(std::string_view text, size_t first_sequence, size_t first_fault) {
  if (!encoding_settled_ && first_sequence != first_fault) {
    encoding_settled_ = true;
    if (first_fault < first_sequence) encoding_ = text_encoding::windows_1252;
  }
  const bool utf8 = encoding_ == text_encoding::utf8;
  const size_t contrary = !encoding_settled_ ? std::string_view::npos : utf8 ? first_fault : first_sequence;
  if (contrary == std::string_view::npos) return contrary;
  pending_refusal_ = utf8 ? utf8_broken : utf8_among_windows_1252;
  carried_.clear();
  return line_start(text, contrary);
}

// count bytes as read into buffer_ as UTF-8 with LF line ends.
void line_source::decode(const char* bytes, size_t count, bool last) {
  buffer_.clear();
  // Bytes the last block held back (a character it cut) come first.
  std::string joined;
  if (!carried_.empty()) {
    joined = carried_ + std::string(bytes, count);
    carried_.clear();
    bytes = joined.data();
    count = joined.size();
  }
  if (encoding_ == text_encoding::utf8 || encoding_ == text_encoding::windows_1252) {
    if (std::memchr(bytes, '\0', count) != nullptr) {
      refusal_ = translatable("is not a text file (it holds NUL bytes)");
      return;
    }
    const std::string_view text(bytes, count);
    const utf8_evidence found = utf8_evidence_of(text, last);
    count -= found.cut_tail;
    carried_.assign(bytes + count, found.cut_tail);
    count = std::min(count, settle_encoding(text, found.first_sequence, found.first_fault));
  }
  switch (encoding_) {
    case text_encoding::utf8:
      if (bytes == raw_.data() && count == raw_.size()) {
        // A whole block as read is taken over, not copied.
        buffer_.swap(raw_);
        raw_.resize(buffer_.size());
      } else {
        buffer_.assign(bytes, bytes + count);
      }
      break;
    case text_encoding::windows_1252:
      buffer_.reserve(count + count / 2);
      for (size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        append_utf8(buffer_, c >= 0x80 && c < 0xA0 ? windows_1252_high[c - 0x80] : c);
      }
      break;
    case text_encoding::utf16_little_endian:
    case text_encoding::utf16_big_endian: {
      const std::string_view units(bytes, count);
      const bool little = encoding_ == text_encoding::utf16_little_endian;
      auto unit_at = [&](size_t i) {
        const auto a = static_cast<unsigned char>(units[i]), b = static_cast<unsigned char>(units[i + 1]);
        return static_cast<uint32_t>(little ? a | b << 8 : a << 8 | b);
      };
      size_t i = 0;
      for (; i + 1 < units.size(); i += 2) {
        uint32_t code = unit_at(i);
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (i + 3 >= units.size() && !last) break;  // the pair's second half comes with the next block
          const uint32_t low = i + 3 < units.size() ? unit_at(i + 2) : 0;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
          } else {
            code = 0xFFFD;
          }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          code = 0xFFFD;
        }
        if (code == 0) {
          refusal_ = translatable("is not a text file (it holds NUL characters)");
          return;
        }
        append_utf8(buffer_, code);
      }
      carried_ = units.substr(i);
      break;
    }
  }
  // CR and CRLF line ends become LF; a CR at the end of a block may be the
  // first half of a CRLF.
  if (buffer_.empty() || (std::memchr(buffer_.data(), '\r', buffer_.size()) == nullptr && !cr_pending_)) return;
  size_t out = 0;
  for (size_t i = 0; i < buffer_.size(); ++i) {
    const char c = buffer_[i];
    if (cr_pending_) {
      cr_pending_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r') {
      cr_pending_ = true;
      buffer_[out++] = '\n';
    } else {
      buffer_[out++] = c;
    }
  }
  buffer_.resize(out);
}

line_source::line_source(std::FILE* stream) : stream_(stream), raw_(1 << 16) {
  const int descriptor = stream == nullptr ? -1 : fileno(stream);
  struct stat status {};
  if (descriptor >= 0 && fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode)) descriptor_ = descriptor;
}

size_t line_source::read_block() {
  if (descriptor_ < 0) {
    const size_t count = std::fread(raw_.data(), 1, raw_.size(), stream_);
    if (count == 0) {
      read_interrupted_ = std::ferror(stream_) != 0 && errno == EINTR;
      read_failed_ = std::ferror(stream_) != 0 && !read_interrupted_;
    }
    return count;
  }
  // What has come, at least a byte; the first read waits for the four
  // bytes that tell a byte-order mark or a workbook, or the end.
  const size_t wanted = started_ ? 1 : 4;
  size_t count = 0;
  while (count < wanted) {
    const ssize_t got = ::read(descriptor_, raw_.data() + count, raw_.size() - count);
    if (got <= 0) {
      // The bytes before a failure are read; the stream ends after them.
      read_interrupted_ = got < 0 && errno == EINTR;
      read_failed_ = got < 0 && !read_interrupted_;
      break;
    }
    count += static_cast<size_t>(got);
  }
  return count;
}

bool line_source::refill() {
  if (pending_refusal_ != nullptr) {
    // The lines before the refused one are all read.
    refusal_ = pending_refusal_;
    pending_refusal_ = nullptr;
    refusal_line_ = line_number_ + 1;
    return false;
  }
  if (at_end_ || refusal_ != nullptr) return false;
  if (read_interrupted_ || read_failed_) {
    at_end_ = true;
    return false;
  }
  const size_t count = read_block();
  size_t skipped = 0;  // a byte-order mark
  if (!started_) {
    started_ = true;
    skipped = decide_encoding(count);
  }
  begin_ = 0;
  end_ = 0;
  if (count == 0) {
    at_end_ = true;
    // A character cut by the end of the last block, ended by the stream's
    // end: not UTF-8, or Windows-1252 text.
    const bool eight_bit = encoding_ == text_encoding::utf8 || encoding_ == text_encoding::windows_1252;
    if (carried_.empty() || !eight_bit || read_interrupted_ || read_failed_) return false;
    decode(raw_.data(), 0, true);
  } else if (refusal_ == nullptr) {
    // A short block is the stream's last, unless bytes are read as they come.
    decode(raw_.data() + skipped, count - skipped, descriptor_ < 0 && count < raw_.size());
  }
  if (refusal_ != nullptr) return false;
  end_ = buffer_.size();
  return end_ > 0 || refill();
}

bool line_source::next(std::string_view& line, bool& too_long) {
  too_long = false;
  joined_.clear();
  for (;;) {
    if (begin_ == end_ && !refill()) {
      // A refused stream ends where its refused line starts.
      if ((joined_.empty() && !too_long) || refusal_ != nullptr) return false;
      ++line_number_;  // the last line has no line end
      line = joined_;
      return true;
    }
    const char* start = buffer_.data() + begin_;
    const auto* line_end = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const size_t length = line_end != nullptr ? static_cast<size_t>(line_end - start) : end_ - begin_;
    begin_ += length + (line_end != nullptr ? 1 : 0);
    if (line_end != nullptr && joined_.empty() && !too_long) {
      ++line_number_;
      line = std::string_view(start, length);
      return true;
    }
    const size_t room = longest_input_line - joined_.size();
    joined_.append(start, std::min(length, room));
    if (length > room) too_long = true;
    if (line_end != nullptr) {
      ++line_number_;
      line = joined_;
      return true;
    }
  }
}

}  // namespace rt::batch
