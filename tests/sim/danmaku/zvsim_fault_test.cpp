// The simulator process with danmaku faults named on its command line, met by the protocol
// client as the application meets them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/base/settings.h"
#include "tests/app/zvlive_process.h"
#include "tests/sim/danmaku_client.h"

namespace {

using namespace std::chrono_literals;

TEST(ZvsimDanmakuFaults, EachNamedFaultReachesTheClient) {
  struct Case {
    const char* fault;
    int code;
    const char* expected;  // what the client must see after its logins
  } cases[] = {
      {"close", 100, "type@=error/code@=443/"},
      {"length_huge:group", 101, "type@=error/code@=443/"},
      {"split_long_pauses:main", 100, "type@=chatmsg/txt@=fault/"},
      // Five lines, then a record over the client's frame bound ends the link.
      {"lines_then_bad_frame", 100, "type@=error/code@=443/"},
      // Unanswered, the login trips the watchdog ("444/") or the link's idle bound ("443/"),
      // whichever the client's threads meet first.
      {"silent", 100, "type@=error/code@=44"},
      // Nothing at all comes any more on the open socket: its unanswered keep-alives end the link.
      {"silent_open:main", 100, "type@=error/code@=443/"},
      // Right after each login on the link: lines, then the fault.
      {"length_seven:main:5", 100, "type@=error/code@=443/"},
      {"close:group:6", 101, "type@=error/code@=443/"},
  };
  const std::string exe = std::string(ZV_BINARY_DIR) + "/sim/zvsim/zvsim";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Long enough that the keep-alive answers held up behind a frame split over 1.4 s still come
    // within the two intervals an answer may take.
    platform::Settings::patchForTests(
        {{"danmaku", {{"keepalive_interval_seconds", 1.0}, {"connect_timeout_ms", 5000}}}});
    zvtest::ChildProcess zvsim;
    ASSERT_TRUE(zvsim.start({exe, "--http-port", "0", "--danmaku-port", "0", "--group-port", "0", "--danmaku-fault",
                             c.fault}));
    auto line = zvsim.waitForLine("danmaku main ", 20s);
    ASSERT_TRUE(line) << zvsim.output();
    const int port = std::stoi(line->substr(std::string("danmaku main ").size()));

    simtest::DanmakuClient received;
    ASSERT_TRUE(received.connect("anchor", port));
    if (std::string(c.fault) != "silent") {
      EXPECT_NE(received.waitFor(100, "type@=loginres/"), "");
      EXPECT_NE(received.waitFor(101, "type@=loginres/"), "");
    }
    EXPECT_NE(received.waitFor(c.code, c.expected), "") << zvsim.output();
    EXPECT_EQ(received.disconnect(), 0);
    platform::Settings::resetForTests();

    zvsim.signal(SIGTERM);
    auto status = zvsim.waitForExit(20s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << zvsim.output();
    const std::string said = std::string("danmaku fault ") + std::string(c.fault).substr(0, std::string(c.fault).find(':'));
    EXPECT_NE(zvsim.output().find(said), std::string::npos) << "zvsim says what it did";
    // A fault played at each login is set before the ports are printed: a client that logs in
    // as soon as it reads them still meets it.
    if (std::count(c.fault, c.fault + std::strlen(c.fault), ':') == 2) {
      EXPECT_LT(zvsim.output().find(said), zvsim.output().find("danmaku main ")) << zvsim.output();
    }
  }
}

}  // namespace
