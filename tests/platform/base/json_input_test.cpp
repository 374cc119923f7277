// Outside JSON goes through one parse with a nesting bound; nothing deep reaches the code that
// walks documents level by level.

#include "platform/base/json_input.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// `depth` nested arrays, or objects ({"a":{"a":{}}} is three levels).
std::string nested(int depth, bool objects = false) {
  std::string text;
  if (!objects) return std::string(depth, '[') + std::string(depth, ']');
  for (int i = 1; i < depth; ++i) text += "{\"a\":";
  text += "{}";
  return text + std::string(depth - 1, '}');
}

std::string wide(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += i ? ",{}" : "{}";
  return text + "]";
}

TEST(JsonInputTest, HostileDocumentsAreParseErrorsNeverCrashes) {
  struct Case {
    std::string name;
    std::string text;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"63 levels", nested(63), true, ""},
      {"64 levels", nested(64), true, ""},
      {"64 levels of objects", nested(64, true), true, ""},
      {"65 levels", nested(65), false, "deeper than 64"},
      {"65 levels of objects", nested(65, true), false, "deeper than 64"},
      {"50,000 levels", nested(50000), false, "deeper than 64"},
      {"50,000 levels of objects", nested(50000, true), false, "deeper than 64"},
      {"deep inside a shallow object", "{\"ok\":1,\"deep\":" + nested(100000) + "}", false, "deeper than 64"},
      {"huge number", R"({"n":1e300,"m":-1e300,"u":18446744073709551615,"big":123456789012345678901234567890})",
       true, ""},
      {"truncated", R"({"half": )", false, "not valid JSON"},
      {"empty", "", false, "not valid JSON"},
      {"trailing garbage", "{} x", false, "not valid JSON"},
      {"a bare scalar", "42", true, ""},
      {"brackets and escaped quotes inside texts", "[" + nested(63) + R"(,"[[[{{\"[[","\\"])", true, ""},
      // Linear work: the parser's callback mode took the square of the count (hours here).
      {"100,000 objects side by side", wide(100000), true, ""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto parsed = parseJson(c.text, 64, &error);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    } else if (parsed) {
      EXPECT_LE(jsonDepth(*parsed, 1000), 64) << c.name;
    }
  }
}

TEST(JsonInputTest, BoundComesFromTheSettingsAndOutOfRangeBoundsKeepTheDefault) {
  EXPECT_EQ(jsonMaxDepth(), 64);
  Settings::patchForTests({{"input", {{"json_max_depth", 3}}}});
  EXPECT_TRUE(parseJson(nested(3)).has_value());
  EXPECT_FALSE(parseJson(nested(4)).has_value());
  Settings::patchForTests({{"input", {{"json_max_depth", 1e300}}}});
  EXPECT_EQ(jsonMaxDepth(), 64);
  Settings::resetForTests();
}

TEST(JsonInputTest, DepthOfABuiltValueIsMeasuredWithoutRecursion) {
  Json root = Json::array();
  Json* leaf = &root;
  for (int i = 1; i < 200000; ++i) leaf = &leaf->emplace_back(Json::array());
  EXPECT_EQ(jsonDepth(root, 1000000), 200000);
  EXPECT_EQ(jsonDepth(root, 64), 65);  // stops counting past the limit
  EXPECT_EQ(jsonDepth(Json(5), 64), 0);
  EXPECT_EQ(jsonDepth(Json::parse(R"({"a":[1,{"b":[]}],"c":{}})"), 64), 4);
}

}  // namespace
}  // namespace platform
