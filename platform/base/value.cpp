/*
 * Turns loosely typed values into integers, floats, flags and texts without failing. Each reading
 * of a Value switches on its JSON type and hands a string to the matching bare-text reader, which
 * scans a leading prefix by hand and gives zero or false when there is none. Numbers out of range
 * saturate instead of wrapping or throwing, and a missing member reads as one shared null.
 */
#include "platform/base/value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view skipSpace(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  return text.substr(i);
}

// Truncates toward zero and clamps: NaN gives 0, -3.7 gives -3, 1e19 gives INT64_MAX.
// 9223372036854775807.0 rounds to 2^63 as a double, so the first comparison catches every value
// the cast could not hold.
int64_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

int64_t intValue(std::string_view text) {
  text = skipSpace(text);
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate as a negative number so that INT64_MIN is reachable.
  int64_t acc = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (overflow) continue;
    // This is acc*10 - digit >= INT64_MIN rearranged so that nothing overflows; for this negative
    // dividend, truncation toward zero rounds up, as the bound needs. Digits after an overflow are
    // still consumed but ignored.
    if (acc < (std::numeric_limits<int64_t>::min() + digit) / 10) {
      overflow = true;
      continue;
    }
    acc = acc * 10 - digit;
  }
  if (overflow) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  if (negative) return acc;
  // "9223372036854775808" reaches INT64_MIN in acc, and its negation does not fit, so it clamps to
  // INT64_MAX like any larger text.
  if (acc == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
  return -acc;
}

double doubleValue(std::string_view text) {
  text = skipSpace(text);
  // The longest prefix of the form [sign] digits [. digits] [e [sign] digits].
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // A bare sign or "." has no digits and reads as 0; digits on either side of the point are
  // enough, so ".5" and "5." both count.
  if (digits == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++expDigits;
    // An "e" without exponent digits is left out of the number: "2.5e" and "2.5e+" read as 2.5.
    if (expDigits > 0) i = j;
  }
  std::string_view number = text.substr(0, i);
  // std::from_chars accepts a leading minus but not a plus.
  if (!number.empty() && number[0] == '+') number.remove_prefix(1);
  double result = 0.0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), result);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    bool negative = !number.empty() && number[0] == '-';
    // Overflow gives infinity, underflow zero, as a C reader does.
    size_t e = number.find_first_of("eE");
    // A result out of range with a negative exponent counts as underflow and gives a signed zero
    // ("-1e-400" gives -0.0). A non-negative exponent, or no exponent, counts as overflow and
    // gives a signed infinity ("1e400").
    bool bigExponent = e != std::string_view::npos && number.substr(e + 1).find('-') == std::string_view::npos;
    if (bigExponent || e == std::string_view::npos) {
      return negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
    }
    return negative ? -0.0 : 0.0;
  }
  return ec == std::errc() ? result : 0.0;
}

bool boolValue(std::string_view text) {
  text = skipSpace(text);
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t intValue(const Value& value) {
  switch (value.type()) {
    case Value::value_t::number_integer:
      return value.get<int64_t>();
    case Value::value_t::number_unsigned: {
      uint64_t u = value.get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(u);
    }
    case Value::value_t::number_float:
      return saturate(value.get<double>());
    case Value::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    case Value::value_t::string:
      return intValue(std::string_view(value.get_ref<const std::string&>()));
    default:
      return 0;
  }
}

double doubleValue(const Value& value) {
  switch (value.type()) {
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      return value.get<double>();
    case Value::value_t::boolean:
      return value.get<bool>() ? 1.0 : 0.0;
    case Value::value_t::string:
      return doubleValue(std::string_view(value.get_ref<const std::string&>()));
    default:
      return 0.0;
  }
}

bool boolValue(const Value& value) {
  switch (value.type()) {
    case Value::value_t::number_integer:
      return value.get<int64_t>() != 0;
    case Value::value_t::number_unsigned:
      return value.get<uint64_t>() != 0;
    case Value::value_t::number_float:
      // NaN compares unequal to zero and so reads as true; -0.0 reads as false.
      return value.get<double>() != 0.0;
    case Value::value_t::boolean:
      return value.get<bool>();
    case Value::value_t::string:
      return boolValue(std::string_view(value.get_ref<const std::string&>()));
    default:
      return false;
  }
}

std::string stringValue(const Value& value) {
  switch (value.type()) {
    case Value::value_t::string:
      return value.get<std::string>();
    case Value::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case Value::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case Value::value_t::number_float: {
      char buffer[64];
      // std::to_chars without a format gives the shortest text that reads back to the same double,
      // and 64 bytes is more than that needs; a failure gives "".
      auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>());
      return ec == std::errc() ? std::string(buffer, ptr) : std::string();
    }
    case Value::value_t::boolean:
      return value.get<bool>() ? "1" : "0";
    case Value::value_t::null:
    case Value::value_t::discarded:
      return {};
    default:
      // Compact output with the replace handler, so a text that is not valid UTF-8 is substituted
      // rather than throwing.
      return value.dump(-1, ' ', false, Value::error_handler_t::replace);
  }
}

const Value& member(const Value& value, std::string_view key) {
  // One null shared by every miss, so the returned reference stays valid for as long as the caller
  // keeps it.
  static const Value kNull;
  if (!value.is_object()) return kNull;
  auto it = value.find(key);
  return it == value.end() ? kNull : *it;
}

}  // namespace platform
