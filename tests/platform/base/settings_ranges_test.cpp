// The table of bounds of number settings: every number of the defaults has its line and sits
// inside it, and hostile values of every key are refused, logged once with the key, and the
// caller's default is used.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace {

using platform::Json;
using platform::Settings;

class SettingsRangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::resetForTests();
    previous_ = platform::setLogSink([this](platform::LogLevel, std::string_view l) { lines_.emplace_back(l); });
  }
  void TearDown() override {
    platform::setLogSink(previous_);
    Settings::resetForTests();
  }
  // Lines that name the key.
  size_t logged(std::string_view key) const {
    const std::string quoted = "\"" + std::string(key) + "\"";
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const std::string& l) { return l.find(quoted) != std::string::npos; });
  }
  static Json patchFor(std::string_view key, const Json& value) {
    Json patch = value;
    std::string path(key);
    for (size_t dot = path.rfind('.');; dot = path.rfind('.')) {
      patch = Json{{path.substr(dot == std::string::npos ? 0 : dot + 1), patch}};
      if (dot == std::string::npos) break;
      path.resize(dot);
    }
    return patch;
  }

  std::vector<std::string> lines_;
  platform::LogSink previous_;
};

void numbersOf(const Json& node, const std::string& path, std::vector<std::pair<std::string, double>>* out) {
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it)
      numbersOf(it.value(), path.empty() ? it.key() : path + "." + it.key(), out);
  } else if (node.is_number()) {
    out->emplace_back(path, node.get<double>());
  }
}

TEST_F(SettingsRangesTest, EveryNumberOfTheDefaultsHasItsRangeAndSitsInsideIt) {
  std::vector<std::pair<std::string, double>> numbers;
  numbersOf(*Settings::document(), "", &numbers);
  ASSERT_GT(numbers.size(), 40u);
  for (const auto& [key, value] : numbers) {
    const platform::SettingRange* range = Settings::rangeOf(key);
    ASSERT_NE(range, nullptr) << key << " has no range";
    EXPECT_LE(range->min, value) << key;
    EXPECT_GE(range->max, value) << key;
    EXPECT_DOUBLE_EQ(Settings::number(key, -7.5), value) << key;
  }
  EXPECT_TRUE(lines_.empty()) << lines_.front();
  for (const auto& range : Settings::ranges()) EXPECT_LT(range.min, range.max) << range.key;
}

TEST_F(SettingsRangesTest, HostileValuesOfEveryKeyAreLoggedOnceAndTheDefaultIsUsed) {
  const Json hostile[] = {0,
                          -1,
                          1e300,
                          -1e300,
                          "NaN",
                          "60",
                          Json::array({5}),
                          Json::parse("18446744073709551615"),
                          Json::parse("99999999999999999999999999"),
                          std::numeric_limits<int64_t>::max(),
                          std::numeric_limits<int64_t>::min(),
                          0.0001};
  constexpr double kDefault = -12345.0;
  for (const auto& range : Settings::ranges()) {
    for (const Json& value : hostile) {
      Settings::patchForTests(patchFor(range.key, value));
      lines_.clear();
      const bool number = value.is_number();
      const double v = number ? value.get<double>() : 0;
      const bool inside = number && v >= range.min && v <= range.max;
      const double gotNumber = Settings::number(range.key, kDefault);
      const int64_t gotInteger = Settings::integer(range.key, static_cast<int64_t>(kDefault));
      if (inside) {
        EXPECT_DOUBLE_EQ(gotNumber, v) << range.key << " " << value.dump();
      } else {
        EXPECT_DOUBLE_EQ(gotNumber, kDefault) << range.key << " " << value.dump();
        EXPECT_EQ(gotInteger, static_cast<int64_t>(kDefault)) << range.key << " " << value.dump();
        EXPECT_EQ(logged(range.key), 1u) << range.key << " " << value.dump();
      }
      // Whatever comes back stays inside the table when it is not the caller's default.
      if (gotInteger != static_cast<int64_t>(kDefault)) {
        EXPECT_GE(static_cast<double>(gotInteger), range.min) << range.key << " " << value.dump();
        EXPECT_LE(static_cast<double>(gotInteger), range.max) << range.key << " " << value.dump();
      }
    }
  }
}

TEST_F(SettingsRangesTest, TheTableNarrowsACallersBoundsAndNeverWidensThem) {
  Settings::patchForTests(Json::parse(R"({"api": {"timeout_seconds": 700}, "recorder": {"io_timeout_ms": 50}})"));
  EXPECT_DOUBLE_EQ(Settings::number("api.timeout_seconds", 15.0, 0, 1e9), 15.0);
  EXPECT_EQ(Settings::integer("recorder.io_timeout_ms", 10000, 0, 1000000), 10000);
  Settings::patchForTests(Json::parse(R"({"api": {"timeout_seconds": 30}})"));
  EXPECT_DOUBLE_EQ(Settings::number("api.timeout_seconds", 15.0, 1, 20), 15.0);
  EXPECT_DOUBLE_EQ(Settings::number("api.timeout_seconds", 15.0), 30.0);
  // A key outside the table keeps only the caller's bounds.
  Settings::patchForTests(Json::parse(R"({"t": {"n": -5}})"));
  EXPECT_EQ(Settings::integer("t.n", 1), -5);
  EXPECT_EQ(Settings::integer("t.n", 1, 0, 10), 1);
}

}  // namespace

// A worker the process does not join reads ranged settings while the process ends: the table of
// bounds is still there for it (the sanitizer build reports a read of a destroyed table). An exit
// handler registered before the table is made runs after the static objects made later have gone,
// and waits there for one more read of the worker.
std::atomic<int> gReadsAtExit{-1};
void waitForAReadAtExit() {
  gReadsAtExit = 0;
  for (int i = 0; i < 10000 && gReadsAtExit.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(SettingsRangesDeathTest, AWorkerReadsBoundsWhileTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(waitForAReadAtExit);
        std::atomic<bool> reading{false};
        std::thread([&] {
          for (;;) {
            Settings::integer("app.quit_timeout_seconds", 5, 1, 600);
            reading = true;
            if (gReadsAtExit.load() >= 0) ++gReadsAtExit;
          }
        }).detach();
        while (!reading) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
