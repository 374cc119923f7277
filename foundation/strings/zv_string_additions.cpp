/*
 * Computes MD5 digests, checks short user inputs and writes doubles as decimal text, each function
 * on its own and without state. The checks walk the text by code point, so white space and CJK
 * ideographs beyond ASCII are recognized, and a sequence that decodes to nothing stops the walk.
 * The two number formatters drop digits differently: one rounds through printf, the other cuts the
 * shortest decimal form of the value.
 */
#include "foundation/strings/zv_string_additions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/strings/unicode_text.h"
#include "protocol/danma_md5.h"

namespace zv {

std::string md5String(std::string_view text) {
  // Only the bytes before the first NUL are hashed, so "ab\0cd" digests as "ab".
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  char hex[33];
  danma_md5_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hex);
  return std::string(hex, 32);
}

bool isPureInt(std::string_view text) {
  size_t pos = 0;
  auto skipSpace = [&] {
    while (pos < text.size()) {
      size_t next = pos;
      auto cp = text::nextCodePoint(text, next);
      if (!cp || !text::isWhiteSpaceOrNewline(*cp)) break;
      pos = next;
    }
  };
  skipSpace();
  // At most one sign, and only directly before the digits: " - 5" fails because the space after
  // the sign is not skipped.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  size_t digits = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos, ++digits;
  if (digits == 0) return false;
  skipSpace();
  return pos == text.size();
}

bool isQQMailAddress(std::string_view text) {
  size_t at = text.find('@');
  // No '@' or an empty name is refused; with several '@' the domain holds the rest, which then
  // matches none of the four spellings.
  if (at == std::string_view::npos || at == 0) return false;
  for (char c : text.substr(0, at)) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '%' || c == '+' || c == '-';
    if (!ok) return false;
  }
  std::string_view domain = text.substr(at + 1);
  // Case counts beyond these spellings: "Qq.com" or "qq.COM" is refused.
  return domain == "qq.com" || domain == "QQ.com" || domain == "qq.vip.com" || domain == "QQ.vip.com";
}

bool isContainSpecialCharacter(std::string_view text) {
  if (text.empty()) return true;
  size_t pos = 0;
  while (pos < text.size()) {
    auto cp = text::nextCodePoint(text, pos);
    // A byte sequence that decodes to no code point counts as special.
    if (!cp) return true;
    uint32_t c = *cp;
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   (c >= 0x4E00 && c <= 0x9FA5);
    if (!allowed) return true;
  }
  return false;
}

bool isEmpty(std::string_view value) { return text::trimWhiteSpace(value).empty(); }
bool isEmpty(const char* value) { return value == nullptr || isEmpty(std::string_view(value)); }
bool isEmpty(const std::string& value) { return isEmpty(std::string_view(value)); }
bool isEmpty(const std::optional<std::string>& value) { return !value || isEmpty(std::string_view(*value)); }

bool stringContantString(std::string_view value, std::string_view part) {
  // An empty part is refused, although find would report it at 0.
  return !part.empty() && value.find(part) != std::string_view::npos;
}

std::string stringForDouble(double value, int maxDigits) {
  int n = maxDigits < 0 ? 0 : maxDigits;
  int size = std::snprintf(nullptr, 0, "%.*f", n, value);
  if (size <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(size) + 1);
  std::snprintf(buffer.data(), buffer.size(), "%.*f", n, value);
  std::string out(buffer.data(), static_cast<size_t>(size));
  if (n == 0) return out;
  for (int i = 0; i < n; ++i) {
    if (out.empty() || out.back() != '0') break;
    out.pop_back();
    // Runs only on the last pass, when every decimal was a zero: with n = 2, "2.00" loses both
    // zeros and then the point, giving "2".
    if (i == n - 1 && !out.empty()) out.pop_back();  // the decimal point
  }
  return out;
}

std::string stringNotRoundingForDouble(double value, int maxDigits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-∞" : "∞";
  int n = maxDigits < 0 ? 0 : maxDigits;
  // Cut the shortest decimal form of the value, as a decimal number formatter does, so that
  // 3.14 stays 3.14 instead of becoming 3.13 through its binary neighbour.
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return {};
  std::string out(buffer, end);
  size_t point = out.find('.');
  if (point != std::string::npos) {
    // Cuts after n decimals without rounding: 3.149 with n = 2 reads "3.149", point 1, keep 4, so
    // "3.14".
    size_t keep = std::min(out.size(), point + 1 + static_cast<size_t>(n));
    out.resize(keep);
    while (!out.empty() && out.back() == '0' && out.size() > point + 1) out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
  }
  // A small negative cut to nothing: -0.001 with n = 2 becomes "-0.00", then "-0", shown as "0".
  if (out == "-0") out = "0";
  return out;
}

}  // namespace zv
