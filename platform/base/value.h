#pragma once
// The dynamic value of the application (answers of the API, preferences, user info of
// notifications) and the lenient readings the application makes of it: a number given as
// text reads as that number, a flag given as "YES" or "1" reads as set.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/settings.h"

namespace platform {

using Value = Json;

// Integer reading: numbers are truncated toward zero (saturating); booleans give 0/1; texts
// are read like a C integer prefix: leading white space, an optional sign, decimal digits,
// anything after them ignored ("12abc" -> 12, "abc" -> 0), saturating on overflow.
// Everything else gives 0.
int64_t intValue(const Value& value);
// Floating reading: numbers as they are; booleans 0/1; texts by their longest leading
// decimal number ("1.5e2x" -> 150, "x" -> 0). Everything else gives 0.
double doubleValue(const Value& value);
// Flag reading: numbers are true when not zero; texts are true when, after white space,
// an optional sign and leading zeros, they begin with 'Y', 'y', 'T', 't' or a digit 1-9
// ("YES", "true", "1", "007"); "NO", "0", "false" and "" are false. Everything else false.
bool boolValue(const Value& value);
// Text reading: texts as they are; integers in decimal; other numbers in their shortest
// form ("1.5", "2" for 2.0); booleans "1"/"0"; null gives ""; arrays and objects their
// compact JSON.
std::string stringValue(const Value& value);

// The same readings of a bare text.
int64_t intValue(std::string_view text);
double doubleValue(std::string_view text);
bool boolValue(std::string_view text);

// The member of an object, or a null value when `value` is no object or has no such key.
const Value& member(const Value& value, std::string_view key);

}  // namespace platform
