#pragma once
// Field values of a script that JSON cannot hold as they are, for a hostile audience: a value
// repeated, {"$repeat": value, "$times": N}, and raw bytes, {"$hex": "ffe4b8"} (invalid UTF-8
// included). Generated texts are bounded to kMaxGeneratedBytes.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/base/settings.h"

namespace sim {

constexpr size_t kMaxGeneratedBytes = 16u << 20;

// The text of a generated value; nothing when the value is no such object.
std::optional<std::string> generatedFieldText(const platform::Json& value);

}  // namespace sim
