/*
 * Turns colour text into an opaque colour: the text is trimmed, upper-cased and stripped of a "0X"
 * prefix and then a "#", and what remains must be exactly six hex digits, read as three pairs.
 */
#include "foundation/ui/zv_color.h"

#include <cctype>
#include <string>

namespace zv {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a pair as a hexadecimal scanner reads it: its leading hexadecimal digits; none reads 0.
int readPair(const std::string& s, size_t at) {
  int value = 0;
  for (size_t i = at; i < at + 2; ++i) {
    int d = hexDigit(s[i]);
    if (d < 0) break;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

Color colorWithHexString(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string s(text.substr(b, e - b));
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The length check comes before prefix stripping, so a prefixed text can pass here and still
  // fail the six-digit check below.
  if (s.size() <= 5) return Color::black();
  if (s.rfind("0X", 0) == 0) s.erase(0, 2);
  if (s.rfind("#", 0) == 0) s.erase(0, 1);
  if (s.size() != 6) return Color::black();
  // For example "0x#12AB34" becomes "12AB34", giving components 18, 171 and 52, each divided by
  // 255.
  return Color(readPair(s, 0) / 255.0, readPair(s, 2) / 255.0, readPair(s, 4) / 255.0, 1.0);
}

Color zv_orangeColor() { return Color(1.0, 119 / 255.0, 0, 1); }
Color zv_orangeHLColor() { return Color(1.0, 85 / 255.0, 0, 1); }

}  // namespace zv
