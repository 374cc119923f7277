/*
 * Turns the two generated-value objects of a script into bytes: an object whose only key is a
 * string "$hex" becomes its hex digit pairs as raw bytes, and an object of exactly "$repeat" and a
 * numeric "$times" becomes the unit's text repeated. Both results stop at kMaxGeneratedBytes. Any
 * other value gives nullopt, so the caller keeps its usual field text.
 */
#include "sim/danmaku/generated_text.h"

#include <algorithm>

#include "sim/danmaku/danmaku_records.h"

namespace sim {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> generatedFieldText(const platform::Json& value) {
  if (!value.is_object()) return std::nullopt;
  if (value.size() == 1 && value.contains("$hex") && value["$hex"].is_string()) {
    const std::string& hex = value["$hex"].get_ref<const std::string&>();
    std::string bytes;
    int high = -1;
    for (char c : hex) {
      int d = hexDigit(c);
      // A skipped character does not reset a half-read byte, so "ff e4", "ff:e4" and "ffe4" all
      // give the same two bytes; an odd digit left over at the end is dropped.
      if (d < 0) continue;  // spaces and separators between bytes
      if (high < 0) {
        high = d;
      } else {
        bytes += static_cast<char>(high << 4 | d);
        high = -1;
      }
      if (bytes.size() >= kMaxGeneratedBytes) break;
    }
    return bytes;
  }
  if (value.size() == 2 && value.contains("$repeat") && value.contains("$times") && value["$times"].is_number()) {
    const std::string unit = fieldText(value["$repeat"]);
    const double times = value["$times"].get<double>();
    std::string out;
    // An empty unit, a count below 1 or NaN gives an empty string rather than nullopt; a
    // fractional count such as 2.7 is cut to 2 repeats.
    if (unit.empty() || !(times >= 1)) return out;
    const size_t count = times >= static_cast<double>(kMaxGeneratedBytes) ? kMaxGeneratedBytes : static_cast<size_t>(times);
    out.reserve(std::min(kMaxGeneratedBytes, unit.size() * count));
    // Stops before a unit would pass the bound, so the result holds only whole units: a 10-byte
    // unit never leaves a partial copy at the end.
    for (size_t i = 0; i < count && out.size() + unit.size() <= kMaxGeneratedBytes; ++i) out += unit;
    return out;
  }
  return std::nullopt;
}

}  // namespace sim
