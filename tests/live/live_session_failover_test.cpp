// Fail-over along the address list in the answer's order, and the end when no address works.

#include "tests/live/live_fixture.h"

namespace livetest {
namespace {

using platform::Json;

// Collects the `e` payload of each `l_camera_rtmpindex` click record, one per address tried, in
// the order recorded.
std::vector<Json> outcomes() {
  std::vector<Json> out;
  for (const auto& record : LiveFixture::clickRecordsForTests())
    if (record["p"] == "l_camera_rtmpindex") out.push_back(record["e"]);
  return out;
}

TEST_F(LiveFixture, FailsOverInTheAnswersOrderToTheAddressThatWorks) {
  // The ids 3, 1, 2 are out of numeric order, so the records show the answer's order. The first
  // two addresses are dead.
  peers.setRtmpList({{"3", peers.deadURL()}, {"1", peers.deadURL()}, {"2", peers.pushURL()}});
  auto screen = present();
  ASSERT_TRUE(goLive(*screen)) << "state " << screen->streamState;
  auto records = outcomes();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["id"], "3");
  EXPECT_EQ(records[1]["id"], "1");
  EXPECT_EQ(records[2]["id"], "2");
  // Each dead address records result "0" with `ServiceDied`, and the working one records "1".
  // Fail-over walks the list without asking for it again, and the room opens with the working id.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(records[i]["result"], "0");
    EXPECT_EQ(records[i]["status"], "KRStreamStateServiceDied");
  }
  EXPECT_EQ(records[2]["result"], "1");
  EXPECT_EQ(count("get_rtmplist"), 1u);
  EXPECT_EQ(lastParam("start_liveroom", "rtmp_id"), "2");
  EXPECT_EQ(summaries(*screen), 0);
  EXPECT_EQ(leaks(), std::vector<std::string>{});
  ASSERT_TRUE(stopByButton(*screen));
  EXPECT_EQ(summaries(*screen), 1);
}

// All three addresses fail: the toast comes at once, but the close and the summary wait for the
// one-second step. No room is opened, and the summary shows a zero time.
TEST_F(LiveFixture, NoWorkingAddressEndsWithTheToastTheCloseAndOneEmptySummary) {
  peers.setRtmpList({{"3", peers.deadURL()}, {"1", peers.deadURL()}, {"2", peers.deadURL()}});
  auto screen = present();
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()) == BaseRecordViewController::kRtmpUnusableText; }));
  EXPECT_FALSE(hudUp(*screen));
  auto records = outcomes();
  ASSERT_EQ(records.size(), 3u);
  for (const auto& r : records) {
    EXPECT_EQ(r["result"], "0");
    EXPECT_EQ(r["status"], "KRStreamStateServiceDied");
  }
  EXPECT_EQ(count("zhubo_closeroom"), 0u);
  h.step(1.0);
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1; }));
  EXPECT_EQ(count("start_liveroom"), 0u);
  ASSERT_EQ(summaries(*screen), 1);
  auto summary = std::dynamic_pointer_cast<ZVPortraitPlayEndView>(screen->liveEndView());
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->timeLb.lock()->text(), "00:00:00");
  // Late reports of the given-up addresses change nothing.
  h.step(3.0);
  EXPECT_EQ(summaries(*screen), 1);
  EXPECT_EQ(leaks(), std::vector<std::string>{});
}

TEST_F(LiveFixture, AnEmptyListEndsAtOnce) {
  peers.setRtmpList({});
  auto screen = present();
  ASSERT_TRUE(h.tap(screen->live.get()));
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()) == BaseRecordViewController::kRtmpUnusableText; }));
  h.step(1.0);
  ASSERT_TRUE(waitFor([&] { return count("zhubo_closeroom") == 1; }));
  EXPECT_EQ(summaries(*screen), 1);
  // With no entries, the address lookup is still logged at index 0 before the start ends.
  EXPECT_TRUE(peers.logged("getCurrentRtmpAddress rtmpIndex:0"));
}

}  // namespace
}  // namespace livetest
