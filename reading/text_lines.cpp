// The lines of an input stream as UTF-8: its encoding found from the first
// block (UTF-8, Windows-1252, UTF-16 with its byte-order mark), workbooks
// and NUL bytes refused, CR and CRLF line ends made LF, and lines cut at
// the longest length so memory stays bounded on any input.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "reading/reading.h"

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

// True when text is valid UTF-8; a sequence cut by the end of the text
// counts as valid when more may follow.
bool valid_utf8(std::string_view text, bool more_follows) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0) return false;
    if (i + length > text.size()) return more_follows;
    uint32_t code = c & (0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

size_t utf8_sequence_length(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return 1;
  // The sequence's length from its lead byte, and the range its second byte
  // must fall in (which refuses overlong forms, surrogates and codes above
  // U+10FFFF).
  const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  const unsigned lowest = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  const unsigned highest = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if (k == 1 ? next < lowest || next > highest : (next & 0xC0) != 0x80) return 0;
  }
  return length;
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
    refusal_ = "is a spreadsheet workbook, not text: save it as CSV and give that file";
  } else if (start.find('\0') != std::string_view::npos) {
    refusal_ = "is not a text file (it holds NUL bytes)";
  } else if (!valid_utf8(start, count == raw_.size())) {
    encoding_ = text_encoding::windows_1252;
  }
  return 0;
}

// count bytes as read into buffer_ as UTF-8 with LF line ends.
void line_source::decode(const char* bytes, size_t count, bool last) {
  buffer_.clear();
  switch (encoding_) {
    case text_encoding::utf8:
      if (std::memchr(bytes, '\0', count) != nullptr) {
        refusal_ = "is not a text file (it holds NUL bytes)";
        return;
      }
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
        if (c == 0) {
          refusal_ = "is not a text file (it holds NUL bytes)";
          return;
        }
        append_utf8(buffer_, c >= 0x80 && c < 0xA0 ? windows_1252_high[c - 0x80] : c);
      }
      break;
    case text_encoding::utf16_little_endian:
    case text_encoding::utf16_big_endian: {
      std::string units = carried_ + std::string(bytes, count);
      carried_.clear();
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
          refusal_ = "is not a text file (it holds NUL characters)";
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

bool line_source::refill() {
  if (at_end_ || refusal_ != nullptr) return false;
  const size_t count = std::fread(raw_.data(), 1, raw_.size(), stream_);
  size_t skipped = 0;  // a byte-order mark
  if (!started_) {
    started_ = true;
    skipped = decide_encoding(count);
  }
  begin_ = 0;
  end_ = 0;
  if (count == 0) {
    read_interrupted_ = std::ferror(stream_) != 0 && errno == EINTR;
    read_failed_ = std::ferror(stream_) != 0 && !read_interrupted_;
    at_end_ = true;
    return false;
  }
  if (refusal_ == nullptr) decode(raw_.data() + skipped, count - skipped, count < raw_.size());
  if (refusal_ != nullptr) return false;
  end_ = buffer_.size();
  return end_ > 0 || refill();
}

bool line_source::next(std::string_view& line, bool& too_long) {
  too_long = false;
  joined_.clear();
  for (;;) {
    if (begin_ == end_ && !refill()) {
      if (joined_.empty() && !too_long) return false;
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
