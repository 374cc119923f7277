// The picture downloads against hosts that never answer: a few run at once, per site and in all,
// the rest wait their turn, and the other clients' requests are served meanwhile.
#include <atomic>
#include <thread>

#include "platform/net/http_client.h"
#include "tests/platform/remote_images/remote_images_fixture.h"
#include "tests/support/net/silent_peer.h"

namespace remotetest {
namespace {

using platform::ui::ImagePtr;
using platform::ui::RemoteImageSource;

TEST_F(RemoteImages, IconsOfHostsThatNeverAnswerHoldAFewConnectionsAndStarveNoOtherRequest) {
  testsupport::SilentPeer peers[4];
  for (auto& peer : peers) ASSERT_TRUE(peer.listening());
  auto connections = [&] {
    int all = 0;
    for (auto& peer : peers) all += peer.connections();
    return all;
  };
  const int descriptorsBefore = testsupport::openDescriptors();
  // Sampled all along: the most connections and descriptors ever held at once.
  std::atomic<int> mostConnections{0}, mostDescriptors{descriptorsBefore};
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      mostConnections = std::max(mostConnections.load(), connections());
      mostDescriptors = std::max(mostDescriptors.load(), testsupport::openDescriptors());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  platform::ui::RemoteImageLimits limits;
  auto loader = newLoader(limits);
  constexpr int kIcons = 2000;
  int answered = 0;
  for (int i = 0; i < kIcons; ++i) {
    loader->load(peers[i % 4].url("icon/" + std::to_string(i) + ".png"), {},
                 [&](ImagePtr, RemoteImageSource, const std::string&) { ++answered; });
  }
  // Every download has found its place or its turn once the disk said it has none of them.
  ASSERT_TRUE(runUntil([&] { return loader->downloadsRunning() + loader->downloadsWaiting() == kIcons; }));
  EXPECT_EQ(loader->downloadsRunning(), limits.downloads);
  // The hosts see as many connections as downloads may run, and no more.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (connections() < static_cast<int>(limits.downloads) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(connections(), static_cast<int>(limits.downloads));

  // Another client's request (the API's) is answered while the pictures hang.
  platform::net::HttpClient api;
  platform::net::HttpRequest request;
  request.url = sim_->baseURL() + "api/v1/get_room_show_details";
  std::optional<platform::net::HttpResponse> response;
  api.send(request, [&](const platform::net::HttpResponse& r) { response = r; });
  ASSERT_TRUE(runUntil([&] { return response.has_value(); }, 30));
  EXPECT_TRUE(response->statusOk()) << response->error;

  sampling = false;
  sampler.join();
  EXPECT_EQ(answered, 0);
  EXPECT_LE(mostConnections.load(), static_cast<int>(limits.downloads));
  EXPECT_LE(mostDescriptors.load() - descriptorsBefore, 64);
  RecordProperty("most_connections", mostConnections.load());
  RecordProperty("most_descriptors_added", mostDescriptors.load() - descriptorsBefore);
  EXPECT_EQ(loader->downloadsWaiting(), static_cast<size_t>(kIcons) - limits.downloads);
}

// One site takes at most its share of the places; the waiting of other sites go ahead of it.
TEST_F(RemoteImages, OneSiteTakesItsShareAndOtherSitesGoAhead) {
  testsupport::SilentPeer silent;
  ASSERT_TRUE(silent.listening());
  platform::ui::RemoteImageLimits limits;
  limits.downloads = 6;
  limits.downloadsPerSite = 2;
  auto loader = newLoader(limits);
  for (int i = 0; i < 20; ++i) loader->load(silent.url("icon/" + std::to_string(i) + ".png"), {}, {});
  const std::string live = sim_->pictureURL("pic/level/20.png");
  ImagePtr shown;
  loader->load(live, {}, [&](ImagePtr image, RemoteImageSource, const std::string&) { shown = image; });
  ASSERT_TRUE(runUntil([&] { return bool(shown); }, 30));
  EXPECT_EQ(silent.connections(), 2);
}

}  // namespace
}  // namespace remotetest
