/*
 * Decodes and encodes UTF-8 one code point at a time and trims Unicode white space; decoding is
 * strict, so truncated, overlong, surrogate and out-of-range sequences are refused rather than
 * replaced.
 */
#include "foundation/strings/unicode_text.h"

namespace zv::text {

std::optional<uint32_t> nextCodePoint(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up would
  // pass U+10FFFF, so both are refused here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
  } else {
    return std::nullopt;
  }
  // Written as a subtraction so pos + extra cannot overflow; pos < size is already known.
  if (text.size() - pos < static_cast<size_t>(extra) + 1) return std::nullopt;
  // The lead keeps its low 6 - extra bits: mask 0x1F for two bytes, 0x0F for three, 0x07 for four.
  uint32_t cp = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  // E4 B8 AD: 0x4, then 0x38 and 0x2D give 0x4E2D, and pos moves on by 3.
  pos += extra + 1;
  return cp;
}

bool isWhiteSpaceOrNewline(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimWhiteSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t pos = start;
    auto cp = nextCodePoint(text, pos);
    if (!cp || !isWhiteSpaceOrNewline(*cp)) break;
    start = pos;
  }
  // end starts at start, so an all-blank text trims to empty; it moves only past content, so
  // trailing blanks fall outside.
  size_t end = start;
  size_t pos = start;
  while (pos < text.size()) {
    auto cp = nextCodePoint(text, pos);
    if (!cp) {
      ++pos;  // an invalid byte counts as content
      end = pos;
      continue;
    }
    if (!isWhiteSpaceOrNewline(*cp)) end = pos;
  }
  return text.substr(start, end - start);
}

// The byte count follows the value's size: U+00E9 becomes C3 A9, U+4E2D becomes E4 B8 AD.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace zv::text
