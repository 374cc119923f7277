// Rows of rich text showing the simulator's badges through the shared loader, in virtual time.
#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/shell/rank_manager.h"
#include "tests/danmaku/richtext/segments.h"
#include "tests/danmaku/richtext/sim_badges.h"
#include "tests/platform/remote_images/remote_images_fixture.h"

namespace remotetest {
namespace {

using platform::Json;

class RemoteRows : public RemoteImages {
 protected:
  void SetUp() override {
    RemoteImages::SetUp();
    useSimulatorBadges(*sim_);
  }
  void TearDown() override {
    ZVRankManager::resetForTests();
    RemoteImages::TearDown();
  }

  std::vector<std::shared_ptr<ZVRichTextView>> rows(size_t count, const ZVCoreTextDataPtr& data) {
    std::vector<std::shared_ptr<ZVRichTextView>> out;
    for (size_t i = 0; i < count; ++i) {
      auto view = std::make_shared<ZVRichTextView>(platform::ui::Rect(0, 0, data->width, data->height));
      view->setData(data);
      out.push_back(view);
    }
    return out;
  }
  // Every row redrawn five times a second for `seconds` of virtual time.
  void redraw(std::vector<std::shared_ptr<ZVRichTextView>>& views, double seconds) {
    auto timer = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::milliseconds(200), true, [&] {
      for (auto& v : views) {
        v->setNeedsDisplay();
        v->displayIfNeeded();
      }
    });
    harness_->step(seconds);
    timer.invalidate();
  }
  static int imagesDrawn(const ZVRichTextView& view) {
    int n = 0;
    for (const auto& op : view.lastDrawing()) n += op.kind == platform::ui::DrawOp::DrawImage;
    return n;
  }
};

ZVDanMuModel chatLine() {
  ZVDanMuModel m;
  m.type = 2;
  m.identity = 1;
  m.giftLevel = 2;
  m.userLevel = 25;
  m.userName = "观众";
  m.content = "主播好[emot:ab005]";
  return m;
}

TEST_F(RemoteRows, ABadgeOnFiveHundredRowsRedrawnForTenSecondsIsDownloadedOnce) {
  auto data = ZVFrameParser::layoutDataForDanmu(chatLine(), {}, "ffffff");
  ASSERT_EQ(data->imageArray().size(), 4u);  // role, honour, level, emoticon
  auto views = rows(500, data);
  redraw(views, 10);
  EXPECT_EQ(sim_->pictureDownloads("pic/level/25.png"), 1);
  EXPECT_EQ(sim_->pictureDownloads("pic/honor/2.png"), 1);
  for (const auto& v : views) ASSERT_EQ(imagesDrawn(*v), 4);
}

TEST_F(RemoteRows, ADeadBadgeIsAskedAgainOnlyAfterItsBackOff) {
  sim_->setPictureFault("pic/level/25.png", {zvsim::PictureFault::Kind::NotFound, 0, -1});
  auto data = ZVFrameParser::layoutDataForDanmu(chatLine(), {}, "ffffff");
  auto views = rows(500, data);
  redraw(views, 10);
  EXPECT_EQ(sim_->pictureDownloads("pic/level/25.png"), 1);
  // The place stays empty; the other pictures are drawn.
  EXPECT_EQ(imagesDrawn(*views[0]), 3);
  redraw(views, 25);
  EXPECT_EQ(sim_->pictureDownloads("pic/level/25.png"), 2);
}

TEST_F(RemoteRows, HttpsNamesGoToTheLoaderOtherSchemesToTheBundle) {
  std::string https = "https" + sim_->pictureURL("pic/gift/1.png").substr(4);
  auto data = ZVFrameParser::parseAttributedFromDataArray(
      Json::array({segments::T("x"), segments::I(https, 17, 17, "gift"), segments::I("ftp://127.0.0.1/zv_fg", 17, 17)}), {});
  auto views = rows(1, data);
  auto& loader = platform::ui::RemoteImageLoader::shared();
  views[0]->displayIfNeeded();
  // The simulator speaks plain HTTP, so the handshake fails and the place stays empty; but
  // the loader was asked, once, however often the row is drawn.
  EXPECT_TRUE(loader.isInFlight(https));
  ASSERT_TRUE(runUntil([&] { return !loader.isInFlight(https); }));
  redraw(views, 2);
  EXPECT_EQ(loader.downloadsStarted(), 1u);
  EXPECT_EQ(imagesDrawn(*views[0]), 0);
  // With the picture in the cache under its address, the row draws it.
  loader.store(platform::ui::Image::filled({17, 17}, platform::ui::Color::red()), https, false);
  views[0]->setNeedsDisplay();
  views[0]->displayIfNeeded();
  EXPECT_EQ(imagesDrawn(*views[0]), 1);
}

}  // namespace
}  // namespace remotetest
