#include "platform/base/json_input.h"

#include <utility>
#include <vector>

namespace platform {

int jsonMaxDepth() {
  return static_cast<int>(Settings::integer("input.json_max_depth", kDefaultJsonMaxDepth, 1, 1000));
}

namespace {

// Whether containers nest deeper than `maxDepth` anywhere in the text, in one pass. The
// parser's own callback would bound it too, but its callback mode rescans a container's
// members at the end of every member container, so an array of n objects cost n squared.
bool nestsDeeper(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, int maxDepth, std::string* error) {
  if (nestsDeeper(text, maxDepth)) {
    if (error) *error = "JSON nests deeper than " + std::to_string(maxDepth) + " levels";
    return std::nullopt;
  }
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) {
    if (error) *error = "not valid JSON";
    return std::nullopt;
  }
  return parsed;
}

std::optional<Json> parseJson(std::string_view text, std::string* error) {
  return parseJson(text, jsonMaxDepth(), error);
}

int jsonDepth(const Json& value, int limit) {
  std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
  int deepest = 0;
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth + 1 > deepest) deepest = depth + 1;
    if (deepest > limit) return deepest;
    for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace platform
