/*
 * Holds a number in two readings at once, an int64 and a double, plus a flag for which one is
 * exact. The constructors fill both readings. fromJson and fromText pick the integer form when the
 * input is integral and fits.
 */
#include "foundation/api/number.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

ZVNumber::ZVNumber(double value) : isInteger_(false), real_(value) {
  // ±9.2e18 lies inside the int64 range, so the cast is defined; 1e19 becomes INT64_MAX, while NaN
  // and infinities keep integer 0.
  if (std::isfinite(value) && value >= -9.2e18 && value <= 9.2e18) {
    integer_ = static_cast<int64_t>(value);
  } else if (std::isfinite(value)) {
    integer_ = value < 0 ? INT64_MIN : INT64_MAX;
  }
}

std::optional<ZVNumber> ZVNumber::fromJson(const platform::Json& value) {
  if (value.is_boolean()) return ZVNumber(static_cast<int64_t>(value.get<bool>() ? 1 : 0));
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    // Unsigned values above INT64_MAX, such as 2^63, become a double rather than wrapping
    // negative.
    if (u > static_cast<uint64_t>(INT64_MAX)) return ZVNumber(static_cast<double>(u));
    return ZVNumber(static_cast<int64_t>(u));
  }
  if (value.is_number_integer()) return ZVNumber(value.get<int64_t>());
  if (value.is_number_float()) return ZVNumber(value.get<double>());
  return std::nullopt;
}

std::optional<ZVNumber> ZVNumber::fromText(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::nullopt;
  size_t end = text.find_last_not_of(" \t\r\n") + 1;
  // Blanks are trimmed from both ends first: " 12 " reads as "12".
  std::string core = text.substr(begin, end - begin);
  size_t i = 0;
  if (core[i] == '+' || core[i] == '-') ++i;
  size_t digits = 0, fraction = 0;
  while (i < core.size() && std::isdigit(static_cast<unsigned char>(core[i]))) ++i, ++digits;
  bool integral = true;
  if (i < core.size() && core[i] == '.') {
    integral = false;
    ++i;
    while (i < core.size() && std::isdigit(static_cast<unsigned char>(core[i]))) ++i, ++fraction;
  }
  // A sign or "." alone is refused, while "5." and ".5" pass.
  if (digits + fraction == 0) return std::nullopt;
  if (i < core.size() && (core[i] == 'e' || core[i] == 'E')) {
    integral = false;
    ++i;
    if (i < core.size() && (core[i] == '+' || core[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < core.size() && std::isdigit(static_cast<unsigned char>(core[i]))) ++i, ++exponent;
    // An exponent needs digits: "1e" fails, and "1e3" reads as the double 1000.
    if (exponent == 0) return std::nullopt;
  }
  if (i != core.size()) return std::nullopt;
  if (integral) {
    errno = 0;
    long long v = std::strtoll(core.c_str(), nullptr, 10);
    // An integral text beyond long long, like 99999999999999999999, falls through to strtod and
    // becomes a double.
    if (errno != ERANGE) return ZVNumber(static_cast<int64_t>(v));
  }
  return ZVNumber(std::strtod(core.c_str(), nullptr));
}

int ZVNumber::intValue() const {
  if (integer_ > INT_MAX) return INT_MAX;
  if (integer_ < INT_MIN) return INT_MIN;
  return static_cast<int>(integer_);
}

std::string ZVNumber::stringValue() const {
  if (isInteger_) return std::to_string(integer_);
  return platform::Json(real_).dump();
}

platform::Json ZVNumber::json() const {
  return isInteger_ ? platform::Json(integer_) : platform::Json(real_);
}
