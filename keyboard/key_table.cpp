// The key translation table: which buffer entry a key gives with each
// modifier. Printable rows 32..126 follow the US layout by one rule; the
// few other keys are listed row by row; every other row stays undefined
// (scan code 0), so such a key is buffered as its own code.
#include "keyboard/keyboard_state.h"

namespace rt {
namespace {

// US-layout scan code of each printable character 32..126.
constexpr std::array<uint8_t, 95> printable_scan_codes = {
    57, 2,  40, 4,  5,  6,  8,  40,  //  32 space ! " # $ % & '
    10, 11, 9,  13, 51, 12, 52, 53,  //  40 ( ) * + , - . /
    11, 2,  3,  4,  5,  6,  7,  8,   //  48 0 1 2 3 4 5 6 7
    9,  10, 39, 39, 51, 13, 52, 53,  //  56 8 9 : ; < = > ?
    3,  30, 48, 46, 32, 18, 33, 34,  //  64 @ A B C D E F G
    35, 23, 36, 37, 38, 50, 49, 24,  //  72 H I J K L M N O
    25, 16, 19, 31, 20, 22, 47, 17,  //  80 P Q R S T U V W
    45, 21, 44, 26, 43, 27, 7,  12,  //  88 X Y Z [ \ ] ^ _
    41, 30, 48, 46, 32, 18, 33, 34,  //  96 ` a b c d e f g
    35, 23, 36, 37, 38, 50, 49, 24,  // 104 h i j k l m n o
    25, 16, 19, 31, 20, 22, 47, 17,  // 112 p q r s t u v w
    45, 21, 44, 26, 43, 27, 41,      // 120 x y z { | } ~
};
static_assert(printable_scan_codes.size() == 126 - 32 + 1);

constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Ctrl with a printable key: the letters give 1..26, a few punctuation
// keys the remaining control characters, Ctrl+2 the extended code 3.
constexpr int32_t printable_ctrl_value(int c) {
  if (is_letter(c)) return (c & 0x1F);
  switch (c) {
    case '[': case '{': return 27;
    case '\\': case '|': return 28;
    case ']': case '}': return 29;
    case '6': case '^': return 30;
    case '-': case '_': return 31;
    case '2': case '@': return 0x0300;
    case ' ': return 32;
    default: return 0;
  }
}

constexpr key_row printable_row(int c) {
  const int32_t scan = printable_scan_codes[c - 32];
  int32_t alt = scan * 256;
  if (scan >= 2 && scan <= 13) alt = (scan + 0x76) * 256;  // top digit row: 0x7800..0x8300
  if (c == ' ') alt = 0;
  const int32_t base = (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return key_row{base, scan, c, c, printable_ctrl_value(c), alt, 0, 0, 0, 0};
}

struct listed_row {
  int row;
  key_row values;
};

constexpr int ext(int code) { return 256 + code; }  // row of the extended code k * 256

//  row             base scan plain   shift   ctrl    alt
constexpr listed_row listed_rows[] = {
    {8, {8, 14, 8, 8, 127, 0x0E00}},                             // Backspace
    {9, {9, 15, 9, 0x0F00, 0x9400, 0}},                          // Tab
    {13, {13, 28, 13, 13, 10, 0}},                               // Enter
    {27, {27, 1, 27, 27, 27, 0}},                                // Esc
    {ext(133), {0, 87, 0x8500, 0x8500, 0x8900, 0x8B00}},         // F11
    {ext(134), {0, 88, 0x8600, 0x8600, 0x8A00, 0x8C00}},         // F12
    {ext(71), {0, 71, 0x4700, 0x4700, 0x7700, 0x9700}},          // Home
    {ext(72), {0, 72, 0x4800, 0x4800, 0x8D00, 0x9800}},          // Up
    {ext(73), {0, 73, 0x4900, 0x4900, 0x8400, 0x9900}},          // Page Up
    {ext(75), {0, 75, 0x4B00, 0x4B00, 0x7300, 0x9B00}},          // Left
    {ext(77), {0, 77, 0x4D00, 0x4D00, 0x7400, 0x9D00}},          // Right
    {ext(79), {0, 79, 0x4F00, 0x4F00, 0x7500, 0x9F00}},          // End
    {ext(80), {0, 80, 0x5000, 0x5000, 0x9100, 0xA000}},          // Down
    {ext(81), {0, 81, 0x5100, 0x5100, 0x7600, 0xA100}},          // Page Down
    {ext(82), {0, 82, 0x5200, 0x5200, 0x9200, 0xA200}},          // Insert
    {ext(83), {0, 83, 0x5300, 0x5300, 0x9300, 0xA300}},          // Delete
};
static_assert(sizeof(listed_rows) / sizeof(listed_rows[0]) == 16);

constexpr int function_key_count = 10;  // F1..F10 step by 0x100 in every column

constexpr std::array<key_row, key_table_rows> build_table() {
  std::array<key_row, key_table_rows> table{};
  for (int c = 32; c <= 126; ++c) table[c] = printable_row(c);
  for (const listed_row& listed : listed_rows) table[listed.row] = listed.values;
  for (int i = 0; i < function_key_count; ++i) {
    const int32_t step = i * 0x100;
    table[ext(59 + i)] = key_row{0, 59 + i, 0x3B00 + step, 0x5400 + step, 0x5E00 + step, 0x6800 + step};
  }
  return table;
}

constexpr std::array<key_row, key_table_rows> built_table = build_table();
static_assert(built_table.size() == 512);

// Spot checks of the rule against the rows given as examples.
static_assert(built_table['a'][column_scan] == 30);
static_assert(built_table['a'][column_alt] == 0x1E00);
static_assert(built_table['A'][column_ctrl] == 1);
static_assert(built_table['1'][column_ctrl] == 0);
static_assert(built_table['1'][column_alt] == 0x7800);
static_assert(built_table['='][column_alt] == 0x8300);
static_assert(built_table['@'][column_ctrl] == 0x0300);
static_assert(built_table['m'][column_scan] == 50);
static_assert(built_table[' '][column_alt] == 0);
static_assert(built_table[ext(68)][column_alt] == 0x7100);
static_assert(built_table[127][column_scan] == 0);

}  // namespace

constinit const std::array<key_row, key_table_rows> key_translation_table = built_table;

}  // namespace rt
