// A fresh runtime with the 80 x 25 text screen built, and small readers of
// the write page for the text tests. The readers load each cell byte
// atomically: some tests run the program side on another thread.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "tests/fresh_runtime.h"
#include "text/text.h"

namespace rt::testing {

// The write page's cursor and held wrap in one comparable value.
struct cursor_state {
  int row = 0;
  int column = 0;
  int wrap_pending = 0;
  bool operator==(const cursor_state&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const cursor_state& c) {
  return out << "(row " << c.row << ", column " << c.column << ", wrap " << c.wrap_pending << ")";
}

class page_test : public ::testing::Test {
 protected:
  void SetUp() override {
    set_screen_mode(0, 0, 0, screen_mode_given);
    ASSERT_FALSE(error_pending());
  }

  static screen_page& page() { return write_page(); }

 private:
  fresh_runtime runtime_;

 protected:

  // The characters of a row of the write page (1-based), trailing blanks kept.
  static std::string row_text(int row) {
    const screen_page& p = page();
    std::string out;
    for (int column = 0; column < p.width; ++column)
      out += static_cast<char>(p.data[static_cast<size_t>((row - 1) * p.width + column) * 2]);
    return out;
  }
  // The same without trailing spaces.
  static std::string row_trimmed(int row) {
    std::string out = row_text(row);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
  }
  // The 16-bit cell value (attribute in the high byte), 1-based.
  static uint16_t cell(int row, int column) {
    const screen_page& p = page();
    const size_t offset = static_cast<size_t>((row - 1) * p.width + (column - 1)) * 2;
    return static_cast<uint16_t>(p.data[offset] | p.data[offset + 1] << 8);
  }
  // Every cell byte of the write page.
  static std::vector<uint8_t> screen() {
    const screen_page& p = page();
    std::vector<uint8_t> bytes(static_cast<size_t>(p.width) * p.height * 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = p.data[i];
    return bytes;
  }
  static cursor_state cursor() { return {page().cursor_row, page().cursor_column, page().wrap_pending}; }
  static void move_cursor(int row, int column) {
    page().cursor_row = static_cast<int16_t>(row);
    page().cursor_column = static_cast<int16_t>(column);
  }

  // Prints bytes (which may hold control codes and zeros) through print_text.
  static void print(const std::string& bytes, int newline = 0) {
    rt_string s{reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), static_cast<uint32_t>(bytes.size()),
                string_read_only};
    print_text(&s, newline);
  }
  static void fit(const std::string& bytes) {
    rt_string s{reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data())), static_cast<uint32_t>(bytes.size()),
                string_read_only};
    fit_line(&s);
  }

  static void clear_error() {
    set_pending_error(0);
    take_statement_event();
  }
};

}  // namespace rt::testing
