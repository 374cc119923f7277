/*
 * Tests the Settings store: the built-in defaults, an override file given by `--settings` and
 * merged over them, and refusal of broken, missing or too deeply nested files while the earlier
 * settings stay. It also covers typed reads that fall back on missing, mistyped or out-of-range
 * keys and log each such key once, plus the log sink and secret masking. The fixture resets the
 * shared settings after each test and deletes every temporary file it wrote.
 */
#include "platform/base/log.h"
#include "platform/base/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using platform::Json;
using platform::Settings;

class SettingsTest : public ::testing::Test {
 protected:
  // Settings are process-wide, so each test's loads and patches are reset here to keep them out of
  // the next test.
  void TearDown() override { Settings::resetForTests(); }

  // Creates a unique file, closes its descriptor, reopens it by name to write the text, and
  // records the path for the destructor.
  std::string writeTemp(const std::string& text) {
    // Must be a writable array: mkstemp replaces the trailing six X characters in place.
    char name[] = "/tmp/zvsettingsXXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name) << text;
    paths_.push_back(name);
    return name;
  }
  // Runs even after a failed assertion, so every file writeTemp made is removed.
  ~SettingsTest() override {
    for (auto& p : paths_) std::remove(p.c_str());
  }
  std::vector<std::string> paths_;
};

TEST_F(SettingsTest, DefaultsCarryTheFixedApplicationId) {
  // Loading the empty path succeeds and leaves the built-in defaults readable.
  ASSERT_TRUE(Settings::loadFile(""));
  EXPECT_EQ(Settings::string("api.aid"), "qzcvdcd4");
  EXPECT_EQ(Settings::strings("api.test_base_urls").size(), 3u);
  EXPECT_EQ(Settings::string("protocol.group_password").size(), 16u);
}

TEST_F(SettingsTest, OverrideFileMergesOverDefaults) {
  std::string path = writeTemp(R"({"api": {"base_url": "http://example.test/"}})");
  // A command line of three arguments; load finds the path after `--settings`.
  const char* argv[] = {"zvlive", "--settings", path.c_str()};
  std::string error;
  ASSERT_TRUE(Settings::load(3, argv, &error)) << error;
  EXPECT_EQ(Settings::string("api.base_url"), "http://example.test/");
  EXPECT_EQ(Settings::string("api.aid"), "qzcvdcd4");  // untouched keys stay
}

TEST_F(SettingsTest, BrokenOverrideIsRefusedAndKeepsPreviousSettings) {
  ASSERT_TRUE(Settings::loadFile(""));
  std::string path = writeTemp("{ not json");
  std::string error;
  EXPECT_FALSE(Settings::loadFile(path, &error));
  EXPECT_NE(error.find("not a JSON object"), std::string::npos);
  // A missing file fails too, and the next check shows that neither failed load changed the
  // settings.
  EXPECT_FALSE(Settings::loadFile("/nonexistent/settings.json", &error));
  EXPECT_EQ(Settings::string("api.aid"), "qzcvdcd4");
}

TEST_F(SettingsTest, TypedReadsFallBackOnMissingOrMistypedKeys) {
  // Merges the parsed object straight into the settings, with no file.
  Settings::patchForTests(Json::parse(R"({"t": {"n": 5, "f": 2.5, "b": true, "s": "x"}})"));
  EXPECT_EQ(Settings::integer("t.n"), 5);
  // A floating value read as an integer loses its fraction: 2.5 gives 2.
  EXPECT_EQ(Settings::integer("t.f"), 2);
  EXPECT_DOUBLE_EQ(Settings::number("t.f"), 2.5);
  EXPECT_TRUE(Settings::boolean("t.b"));
  // A number is not turned into text; the fallback comes back.
  EXPECT_EQ(Settings::string("t.n", "fb"), "fb");
  EXPECT_EQ(Settings::integer("t.missing", 7), 7);
  // A path through a non-object (t.s is a string) gives the fallback instead of failing.
  EXPECT_EQ(Settings::integer("t.s.deeper", 9), 9);
}

TEST(LogTest, SinkReceivesFormattedLinesAndSecretsAreMasked) {
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  platform::logf("[tag] %s=%d", "n", 3);
  platform::setLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[tag] n=3");
  // Long secrets keep two characters at each end around "***"; "abc" becomes only "***" and the
  // empty string stays empty.
  EXPECT_EQ(platform::maskSecret("abcdefgh12"), "ab***12");
  EXPECT_EQ(platform::maskSecret("abc"), "***");
  EXPECT_EQ(platform::maskSecret(""), "");
}

}  // namespace

namespace {

TEST_F(SettingsTest, OutOfRangeNumbersAreAnErrorNamingTheKeyAndTheDefaultStays) {
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  // None of the first three fits in int64: 1e300, -1e300 and 2^64-1.
  Settings::patchForTests(Json::parse(
      R"({"t": {"huge": 1e300, "tiny": -1e300, "u64": 18446744073709551615, "ok": 7, "f": 2.5, "neg": -3}})"));
  struct Case {
    const char* key;
    int64_t min, max;
    int64_t want;
  };
  // 45 is the fallback whenever the value does not fit int64 or lies outside [min, max]: -3 under
  // [0, 100] and 7 under [1, 6] both give 45.
  const Case cases[] = {
      {"t.huge", INT64_MIN, INT64_MAX, 45}, {"t.tiny", INT64_MIN, INT64_MAX, 45},
      {"t.u64", INT64_MIN, INT64_MAX, 45},  {"t.ok", INT64_MIN, INT64_MAX, 7},
      {"t.f", INT64_MIN, INT64_MAX, 2},     {"t.neg", 0, 100, 45},
      {"t.ok", 1, 6, 45},
  };
  for (const auto& c : cases) EXPECT_EQ(Settings::integer(c.key, 45, c.min, c.max), c.want) << c.key;
  // With bounds 0.001 to 86400, 1e300 is refused and 2.5 kept.
  EXPECT_DOUBLE_EQ(Settings::number("t.huge", 45.0, 0.001, 86400.0), 45.0);
  EXPECT_DOUBLE_EQ(Settings::number("t.f", 45.0, 0.001, 86400.0), 2.5);
  EXPECT_DOUBLE_EQ(Settings::number("t.huge", 45.0), 1e300);  // no bound asked: any finite number
  EXPECT_EQ(Settings::integer("t.huge", 45), 45);              // logged once per key
  platform::setLogSink(previous);
  // Each key shows in exactly one line, although t.huge is read four times and t.ok twice.
  const char* logged[] = {"\"t.huge\" is out of range", "\"t.tiny\"", "\"t.u64\"", "\"t.neg\"", "\"t.ok\""};
  for (const char* text : logged) {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(text) != std::string::npos; }),
              1)
        << text;
  }
  // The first line names the fallback used.
  EXPECT_NE(lines.front().find("using 45"), std::string::npos) << lines.front();
}

TEST_F(SettingsTest, DeepOverrideFilesAreRefusedAndTheSettingsStay) {
  // Builds an object exactly `depth` levels deep: the outer object, depth-2 levels of "a", then
  // the innermost {}. For 64 that is 1 + 62 + 1. The `api.aid` key shows whether the file was
  // applied.
  auto nestedObjects = [](int depth) {
    std::string text = "{\"api\":{\"aid\":\"deep\"},\"x\":";
    for (int i = 2; i < depth; ++i) text += "{\"a\":";
    text += "{}";
    return text + std::string(depth - 2, '}') + "}";
  };
  std::string error;
  ASSERT_TRUE(Settings::loadFile(writeTemp(nestedObjects(64)), &error)) << error;
  EXPECT_EQ(Settings::string("api.aid"), "deep");
  // Back to the defaults, so the checks below see that the refused files changed nothing.
  Settings::resetForTests();
  // 65 is one level past the accepted 64; 50000 checks that a far deeper file is refused the same
  // way.
  for (int depth : {65, 50000}) {
    EXPECT_FALSE(Settings::loadFile(writeTemp(nestedObjects(depth)), &error)) << depth;
    EXPECT_NE(error.find("deeper than 64"), std::string::npos) << error;
    EXPECT_EQ(Settings::string("api.aid"), "qzcvdcd4");
  }
}

}  // namespace
