#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zv {

// The character of a named HTML character reference ("amp" -> '&'); nothing for other names.
std::optional<uint32_t> htmlEntityCodePoint(std::string_view name);

}  // namespace zv
