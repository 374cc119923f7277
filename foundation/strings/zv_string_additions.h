#pragma once
// Digests, input checks and number texts of the application's strings. Stateless: any thread.

#include <optional>
#include <string>
#include <string_view>

namespace zv {

// 32 lower-case hexadecimal characters: MD5 of the text's UTF-8 bytes up to the first NUL.
std::string md5String(std::string_view text);
// One decimal integer (optional sign, digits) with nothing but white space around it.
bool isPureInt(std::string_view text);
// name@qq.com, name@QQ.com, name@qq.vip.com or name@QQ.vip.com, the name of letters, digits
// and ". _ % + -".
bool isQQMailAddress(std::string_view text);
// False only for a non-empty text of ASCII letters, ASCII digits and CJK ideographs
// (U+4E00 to U+9FA5).
bool isContainSpecialCharacter(std::string_view text);
// True for no text and for a text of white space and line breaks only.
bool isEmpty(const char* text);
bool isEmpty(std::string_view text);
bool isEmpty(const std::string& text);
bool isEmpty(const std::optional<std::string>& text);
// True when `part` (not empty) occurs in `text`.
bool stringContantString(std::string_view text, std::string_view part);
// The value with n decimals, rounded as printf rounds, trailing zeros (and a bare point)
// removed: 1.50 -> "1.5", 2.0 -> "2", 100 -> "100", 1.05 -> "1.05".
std::string stringForDouble(double value, int maxDigits);
// The value with at most n decimals, cut toward zero, without trailing zeros: 3.149 -> "3.14".
std::string stringNotRoundingForDouble(double value, int maxDigits);

}  // namespace zv
