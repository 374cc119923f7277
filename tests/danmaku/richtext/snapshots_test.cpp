// Snapshots for people to look at: every recipe in the live style (white on a dark ground,
// outlined) and the assistant style ("333333" on white), and the emoticon set. Badges come
// from the simulator through the shared loader.
#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/shell/rank_manager.h"
#include "platform/render/render.h"
#include "platform/ui/label.h"
#include "tests/danmaku/richtext/segments.h"
#include "tests/danmaku/richtext/sim_badges.h"
#include "tests/platform/remote_images/remote_images_fixture.h"

namespace remotetest {
namespace {

using platform::Json;
using platform::ui::Color;
using platform::ui::Rect;

// Renders every danmaku recipe into PNG snapshots meant for people to inspect, with badges and
// gift pictures served by the simulator. SetUp points the rank manager's level and honour tables
// at simulator pictures, and TearDown resets the manager before the base fixture tears down, so
// each test starts from fresh tables. column stacks one rich-text row per layout inside a coloured
// root view, waits until the shared loader has no picture in flight for any row, marks the rows
// dirty and writes the snapshot. The single test lays the models out under live, assistant and
// banner configs, renders each set, and ends with a grid of the emoticon set.
class Snapshots : public RemoteImages {
 protected:
  void SetUp() override {
    RemoteImages::SetUp();
    useSimulatorBadges(*sim_);
  }
  void TearDown() override {
    ZVRankManager::resetForTests();
    RemoteImages::TearDown();
  }

  // Lays the lines out in a column, lets their remote pictures arrive, and writes the PNG.
  std::string column(const std::string& name, const std::vector<ZVCoreTextDataPtr>& lines, Color ground, double width) {
    // Rows start 8 points down with 8-point gaps between them; the root's height of 10 holds only
    // until every row is placed.
    double y = 8;
    auto root = std::make_shared<platform::ui::View>(Rect(0, 0, width, 10));
    root->setBackgroundColor(ground);
    std::vector<std::shared_ptr<ZVRichTextView>> views;
    for (const auto& data : lines) {
      // A null layout is skipped, so it leaves no gap in the column.
      if (!data) continue;
      // Each row is inset 8 points and sized to its own layout, not to the column width.
      auto view = std::make_shared<ZVRichTextView>(Rect(8, y, data->width, data->height));
      view->setData(data);
      root->addSubview(view);
      views.push_back(view);
      y += data->height + 8;
    }
    // The final height includes the bottom gap: rows 20 and 30 high give 8+20+8+30+8 = 74.
    root->setFrame(Rect(0, 0, width, y));
    // This first draw makes the rows request their remote pictures, so the wait below has loads to
    // wait for.
    for (auto& v : views) v->displayIfNeeded();
    auto& loader = platform::ui::RemoteImageLoader::shared();
    // The wait keys on each item's name in imageArray; if runUntil returns false, EXPECT_TRUE
    // records a failure but the snapshot is still written.
    EXPECT_TRUE(runUntil([&] {
      for (const auto& v : views)
        for (const auto& item : v->data()->imageArray())
          if (loader.isInFlight(item.name)) return false;
      return true;
    }));
    // Dirty rows are drawn again by the snapshot, now that no picture is in flight.
    for (auto& v : views) v->setNeedsDisplay();
    return platform::render::snapshot(*root, testsupport::UiHarness::snapshotDir(), name, 2);
  }
};

// Covers message types 0 to 11, all with one user name; types 1, 2, 3, 4 and 8 appear more than
// once with different levels, identities or gift data.
std::vector<ZVDanMuModel> everyRecipe() {
  std::vector<ZVDanMuModel> out;
  auto add = [&](int type, auto fill) {
    ZVDanMuModel m;
    m.type = type;
    m.userName = "岚舟观众";
    // fill runs after type and user name are set, so it may override either.
    fill(m);
    out.push_back(m);
  };
  add(0, [](ZVDanMuModel& m) { m.content = "弹幕服务器连接成功"; });
  add(1, [&](ZVDanMuModel& m) { m.userLevel = 12; m.giftName = "鱼丸"; m.hits = 1; });
  add(1, [&](ZVDanMuModel& m) { m.userLevel = 33; m.giftName = "飞机"; m.hits = 3; });
  add(2, [](ZVDanMuModel& m) { m.identity = 3; m.giftLevel = 3; m.userLevel = 45; m.content = "欢迎大家来看直播[emot:ab001][emot:ab010]"; });
  add(2, [](ZVDanMuModel& m) { m.identity = 1; m.giftLevel = 1; m.userLevel = 19; m.color = "fd6a07"; m.content = "Hello! 主播好 [emot:zz999]"; });
  add(2, [](ZVDanMuModel& m) { m.identity = 2; m.userLevel = 52; m.isSelf = true; m.content = "这是一条比较长的弹幕，看看它在两百点宽度里怎样换行[emot:ab020]还有后面的字"; });
  add(3, [](ZVDanMuModel& m) { m.userLevel = 28; m.giftLevel = 2; });
  add(3, [](ZVDanMuModel& m) { m.userLevel = 55; });
  add(4, [](ZVDanMuModel& m) { m.giftLevel = 3; });
  add(4, [](ZVDanMuModel& m) { m.giftLevel = 1; });
  add(5, [](ZVDanMuModel&) {});
  add(6, [](ZVDanMuModel& m) { m.rankName = "3"; });
  add(7, [](ZVDanMuModel& m) { m.rankName = "2"; m.contributionNeed = "500"; });
  add(8, [](ZVDanMuModel& m) { m.userLevel = 30; });
  add(8, [](ZVDanMuModel& m) { m.userLevel = 50; });
  add(9, [](ZVDanMuModel& m) { m.ownerName = "岚舟主播"; });
  add(10, [](ZVDanMuModel&) {});
  add(11, [](ZVDanMuModel& m) { m.identity = 1; m.userLevel = 8; });
  return out;
}

TEST_F(Snapshots, EveryRecipeInTheLiveAndAssistantStylesAndTheEmoticonSet) {
  std::vector<ZVDanMuModel> models = everyRecipe();
  // Gift pictures are chosen by hit count: 1 hit gives pic/gift/1.png, 3 hits give pic/gift/3.png.
  for (auto& m : models)
    if (m.type == 1) m.giftUrl = sim_->pictureURL("pic/gift/" + std::to_string(m.hits) + ".png");

  ZVFrameParserConfig liveChat, liveGift;
  liveChat.width = liveGift.width = 260;
  liveChat.isInLiveRoom = liveGift.isInLiveRoom = true;
  liveChat.videoType = liveGift.videoType = 1;
  ZVFrameParserConfig assistant;
  assistant.width = 340;
  ZVFrameParserConfig banner;
  banner.showType = 1;
  banner.fontSize = 12;

  std::vector<ZVCoreTextDataPtr> live, assist, banners;
  for (const auto& m : models) {
    // Every model gets a live layout (white) and an assistant layout ("333333"); only types 4, 6,
    // 7 and 9 become banners, which pass no colour.
    live.push_back(ZVFrameParser::layoutDataForDanmu(m, m.type == 1 ? liveGift : liveChat, "ffffff"));
    assist.push_back(ZVFrameParser::layoutDataForDanmu(m, assistant, "333333"));
    if (m.type == 4 || m.type == 6 || m.type == 7 || m.type == 9) banners.push_back(ZVFrameParser::layoutDataForDanmu(m, banner));
  }
  // models[3] is the type-2 chat with identity 3, level 45 and two emoticons; it also yields a
  // user-info card and a one-line content item.
  ZVDanMuModel card = models[3];
  ZVFrameParserConfig cardConfig;
  cardConfig.fontSize = 12;
  cardConfig.textColor = Color::black();
  assist.push_back(ZVFrameParser::parseUserInfo(card, cardConfig));
  ZVFrameParserConfig item;
  item.showType = 1;
  item.fontSize = 12;
  live.push_back(ZVFrameParser::parseDanMuContent(card, item));

  // Each column is wider than its layout width (290 against 260, 360 against 340), leaving room
  // for the 8-point inset.
  EXPECT_NE(column("danmaku_richtext_live", live, Color::rgb255(34, 38, 46), 290), "");
  // The outline keeps light text readable on a bright camera picture too; emoji get none.
  std::vector<ZVCoreTextDataPtr> bright(live.begin(), live.begin() + 6);
  // The emoji line keeps models[3]'s badges but swaps its text, placing emoji beside outlined text
  // on the light ground.
  ZVDanMuModel emoji = models[3];
  emoji.content = "好耶😀🎉🌸🚀 666";
  bright.push_back(ZVFrameParser::layoutDataForDanmu(emoji, liveChat, "ffffff"));
  EXPECT_NE(column("danmaku_richtext_live_bright", bright, Color::rgb255(214, 220, 226), 290), "");
  EXPECT_NE(column("danmaku_richtext_assistant", assist, Color::white(), 360), "");
  EXPECT_NE(column("danmaku_richtext_banner", banners, Color::rgb255(60, 40, 20), 420), "");

  // The emoticon set, six to a line, each with its code underneath.
  auto root = std::make_shared<platform::ui::View>(Rect(0, 0, 6 * 72, 10));
  root->setBackgroundColor(Color::white());
  int i = 0;
  for (const auto& [code, picture] : ZVFrameParser::emoticonMap()) {
    // Cells are 72 by 56: index 7 lands in column 1 of row 1, at x 72, y 56.
    double x = (i % 6) * 72, y = (i / 6) * 56;
    ZVDanMuModel m;
    m.content = code;
    // Each code is laid out as message content at picture size 28, so a 28-point picture placed 22
    // in sits centred in its 72-point cell.
    auto data = ZVFrameParser::parseAttributedFromDataArray(ZVFrameParser::contentSegments(m, 28), {});
    auto view = std::make_shared<ZVRichTextView>(Rect(x + 22, y + 4, data->width, data->height));
    view->setData(data);
    root->addSubview(view);
    auto label = std::make_shared<platform::ui::Label>(Rect(x, y + 34, 72, 16));
    label->setText(code);
    label->setFont(platform::ui::Font::system(10));
    label->setTextAlignment(platform::ui::TextAlignment::Center);
    root->addSubview(label);
    ++i;
  }
  // The height rounds up to whole rows: 13 codes give (13+5)/6 = 3 rows, 168 points.
  root->setFrame(Rect(0, 0, 6 * 72, ((i + 5) / 6) * 56));
  EXPECT_NE(platform::render::snapshot(*root, testsupport::UiHarness::snapshotDir(), "danmaku_richtext_emoticons", 2), "");
}

}  // namespace
}  // namespace remotetest
