// Downloads waiting for a place on a site that never answers: what each event costs, where a
// prefetch that someone then shows waits, and what goes when too many wait.
#include <string>
#include <vector>

#include "tests/platform/remote_images/remote_images_fixture.h"
#include "tests/support/net/silent_peer.h"

namespace remotetest {
namespace {

using platform::ui::ImagePtr;
using platform::ui::RemoteImageSource;

// Thousands of pictures shown from one silent site: each disk answer puts one more in line and
// finds the next to start without walking those waiting, so the main thread's work grows with the
// count, not with its square.
TEST_F(RemoteImages, ThousandsWaitingOnASilentSiteCostTheSameEach) {
  testsupport::SilentPeer silent;
  ASSERT_TRUE(silent.listening());
  platform::ui::RemoteImageLimits limits;
  auto loader = newLoader(limits);
  constexpr size_t kLoads = 8000;
  std::vector<uint64_t> handles;
  for (size_t i = 0; i < kLoads; ++i)
    handles.push_back(loader->load(silent.url("avatar/" + std::to_string(i) + ".png"), {},
                                   [](ImagePtr, RemoteImageSource, const std::string&) {}));
  ASSERT_TRUE(runUntil([&] { return loader->downloadsRunning() + loader->downloadsWaiting() == kLoads; }, 60));
  EXPECT_EQ(loader->downloadsRunning(), limits.downloadsPerSite);
  EXPECT_EQ(loader->downloadsDropped(), 0u);
  // One waiting download looked at for each started: none walked past.
  EXPECT_LE(loader->waitingLookedAt(), loader->downloadsStarted());
  // Cancelling every one finds it by its handle; the downloads go on as prefetches.
  for (uint64_t handle : handles) loader->cancel(handle);
  EXPECT_EQ(loader->downloadsWaitingToBeShown(), 0u);
  EXPECT_EQ(loader->downloadsWaiting(), kLoads - limits.downloadsPerSite);
}

// A picture shown whose address waits as a prefetch goes with the pictures shown (and back when
// its caller cancels); past the bound the oldest prefetches go first, then the oldest pictures
// shown, whose callers hear why.
TEST_F(RemoteImages, AShownPrefetchMovesUpAndTheOldestPrefetchesGoFirstPastTheBound) {
  testsupport::SilentPeer silent;
  ASSERT_TRUE(silent.listening());
  platform::ui::RemoteImageLimits limits;
  limits.downloads = 2;
  limits.downloadsPerSite = 2;
  limits.waitingDownloads = 10;
  auto loader = newLoader(limits);
  auto url = [&](const std::string& name) { return silent.url("pic/" + name + ".png"); };

  for (int i = 0; i < 12; ++i) loader->prefetch(url("p" + std::to_string(i)));
  ASSERT_TRUE(runUntil([&] { return loader->downloadsRunning() + loader->downloadsWaiting() == 12; }));
  EXPECT_EQ(loader->downloadsWaitingToBeShown(), 0u);
  int shownAnswers = 0;
  const uint64_t shown = loader->load(url("p11"), {}, [&](ImagePtr, RemoteImageSource, const std::string&) { ++shownAnswers; });
  EXPECT_EQ(loader->downloadsWaitingToBeShown(), 1u);
  loader->cancel(shown);
  EXPECT_EQ(loader->downloadsWaitingToBeShown(), 0u);
  loader->load(url("p11"), {}, [&](ImagePtr, RemoteImageSource, const std::string&) { ++shownAnswers; });
  EXPECT_EQ(loader->downloadsWaitingToBeShown(), 1u);

  // Nine prefetches and one shown wait; eleven more pictures shown push out the nine prefetches,
  // oldest first, then the two oldest shown.
  std::vector<std::string> errors(11);
  for (int i = 0; i < 11; ++i) {
    loader->load(url("s" + std::to_string(i)), {},
                 [&errors, i](ImagePtr image, RemoteImageSource, const std::string& error) {
                   errors[i] = image ? "shown" : error;
                 });
  }
  ASSERT_TRUE(runUntil([&] { return loader->downloadsDropped() == 11; }));
  EXPECT_EQ(loader->downloadsWaiting(), 10u);
  EXPECT_EQ(loader->downloadsWaitingToBeShown(), 10u);
  for (int i = 2; i <= 10; ++i) EXPECT_FALSE(loader->isInFlight(url("p" + std::to_string(i)))) << i;
  EXPECT_FALSE(loader->isInFlight(url("p11")));
  EXPECT_EQ(shownAnswers, 1);
  EXPECT_EQ(errors[0], "too many pictures waiting");
  for (int i = 1; i < 11; ++i) EXPECT_TRUE(errors[i].empty()) << i << ": " << errors[i];
  EXPECT_TRUE(loader->isInFlight(url("s10")));
  // A dropped address is no failure: it is asked again as any other.
  EXPECT_FALSE(loader->isFailed(url("p2")));
}

}  // namespace
}  // namespace remotetest
