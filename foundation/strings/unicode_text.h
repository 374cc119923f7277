#pragma once
// Small UTF-8 helpers for the string checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::text {

// Decodes the code point at `pos` and advances it; nothing (pos unchanged) on invalid UTF-8.
std::optional<uint32_t> nextCodePoint(std::string_view text, size_t& pos);
// White space and line breaks as a text scanner skips them (Unicode Z*, U+0009-U+000D, U+0085).
bool isWhiteSpaceOrNewline(uint32_t codePoint);
// Leading and trailing white space and line breaks removed.
std::string_view trimWhiteSpace(std::string_view text);
void appendUtf8(std::string& out, uint32_t codePoint);

}  // namespace zv::text
