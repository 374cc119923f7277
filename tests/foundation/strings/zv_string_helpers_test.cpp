/*
 * Checks the zv string helpers that read the time, format dates, decode HTML character references
 * and resolve host names. The fixture pins the zone to UTC+8 through TZ and installs a manual
 * process clock in SetUp, then restores both in TearDown. Each time test therefore sets the wall
 * time itself, and every expected text is a Shanghai local time. The host test also calls the
 * resolver from a second thread.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "foundation/strings/zv_string_helpers.h"
#include "platform/dispatch/clock.h"

namespace zv {
namespace {

using platform::Value;
using platform::dispatch::ManualClock;

// Shanghai time (UTC+8, no daylight saving) and a manual clock for each test.
class ZVStringHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    // The POSIX string "CST-8" means eight hours east of UTC. tzset makes the C library reread TZ
    // before any local-time conversion.
    setenv("TZ", "CST-8", 1);
    tzset();
    clock_ = std::make_shared<ManualClock>();
    platform::dispatch::setClock(clock_);
  }
  void TearDown() override {
    // Clearing the process clock keeps later tests from seeing this fixture's manual clock.
    platform::dispatch::setClock(nullptr);
    // Restores the earlier TZ, or removes it if there was none, so the zone change does not
    // outlive the test.
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }
  std::shared_ptr<ManualClock> clock_;
  std::optional<std::string> savedTz_;
};

TEST_F(ZVStringHelpersTest, TimeStampsFromTheProcessClock) {
  // 2026-01-01 12:00:00 UTC is 1767268800.
  struct Case { double wall; const char* seconds; const char* minute; };
  // The seconds stamp rounds to the nearest second: 1767268859.9 gives 1767268860 while
  // 1767268859.4 gives 1767268859. The minute stamp truncates, so it stays at 1767268800 until the
  // wall time reaches 1767268860.
  const Case cases[] = {{1767268800.0, "1767268800", "1767268800"},
                        {1767268859.9, "1767268860", "1767268800"},
                        {1767268859.4, "1767268859", "1767268800"},
                        {1767268860.0, "1767268860", "1767268860"}};
  for (const auto& c : cases) {
    clock_->setWallTime(c.wall);
    EXPECT_EQ(currentTimestamp(), c.seconds) << c.wall;
    EXPECT_EQ(currentMinuteTimestamp(), c.minute) << c.wall;
  }
}

TEST_F(ZVStringHelpersTest, DateTextsByUnicodePatterns) {
  clock_->setWallTime(1767268800.25);  // 20:00:00.25 in Shanghai, a Thursday
  struct Case { const char* format; const char* want; };
  // Patterns use Unicode date fields. "a" gives the Chinese afternoon marker, and "EEE"/"EEEE"
  // give the short and long weekday names. Quoted text is literal and a doubled quote yields one
  // quote. "SSS" shows the .25 fraction as 250, and an empty pattern gives an empty text.
  const Case cases[] = {{"yyyy-MM-dd", "2026-01-01"},     {"HH:mm", "20:00"},
                        {"yyyy-MM-dd HH:mm:ss", "2026-01-01 20:00:00"},
                        {"yy/M/d h:mm a", "26/1/1 8:00 下午"}, {"MM月dd日", "01月01日"},
                        {"EEE", "周四"},                     {"EEEE", "星期四"},
                        {"'at' HH'h'", "at 20h"},             {"''HH''", "'20'"},
                        {"ss.SSS", "00.250"},                 {"Z", "+0800"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(currentTimeWithFormat(c.format), c.want) << c.format;
}

TEST_F(ZVStringHelpersTest, EpochSecondsFromTextsAndNumbers) {
  EXPECT_EQ(getTime(Value("1767268800"), "yyyy-MM-dd HH:mm"), "2026-01-01 20:00");
  EXPECT_EQ(getTime(Value(1767268800), "yyyy-MM-dd HH:mm"), "2026-01-01 20:00");
  EXPECT_EQ(getTime(Value(1767268800.9), "HH:mm:ss"), "20:00:00");
  // Text input is read up to its first non-digit, so "1767268800abc" still gives the 2026 date. A
  // fraction in a numeric value is dropped rather than rounded.
  EXPECT_EQ(getTime(Value("1767268800abc"), "MM-dd"), "01-01");
  // No leading digits: the moment 0.
  EXPECT_EQ(getTime(Value("abc"), "yyyy-MM-dd HH:mm"), "1970-01-01 08:00");
  // An empty value also maps to the epoch, which shows as 1970 in the UTC+8 zone.
  EXPECT_EQ(getTime(Value(), "yyyy"), "1970");
}

TEST_F(ZVStringHelpersTest, HtmlReferencesDecoded) {
  struct Case { Value in; const char* want; };
  // Only known names decode. Unknown names, a space inside, empty bodies, code points 0 and 65535,
  // non-digits after &#, and over-long names all stay verbatim. In "&&amp;;" only the second &
  // starts a reference. Non-string values decode to an empty text.
  const Case cases[] = {
      {Value("Tom &amp; Jerry"), "Tom & Jerry"},
      {Value("&lt;b&gt;&quot;x&quot;&apos;"), "<b>\"x\"'"},
      {Value("&#20027;&#x64AD;&#X64ad;"), "主播播"},
      {Value("&nbsp;&copy;&hellip;&euro;"), "\u00a0©…€"},
      {Value("&unknown; &bogus;"), "&unknown; &bogus;"},
      {Value("&am p;"), "&am p;"},
      {Value("&;&#;&#x;"), "&;&#;&#x;"},
      {Value("&#0; &#65535; &#65534;"), "&#0; &#65535; \uFFFE"},
      {Value("&#12a;"), "&#12a;"},
      {Value("&verylongentityname;"), "&verylongentityname;"},
      {Value("&&amp;;"), "&&;"},
      {Value("AT&T"), "AT&T"},
      {Value("no references"), "no references"},
      {Value(), ""},
      {Value(42), ""},
      {Value::array({"&amp;"}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlDecodedString(c.in), c.want) << c.in.dump();
}

TEST_F(ZVStringHelpersTest, HostToIpv4) {
  EXPECT_EQ(ipAddressForHost("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(ipAddressForHost("localhost"), "127.0.0.1");
  // A name that does not resolve and an empty host both give no value at all, not an empty string.
  EXPECT_EQ(ipAddressForHost("no-such-host.invalid"), std::nullopt);
  EXPECT_EQ(ipAddressForHost(""), std::nullopt);
  // Any thread may ask.
  std::optional<std::string> fromThread;
  std::thread t([&] { fromThread = ipAddressForHost("127.0.0.1"); });
  t.join();
  EXPECT_EQ(fromThread, "127.0.0.1");
}

}  // namespace
}  // namespace zv
