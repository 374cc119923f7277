#pragma once
// A number as the platform's JSON gives it: an integer or a floating value, with the usual
// readings (integer, double, bool, decimal text).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/settings.h"

class ZVNumber {
 public:
  ZVNumber() = default;
  ZVNumber(int64_t value) : isInteger_(true), integer_(value), real_(static_cast<double>(value)) {}
  ZVNumber(int value) : ZVNumber(static_cast<int64_t>(value)) {}
  ZVNumber(double value);

  // A JSON number or boolean; nothing for other kinds.
  static std::optional<ZVNumber> fromJson(const platform::Json& value);
  // A decimal text with optional sign, fraction and exponent, white space around it allowed;
  // nothing when the text is anything else.
  static std::optional<ZVNumber> fromText(const std::string& text);

  bool isInteger() const { return isInteger_; }
  int64_t longLongValue() const { return integer_; }
  int intValue() const;  // clamped to the int range
  double doubleValue() const { return real_; }
  bool boolValue() const { return isInteger_ ? integer_ != 0 : real_ != 0.0; }
  // "%lld" for integers, the shortest round-trip text otherwise.
  std::string stringValue() const;
  platform::Json json() const;

  bool operator==(const ZVNumber& other) const {
    return isInteger_ == other.isInteger_ && integer_ == other.integer_ && real_ == other.real_;
  }

 private:
  bool isInteger_ = true;
  int64_t integer_ = 0;
  double real_ = 0.0;
};

// Empty-safe readings of an optional number.
inline int intValueOf(const std::optional<ZVNumber>& n) { return n ? n->intValue() : 0; }
inline int64_t longLongValueOf(const std::optional<ZVNumber>& n) { return n ? n->longLongValue() : 0; }
inline double doubleValueOf(const std::optional<ZVNumber>& n) { return n ? n->doubleValue() : 0.0; }
inline bool boolValueOf(const std::optional<ZVNumber>& n) { return n && n->boolValue(); }
