#pragma once
// Reading JSON that comes from outside the process (API answers, settings and store files,
// simulator scripts). Nesting is bounded: a document deeper than the bound is a parse error,
// so nothing later that walks a document level by level (copying, merging, writing it out)
// can run out of stack on hostile input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/settings.h"

namespace platform {

// The bound when no setting says otherwise, and the bound for the settings files themselves.
inline constexpr int kDefaultJsonMaxDepth = 64;

// "input.json_max_depth" of the settings (kDefaultJsonMaxDepth when missing or out of range).
int jsonMaxDepth();

// Parses a whole JSON text whose containers nest at most `maxDepth` levels ("[]" is one level,
// "[[]]" two). Nothing, with the reason in *error, for malformed or too deep text.
std::optional<Json> parseJson(std::string_view text, int maxDepth, std::string* error = nullptr);
// The same with jsonMaxDepth().
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);

// The nesting depth of a value (0 for a scalar), measured without recursion; stops counting
// once it passes `limit`.
int jsonDepth(const Json& value, int limit);

}  // namespace platform
