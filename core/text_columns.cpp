// Texts measured in the columns of a terminal, as tables and text drawings
// line up their rows: a wide character (the ideographs, kana and hangul of
// East Asian scripts, full-width forms, most emoji) takes two columns, a
// combining mark or a zero-width character none, every other character of
// UTF-8 one, and so does a byte that begins no character (a name written in
// a single-byte code page). The table is the program's own, so that the
// widths do not depend on the locale the program runs under.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "core/core.h"

namespace {

struct CodeRange {
  char32_t first, last;
};

// Characters drawn over the one before them, or not at all.
constexpr CodeRange zero_width[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF},   {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},   {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF},   {0x302A, 0x302D}, {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Characters that a terminal gives two columns.
constexpr CodeRange double_width[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x3029},   {0x302E, 0x303E},   {0x3041, 0x3098},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N>
bool listed(const CodeRange (&table)[N], char32_t code) {
  const auto* at = std::lower_bound(std::begin(table), std::end(table), code,
                                    [](const CodeRange& r, char32_t c) { return r.last < c; });
  return at != std::end(table) && at->first <= code;
}

// The code of the UTF-8 character of n bytes at p (n from text_char_size).
char32_t code_of(const unsigned char* p, size_t n) {
  if (n == 1) return p[0];
  char32_t code = p[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < n; ++i) code = (code << 6) | (p[i] & 0x3F);
  return code;
}

// The columns of the character at at, and its bytes.
size_t columns_at(std::string_view text, size_t at, size_t& bytes) {
  bytes = text_char_size(text, at);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data() + at);
  if (bytes == 1) return 1;
  return static_cast<size_t>(char_columns(code_of(p, bytes)));
}

}  // namespace

int char_columns(char32_t code) {
  if (code < 0x300) return 1;
  if (listed(zero_width, code)) return 0;
  return listed(double_width, code) ? 2 : 1;
}

size_t text_width(std::string_view text) {
  size_t width = 0;
  for (size_t at = 0, n = 0; at < text.size(); at += n) width += columns_at(text, at, n);
  return width;
}

size_t column_prefix(std::string_view text, size_t columns) {
  size_t at = 0, used = 0;
  while (at < text.size()) {
    size_t n = 0;
    const size_t w = columns_at(text, at, n);
    if (used + w > columns) break;
    used += w;
    at += n;
  }
  return at;
}

std::string pad_text(std::string_view text, size_t width) {
  std::string out(text);
  const size_t have = text_width(text);
  if (have < width) out.append(width - have, ' ');
  return out;
}
