// Pictures whose address carries a secret (captchas with the session token): always from the
// network, never kept, never refused after a failure, masked in logs; and downloads that keep
// the server's cookies.
#include <filesystem>
#include <mutex>

#include "platform/base/log.h"
#include "platform/net/cookie_jar.h"
#include "tests/platform/remote_images/remote_images_fixture.h"

namespace remotetest {
namespace {

using platform::ui::ImagePtr;
using platform::ui::RemoteImageOptions;

struct Outcome {
  bool done = false;
  ImagePtr image;
};

TEST_F(RemoteImages, UncachedPicturesComeFromTheNetworkEveryTimeAndStayOutOfTheCache) {
  auto loader = newLoader();
  const std::string path = "pic/level/7.png";
  const std::string url = sim_->pictureURL(path) + "?token=secret-token-123";
  RemoteImageOptions uncached;
  uncached.uncached = true;
  for (int i = 1; i <= 2; ++i) {
    Outcome got;
    loader->load(url, uncached, [&](ImagePtr image, auto, const std::string&) { got = {true, image}; });
    ASSERT_TRUE(runUntil([&] { return got.done; }));
    EXPECT_TRUE(got.image);
    EXPECT_EQ(sim_->pictureDownloads(path), i);
  }
  EXPECT_EQ(loader->memoryImage(url), nullptr);
  EXPECT_FALSE(std::filesystem::exists(loader->diskPath(url)));

  // A failure is not remembered against the address, and the log does not show the token.
  std::vector<std::string> lines;
  std::mutex linesMutex;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view line) {
    std::lock_guard lock(linesMutex);
    lines.emplace_back(line);
  });
  sim_->setPictureFault(path, {zvsim::PictureFault::Kind::NotFound, 0, 1});
  Outcome failed;
  loader->load(url, uncached, [&](ImagePtr image, auto, const std::string&) { failed = {true, image}; });
  ASSERT_TRUE(runUntil([&] { return failed.done; }));
  platform::setLogSink(previous);
  EXPECT_FALSE(failed.image);
  EXPECT_FALSE(loader->isFailed(url));
  for (const auto& line : lines) EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
  Outcome again;
  loader->load(url, uncached, [&](ImagePtr image, auto, const std::string&) { again = {true, image}; });
  ASSERT_TRUE(runUntil([&] { return again.done; }));
  EXPECT_TRUE(again.image);
}

TEST_F(RemoteImages, CookiesOfAPictureAreKeptOnlyWhenAskedFor) {
  auto& jar = *platform::net::CookieJar::shared();
  jar.clear();
  sim_->addUser("anchor", "0123456789abcdef0123456789abcdef", false);
  const std::string captcha = sim_->baseURL() + "api/v1/captcha?aid=qzcvdcd4&client_sys=ios&time=1&token=" +
                              sim_->signIn("anchor");
  auto loader = newLoader();
  Outcome plain;
  loader->load(captcha, {.uncached = true}, [&](ImagePtr image, auto, const std::string&) { plain = {true, image}; });
  ASSERT_TRUE(runUntil([&] { return plain.done; }));
  EXPECT_TRUE(plain.image);
  EXPECT_TRUE(jar.cookies().empty());

  Outcome withCookies;
  loader->load(captcha, {.handleCookies = true, .uncached = true},
               [&](ImagePtr image, auto, const std::string&) { withCookies = {true, image}; });
  ASSERT_TRUE(runUntil([&] { return withCookies.done; }));
  EXPECT_TRUE(withCookies.image);
  const std::string session = jar.value("127.0.0.1", "ZVSIMSESSID");
  EXPECT_EQ(session.size(), 32u);
  // The next picture goes with the cookie: the session stays, no new cookie is set.
  Outcome next;
  loader->load(captcha, {.handleCookies = true, .uncached = true},
               [&](ImagePtr image, auto, const std::string&) { next = {true, image}; });
  ASSERT_TRUE(runUntil([&] { return next.done; }));
  EXPECT_NE(sim_->requestsFor("captcha").back().cookie.find(session), std::string::npos);
  EXPECT_EQ(jar.cookies().size(), 1u);
  jar.clear();
}

}  // namespace
}  // namespace remotetest
