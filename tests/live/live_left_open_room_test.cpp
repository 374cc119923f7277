// A run killed while live leaves its room open on the platform (show_status 1). The next start
// closes it once the same user is signed in again, once, and the log says so; another user's
// sign-in closes nothing, nor does a later refresh of the signed-in user.

#include "foundation/api/session_store.h"
#include "foundation/shell/left_open_room.h"
#include "tests/live/live_fixture.h"

namespace livetest {
namespace {

using testsupport::LivePeers;

TEST_F(LiveFixture, ARoomAKilledRunLeftOpenIsClosedOnceAtTheNextStartWhenItsUserSignsIn) {
  auto& session = ZVSessionStore::sharedInstance();
  auto screen = present();
  ASSERT_TRUE(goLive(*screen));
  ASSERT_EQ(peers.api().room(LivePeers::kUser)["show_status"], 1);
  auto user = session.userModel();
  ASSERT_TRUE(user && user->uid);
  EXPECT_EQ(ZVLeftOpenRoom::leftOpen(), *user->uid);

  // The kill: the push ends under the screen and nothing more reaches the platform; the next run
  // starts signed out.
  screen->zvRecorderManager->disconnect();
  ASSERT_TRUE(waitFor([&] { return screen->streamState == KRStreamStateDisconnected; }));
  ASSERT_EQ(count("zhubo_closeroom"), 0u);
  ZVLeftOpenRoom::resetForTests();
  session.setUserModel(nullptr);
  peers.api().clearRequests();
  peers.clearLog();
  ASSERT_TRUE(ZVLeftOpenRoom::closeWhenSignedIn());
  auto other = std::make_shared<ZVUserModel>(*user);
  other->uid = *user->uid + "0";
  session.setUserModel(other);
  h.settle();
  EXPECT_EQ(count("zhubo_closeroom"), 0u) << "closed at another user's sign-in";

  session.setUserModel(user);
  ASSERT_TRUE(waitFor([&] { return ZVLeftOpenRoom::leftOpen().empty(); }));
  EXPECT_EQ(count("zhubo_closeroom"), 1u);
  EXPECT_EQ(peers.api().room(LivePeers::kUser)["show_status"], 2);
  EXPECT_TRUE(peers.logged("[live] closing the room the last run left open (user " + *user->uid + ")"));
  EXPECT_TRUE(peers.logged("[live] the room the last run left open is closed"));

  session.setUserModel(user);
  EXPECT_FALSE(ZVLeftOpenRoom::closeWhenSignedIn()) << "nothing is left open any more";
  h.settle();
  EXPECT_EQ(count("zhubo_closeroom"), 1u);
  ZVLeftOpenRoom::resetForTests();
}

}  // namespace
}  // namespace livetest
