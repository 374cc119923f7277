#include "platform/base/log.h"
#include "platform/base/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using platform::Json;
using platform::Settings;

class SettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { Settings::resetForTests(); }

  std::string writeTemp(const std::string& text) {
    char name[] = "/tmp/zvsettingsXXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name) << text;
    paths_.push_back(name);
    return name;
  }
  ~SettingsTest() override {
    for (auto& p : paths_) std::remove(p.c_str());
  }
  std::vector<std::string> paths_;
};

TEST_F(SettingsTest, DefaultsCarryTheFixedApplicationId) {
  ASSERT_TRUE(Settings::loadFile(""));
  EXPECT_EQ(Settings::string("api.aid"), "qzcvdcd4");
  EXPECT_EQ(Settings::strings("api.test_base_urls").size(), 3u);
  EXPECT_EQ(Settings::string("protocol.group_password").size(), 16u);
}

TEST_F(SettingsTest, OverrideFileMergesOverDefaults) {
  std::string path = writeTemp(R"({"api": {"base_url": "http://example.test/"}})");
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
  EXPECT_FALSE(Settings::loadFile("/nonexistent/settings.json", &error));
  EXPECT_EQ(Settings::string("api.aid"), "qzcvdcd4");
}

TEST_F(SettingsTest, TypedReadsFallBackOnMissingOrMistypedKeys) {
  Settings::patchForTests(Json::parse(R"({"t": {"n": 5, "f": 2.5, "b": true, "s": "x"}})"));
  EXPECT_EQ(Settings::integer("t.n"), 5);
  EXPECT_EQ(Settings::integer("t.f"), 2);
  EXPECT_DOUBLE_EQ(Settings::number("t.f"), 2.5);
  EXPECT_TRUE(Settings::boolean("t.b"));
  EXPECT_EQ(Settings::string("t.n", "fb"), "fb");
  EXPECT_EQ(Settings::integer("t.missing", 7), 7);
  EXPECT_EQ(Settings::integer("t.s.deeper", 9), 9);
}

TEST(LogTest, SinkReceivesFormattedLinesAndSecretsAreMasked) {
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  platform::logf("[tag] %s=%d", "n", 3);
  platform::setLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[tag] n=3");
  EXPECT_EQ(platform::maskSecret("abcdefgh12"), "ab***12");
  EXPECT_EQ(platform::maskSecret("abc"), "***");
  EXPECT_EQ(platform::maskSecret(""), "");
}

}  // namespace
