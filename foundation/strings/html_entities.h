#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zv {

// The character of a named HTML character reference ("amp" -> '&'); nothing for other names.
std::optional<uint32_t> htmlEntityCodePoint(std::string_view name);

// The longest character reference decoded, "&" and ";" included ("&thetasym;", "&#x0FFFE;").
inline constexpr size_t kLongestHtmlReference = 10;

// The character of the reference that starts with the '&' at `pos`, with its length in bytes;
// nothing when no valid reference starts there. The ';' is looked for only within the longest
// reference, so a text of many '&' costs a few bytes each.
std::optional<uint32_t> htmlReferenceAt(std::string_view text, size_t pos, size_t* length);

}  // namespace zv
