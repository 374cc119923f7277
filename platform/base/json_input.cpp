#include "platform/base/json_input.h"

#include <utility>
#include <vector>

namespace platform {

int jsonMaxDepth() {
  return static_cast<int>(Settings::integer("input.json_max_depth", kDefaultJsonMaxDepth, 1, 1000));
}

std::optional<Json> parseJson(std::string_view text, int maxDepth, std::string* error) {
  // The parser itself keeps its nesting on the heap; the callback drops any container that
  // would open past the bound (its content is skipped without being built) and marks the
  // document as refused.
  bool tooDeep = false;
  auto bound = [&tooDeep, maxDepth](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= maxDepth) {
      tooDeep = true;
      return false;
    }
    return true;
  };
  Json parsed = Json::parse(text.begin(), text.end(), bound, false);
  if (tooDeep) {
    if (error) *error = "JSON nests deeper than " + std::to_string(maxDepth) + " levels";
    return std::nullopt;
  }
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
