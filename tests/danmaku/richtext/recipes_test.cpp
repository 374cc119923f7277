// The message recipes as segment lists: kind, text, colour, picture and size per type.
#include <gtest/gtest.h>

#include "danmaku/richtext/zv_frame_parser.h"
#include "foundation/shell/rank_manager.h"
#include "tests/danmaku/richtext/segments.h"

namespace {

using platform::Json;

using segments::I;
using segments::S;
using segments::T;

// lv gives the level badge URL for level n. hon gives the honour picture URL for gift level n.
std::string lv(int n) { return "http://img.test/lv/" + std::to_string(n) + ".png"; }
std::string hon(int n) { return "https://img.test/honor/" + std::to_string(n) + ".png"; }

class Recipes : public ::testing::Test {
 protected:
  // The rank table covers levels 1 to 60 except 7, so level 7 and levels above 60 have no badge
  // picture.
  void SetUp() override {
    ZVRankManager::resetForTests();
    Json rule = Json::object();
    for (int n = 1; n <= 60; ++n)
      if (n != 7) rule[std::to_string(n)] = Json{{"lv", n}, {"mpic", lv(n)}};
    ZVRankManager::sharedManager()->rankRuleLoaded(true, ZVAPIData(rule));
    // Honour pictures exist for gift levels 1 to 3 only.
    ZVRankManager::sharedManager()->honorImagesLoaded(true, ZVAPIData(Json{{"1", hon(1)}, {"2", hon(2)}, {"3", hon(3)}}));
  }
  void TearDown() override { ZVRankManager::resetForTests(); }
};

ZVDanMuModel model(int type) {
  ZVDanMuModel m;
  m.type = type;
  m.userName = "小明";
  return m;
}

// Expected output for one model and config: the full segment list as JSON.
struct Case {
  std::string name;
  ZVDanMuModel model;
  ZVFrameParserConfig config;
  Json segments;
};

// live() marks the room context, where gift lines address the host and append the gift picture.
// banner() lays out one line at 12 points.
ZVFrameParserConfig live() {
  ZVFrameParserConfig c;
  c.isInLiveRoom = true;
  return c;
}
ZVFrameParserConfig banner() {
  ZVFrameParserConfig c;
  c.showType = 1;
  c.fontSize = 12;
  return c;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  auto add = [&](std::string name, ZVDanMuModel m, ZVFrameParserConfig c, Json s) {
    out.push_back({std::move(name), std::move(m), c, std::move(s)});
  };
  {
    auto m = model(0);
    m.content = "连接成功";
    add("system", m, {}, Json::array({S("连接成功", "fa7d3c")}));
  }
  {
    auto m = model(1);
    m.userLevel = 19;
    m.giftName = "鱼丸";
    m.giftUrl = "http://img.test/gift/1.png";
    m.hits = 1;
    // With hits 1 no multiplier appears, only a spaced segment. Hits 3 gives "×3 " in the gift
    // colour.
    add("gift assistant hits 1", m, {}, Json::array({I(lv(19), 40, 12, "level"), T(" "), S("小明", "ff7700"), T("赠送"), T(" ", "#fa7d3c"),
                     S("鱼丸", "#fa7d3c"), T(" ", "#fa7d3c")}));
    m.hits = 3;
    add("gift assistant hits 3", m, {}, Json::array({I(lv(19), 40, 12, "level"), T(" "), S("小明", "ff7700"), T("赠送"), T(" ", "#fa7d3c"),
                     S("鱼丸", "#fa7d3c"), T("×3 ", "#fa7d3c")}));
    m.hits = 1;
    // In the live room the gift line ends with the gift picture at 17 by 17.
    add("gift live hits 1", m, live(),
        Json::array({I(lv(19), 40, 12, "level"), T(" "), S("小明", "ff7700"), T("赠送给主播"), T(" ", "#fa7d3c"),
                     S("鱼丸", "#fa7d3c"),
                     I("http://img.test/gift/1.png", 17, 17, "gift")}));
    m.hits = 3;
    m.giftUrl.clear();
    m.userLevel = 7;  // no badge picture for this level: left out with its spacer
    // An empty gift URL still yields a gift picture segment, with an empty URL. The hit count then
    // follows as text.
    add("gift live hits 3 without icon", m, live(),
        Json::array({S("小明", "ff7700"), T("赠送给主播"), T(" ", "#fa7d3c"), S("鱼丸", "#fa7d3c"), I("", 17, 17, "gift"),
                     T(" 3连击")}));
  }
  {
    auto m = model(2);
    m.identity = 1;
    m.giftLevel = 2;
    m.userLevel = 19;
    m.content = "你好[emot:ab001]";
    m.color = "fb0006";
    // Identity 1 draws the zv_fg badge, gift level 2 its honour picture, and chat emoticons are 28
    // by 28. The content colour applies to text only.
    add("chat level 19 manager", m, {},
        Json::array({I("zv_fg", 40, 20, "identity"), T(" "), I(hon(2), 20, 20, "honor"), T(" "), S("小明", "2b92ff"),
                     T(": ", "2b92ff"), S("你好", "fb0006"), I("emot_ab001", 28, 28)}));
    m.identity = 3;
    m.userLevel = 20;
    m.giftLevel = 0;
    m.isSelf = true;
    m.color.clear();
    m.content = "[EMOT:ab002]";
    add("chat own anchor level 20 one emoticon", m, {},
        Json::array({I("zv_zb", 40, 20, "identity"), T(" "), I(lv(20), 40, 12, "level"), T(" "), S("小明", "fa7d3c"),
                     T(": ", "fa7d3c"), S("[EMOT:ab002]")}));  // the table's keys are exact: another case is no known code
    m.content = "[emot:zz999]a[emottt::x]b";
    m.identity = 2;
    m.isSelf = false;
    // Each unknown code and each stretch of plain text between codes becomes its own text segment.
    add("chat unknown codes stay text", m, {},
        Json::array({I("zv_cg", 40, 20, "identity"), T(" "), I(lv(20), 40, 12, "level"), T(" "), S("小明", "2b92ff"),
                     T(": ", "2b92ff"), S("[emot:zz999]"), S("a"), S("[emottt::x]"), S("b")}));
  }
  // Welcome pictures by level: below 30 picture 1, 30 to 39 picture 2, 40 to 49 picture 3, 50 and
  // up picture 4. Level 61 is included to show the badge dropping out.
  for (auto [level, picture] : std::vector<std::pair<int, std::string>>{{20, "chat_welcome_1"}, {29, "chat_welcome_1"},
                                                                       {30, "chat_welcome_2"}, {40, "chat_welcome_3"},
                                                                       {49, "chat_welcome_3"}, {50, "chat_welcome_4"}, {61, "chat_welcome_4"}}) {
    auto m = model(3);
    m.userLevel = level;
    m.giftLevel = 1;
    Json s = Json::array({I(picture, 38, 26), T(" 欢迎 "), I(hon(1), 20, 20, "honor"), T(" ")});
    // Mirrors the rank table: only levels up to 60 get a badge and its spacer.
    if (level <= 60) {
      s.push_back(I(lv(level), 40, 12, "level"));
      s.push_back(T(" "));
    }
    s.push_back(S("小明", "#fa7d3c"));
    s.push_back(T("来到本直播间"));
    add("enter level " + std::to_string(level), m, {}, s);
  }
  {
    auto m = model(4);
    // Gift levels 1 to 3 each pick a medal picture, an amount and a title.
    for (auto [level, medal, amount, title] : std::vector<std::tuple<int, std::string, std::string, std::string>>{
             {1, "Image_bronze_chat", "10金贝", "铜牌粉丝"}, {2, "Image_silver_chat", "100金贝", "银牌粉丝"},
             {3, "Image_gold_chat", "1000金贝", "金牌粉丝"}}) {
      m.giftLevel = level;
      add("fan title " + std::to_string(level), m, {},
          Json::array({I(medal, 36, 26), T(" "), I(hon(level), 20, 20, "honor"), T(" "), S("小明", "ff7700"), T("今天赠送礼物超过"),
                       T(amount, "ff7700"), T("，获得房间"), T(title, "ff7700"), T("称号")}));
    }
    m.giftLevel = 2;
    add("fan title banner", m, banner(),
        Json::array({I(hon(2), 20, 20, "honor"), T(" "), S("小明", "ff7700"), T("今天赠送礼物超过"), T("100金贝", "ff7700"),
                     T("，获得房间"), T("银牌粉丝", "ff7700"), T("称号")}));
    m.giftLevel = 0;
    // Gift level 0 has no medal or honour picture, and the amount and title segments are empty
    // strings.
    add("fan title level 0", m, {},
        Json::array({S("小明", "ff7700"), T("今天赠送礼物超过"), T("", "ff7700"), T("，获得房间"), T("", "ff7700"), T("称号")}));
  }
  // The critical type yields an empty segment list rather than no list.
  add("critical", model(5), {}, Json::array());
  {
    auto m = model(6);
    m.rankName = "3";
    Json tail = Json::array({T("恭喜"), S("小明", "ff7700"), T("在贡献周榜排名中上升到了"), T("第", "ff7700"), S("3", "ff7700"),
                             T("名", "ff7700"), T("!")});
    // The chat line and the banner differ only in the leading picture and its size. The text
    // segments after it are shared.
    Json chat = Json::array({I("Image_chat_rankup", 44, 26)}), ban = Json::array({I("Image_broadcast_rankup", 20, 20)});
    for (auto& t : tail) chat.push_back(t), ban.push_back(t);
    add("rank up", m, {}, chat);
    add("rank up banner", m, banner(), ban);
  }
  {
    auto m = model(7);
    m.rankName = "2";
    m.contributionNeed = "500";
    add("rank will rise", m, {},
        Json::array({I("Image_chat_rankup", 44, 26), T("继续赠送"), S("500", "ff7700"), T("点", "ff7700"), T("贡献值您就可以升级到周榜"),
                     T("第", "ff7700"), S("2", "ff7700"), T("名", "ff7700"), T("!")}));
    // The banner variant colours the plain words 81511c. The chat variant leaves them uncoloured.
    add("rank will rise banner", m, banner(),
        Json::array({I("Image_broadcast_rankup", 20, 20), T("继续赠送", "81511c"), S("500", "ff7700"), T("点", "ff7700"),
                     T("贡献值您就可以升级到周榜", "81511c"), T("第", "ff7700"), S("2", "ff7700"), T("名", "ff7700"),
                     T("!", "81511c")}));
  }
  // Level-up pictures step by tens: 15 falls to picture 1, and 50 reuses the fourth welcome
  // picture.
  for (auto [level, picture] : std::vector<std::pair<int, std::string>>{{10, "chat_rankup_1"}, {20, "chat_rankup_2"}, {30, "chat_rankup_3"},
                                                                       {40, "chat_rankup_4"}, {50, "chat_welcome_4"}, {15, "chat_rankup_1"}}) {
    auto m = model(8);
    m.userLevel = level;
    add("level up " + std::to_string(level), m, {},
        Json::array({I(picture, 38, 26), I(lv(level), 40, 12, "level"), T(" "), S("小明", "ff7700"), T("升级到"),
                     T(std::to_string(level) + "级", "fa7d3c"), T("!")}));
  }
  {
    auto m = model(9);
    m.ownerName = "主播A";
    add("rocket", m, banner(), Json::array({I("Image_broadcast_rocket", 20, 20), T(" "), S("小明", "ff7700"), T("送给"), S("主播A", "ff7700"),
                                              T("一个火箭!")}));
    add("muted", model(10), {}, Json::array({S("小明", "fa7d3c"), T("被禁言!", "fa7d3c")}));
    auto like = model(11);
    like.identity = 1;
    // A like line draws its identity badge smaller, at 30 by 14, than a chat line's 40 by 20.
    add("like level 0", like, {},
        Json::array({I("zv_fg", 30, 14, "identity"), T(" "), S("小明", "ff7700"), T(" ", "ff7700"), T("给主播点了赞", "ff7700")}));
    like.userLevel = 5;
    like.identity = 0;
    add("like level 5", like, {},
        Json::array({I(lv(5), 40, 12, "level"), T(" "), S("小明", "ff7700"), T(" ", "ff7700"), T("给主播点了赞", "ff7700")}));
  }
  return out;
}

TEST_F(Recipes, SegmentListsPerTypeWithTheirThresholds) {
  ASSERT_GE(ZVFrameParser::emoticonMap().size(), 34u);
  for (const auto& c : cases()) {
    auto segments = ZVFrameParser::segmentsForDanmu(c.model, c.config);
    ASSERT_TRUE(segments) << c.name;
    EXPECT_EQ(*segments, c.segments) << c.name << "\n got " << segments->dump();
    // The dispatching entry lays out exactly those segments.
    auto data = ZVFrameParser::layoutDataForDanmu(c.model, c.config, "333333");
    ASSERT_TRUE(data) << c.name;
    EXPECT_EQ(data->content.plainText(), ZVFrameParser::parseAttributedFromDataArray(c.segments, c.config)->content.plainText())
        << c.name;
  }
}

TEST_F(Recipes, NoLineForUnknownTypesOrAnEmptyNoticeAndAnEmptyCriticalLine) {
  // Unknown types, and a system line with no content, yield no layout at all.
  for (int type : {-1, 12, 99}) EXPECT_FALSE(ZVFrameParser::layoutDataForDanmu(model(type), {})) << type;
  EXPECT_FALSE(ZVFrameParser::layoutDataForDanmu(model(0), {}));
  // The critical line does yield data, with zero width and height.
  auto critical = ZVFrameParser::layoutDataForDanmu(model(5), {});
  ASSERT_TRUE(critical);
  EXPECT_EQ(critical->width, 0);
  EXPECT_EQ(critical->height, 0);
}

TEST_F(Recipes, DefaultColourTravelsWithEachCall) {
  auto m = model(0);
  m.type = 10;
  auto colourOf = [](const ZVCoreTextDataPtr& d, size_t run) { return d->content.runs().at(run).color.rgba32(); };
  auto enter = model(3);
  enter.userLevel = 20;
  auto a = ZVFrameParser::layoutDataForDanmu(enter, {}, "333333");
  // The colour passed to a call is stored on the shared parser. A call without one sets it back to
  // "#ffffff".
  EXPECT_EQ(ZVFrameParser::sharedInstance().danmakuDefaultColorString, "333333");
  auto b = ZVFrameParser::layoutDataForDanmu(enter, {});
  EXPECT_EQ(ZVFrameParser::sharedInstance().danmakuDefaultColorString, "#ffffff");
  // Run 1 is " 欢迎 " in the default colour of its own call.
  EXPECT_EQ(colourOf(a, 1), 0x333333ffu);
  EXPECT_EQ(colourOf(b, 1), 0xffffffffu);
  // A colour that does not parse draws black.
  auto bad = ZVFrameParser::parseAttributedFromDataArray(Json::array({T("x", "nonsense")}), {});
  EXPECT_EQ(colourOf(bad, 0), 0x000000ffu);
}

TEST_F(Recipes, UserLineAndContentWithSmallEmoticons) {
  auto m = model(2);
  m.identity = 3;
  m.userLevel = 19;
  m.giftLevel = 3;
  EXPECT_EQ(ZVFrameParser::userInfoSegments(m),
            Json::array({I("zv_zb", 40, 20, "identity"), T(" "), I(hon(3), 20, 20, "honor"), T(" "), S("小明", "2b92ff")}));
  m.content = "hi[emot:ab003][emot:ab004]!";
  m.color = "0000ff";
  // contentSegments uses the size given for emoticon pictures, here 18 by 18. Text keeps the
  // model's colour.
  EXPECT_EQ(ZVFrameParser::contentSegments(m, 18),
            Json::array({S("hi", "0000ff"), I("emot_ab003", 18, 18), I("emot_ab004", 18, 18), S("!", "0000ff")}));
  ZVFrameParserConfig banner;
  banner.showType = 1;
  auto data = ZVFrameParser::parseDanMuContent(m, banner);
  ASSERT_EQ(data->imageArray().size(), 2u);
  EXPECT_NEAR(data->imageArray()[0].frame.height(), 18, 1e-6);
  // Honour badges need the honour table: without it they are left out with their spacer.
  ZVRankManager::resetForTests();
  EXPECT_EQ(ZVFrameParser::userInfoSegments(m), Json::array({I("zv_zb", 40, 20, "identity"), T(" "), S("小明", "2b92ff")}));
}

TEST(Emoticons, CodesAndTheTableFormat) {
  // Accepted: any letter case in the prefix, "emottt" with a double colon, and a one-letter name.
  // Rejected: an empty name, a hyphen, a wrong prefix, a missing bracket or a semicolon.
  for (const char* code : {"[emot:ab001]", "[EMOT:ab12]", "[emottt::x]", "[Emot:Z]"}) EXPECT_TRUE(isEmoticonCode(code)) << code;
  for (const char* code : {"[emot:]", "[emot:a-b]", "[emo:ab]", "emot:ab]", "[emot:ab", "[emot;ab]"}) EXPECT_FALSE(isEmoticonCode(code)) << code;
  for (const auto& [code, name] : ZVFrameParser::emoticonMap()) {
    // Every code in the table is exactly 12 characters, which the delete test depends on.
    EXPECT_EQ(code.size(), 12u) << code;
    EXPECT_TRUE(isEmoticonCode(code)) << code;
    EXPECT_TRUE(platform::ui::Image::named(name)) << name;
  }
  // XML entities in keys are decoded, so &amp; becomes &.
  auto parsed = parsePropertyListDictionary(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>\n<key>[emot:a&amp;1]</key>\n<string>x</string></dict></plist>");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->at("[emot:a&1]"), "x");
  // Non-string values, text that is not a plist, and an unclosed document all fail to parse.
  EXPECT_FALSE(parsePropertyListDictionary("<plist><dict><key>a</key><integer>1</integer></dict></plist>"));
  EXPECT_FALSE(parsePropertyListDictionary("not a plist"));
  EXPECT_FALSE(parsePropertyListDictionary("<plist><dict><key>a</key><string>b</string>"));
}

TEST(Emoticons, EveryBundlePictureTheRecipesNameExists) {
  for (const char* name : {"zv_fg", "zv_cg", "zv_zb", "chat_welcome_1", "chat_welcome_2", "chat_welcome_3", "chat_welcome_4",
                           "Image_gold_chat", "Image_silver_chat", "Image_bronze_chat", "Image_broadcast_rankup",
                           "Image_chat_rankup", "chat_rankup_1", "chat_rankup_2", "chat_rankup_3", "chat_rankup_4",
                           "Image_broadcast_rocket"}) {
    auto image = platform::ui::Image::named(name);
    ASSERT_TRUE(image) << name;
    // Each bundled picture loads at scale 2.
    EXPECT_EQ(image->scale(), 2.0) << name;
  }
}

}  // namespace
