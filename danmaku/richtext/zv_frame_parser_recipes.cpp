/*
 * Turns a danmaku model into a laid-out line: each message type has a recipe that collects
 * segments through the Line helper, and parseAttributedFromDataArray lays them out with the
 * caller's default colour. layoutDataForDanmu dispatches on types 0 to 11 through the shared
 * instance, recording the colour there, and segmentsForDanmu yields the same lists without layout.
 * Strangers' words (names, gift names, ranks, content) pass through zv::received::bounded and are
 * marked isolated; the fixed words are not.
 */
#include "foundation/strings/zv_received_text.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "foundation/shell/rank_manager.h"

namespace {

using platform::Json;
using Field = zv::received::Field;

// Colours of the recipes.
const char* const kOrange = "fa7d3c";
// kOrange and kOrangeHash differ only by the leading '#'; both reach the layout as a segment's
// colour.
const char* const kOrangeHash = "#fa7d3c";
const char* const kBlue = "2b92ff";
const char* const kAmber = "ff7700";
const char* const kBrown = "81511c";

class Line {
 public:
  // Without a colour the segment takes the call's default colour at layout time.
  void text(const std::string& content) { segments_.push_back(Json{{"type", "txt"}, {"content", content}}); }
  void text(const std::string& content, const char* color) {
    segments_.push_back(Json{{"type", "txt"}, {"content", content}, {"color", color}});
  }
  // A stranger's words: bounded, and isolated from the application's words around them.
  void stranger(const std::string& content, Field field, const char* color) {
    // A stranger's text that bounds to nothing adds no segment at all, not an empty one.
    std::string bounded = zv::received::bounded(content, field);
    if (!bounded.empty())
      segments_.push_back(Json{{"type", "txt"}, {"content", std::move(bounded)}, {"color", color}, {"isolate", true}});
  }
  // An image without a name when `name` is empty (it then draws nothing).
  void image(const std::string& name, double width, double height, const char* kind = nullptr) {
    Json s{{"type", "img"}};
    // An empty name leaves "img_name" out, so the layout's item gets an empty name. The kind sets
    // the placeholder's metrics at layout: "gift" keeps 3 points below the baseline, "level" 2,
    // and any other kind or none splits the height 70/30.
    if (!name.empty()) s["img_name"] = name;
    s["width"] = width;
    s["height"] = height;
    if (kind) s["IMG_TYPE"] = kind;
    segments_.push_back(std::move(s));
  }
  void append(const Json& segments) {
    for (const auto& s : segments) segments_.push_back(s);
  }
  // Badges are each followed by a blank in the default colour.
  void roleBadge(uint64_t identity, double width, double height) {
    if (identity == 0) return;
    // 1 and 2 have their own pictures; any other non-zero identity gets "zv_zb".
    image(identity == 1 ? "zv_fg" : identity == 2 ? "zv_cg" : "zv_zb", width, height, "identity");
    text(" ");
  }
  void honourBadge(int64_t giftLevel) {
    if (giftLevel <= 0) return;
    auto ranks = ZVRankManager::sharedManager();
    // Until the rank manager has loaded honours no badge is drawn; a missing or empty URL likewise
    // adds neither picture nor blank.
    if (!ranks->hasLoadHonor()) return;
    auto url = ranks->getPicWithHonor(std::to_string(giftLevel));
    if (!url || url->empty()) return;
    image(*url, 20, 20, "honor");
    text(" ");
  }
  void levelBadge(int64_t level) {
    // Every level is looked up; only a missing or empty URL leaves the badge out.
    auto url = ZVRankManager::sharedManager()->getPicWithLevel(std::to_string(level));
    if (!url || url->empty()) return;
    image(*url, 40, 12, "level");
    text(" ");
  }
  void name(const std::string& userName, const char* color) { stranger(userName, Field::Name, color); }
  // Moves the list out; each recipe calls it last.
  Json take() { return std::move(segments_); }

 private:
  Json segments_ = Json::array();
};

std::string welcomePicture(int64_t level) {
  // Thresholds from the top: level 45 gives "chat_welcome_3", anything under 30, zero and
  // negatives included, "chat_welcome_1".
  if (level >= 50) return "chat_welcome_4";
  if (level >= 40) return "chat_welcome_3";
  if (level >= 30) return "chat_welcome_2";
  return "chat_welcome_1";
}

std::string levelUpPicture(int64_t level) {
  // Only exact levels match: 30 gives "chat_rankup_3", 35 falls to "chat_rankup_1", and 50 borrows
  // a welcome picture.
  switch (level) {
    case 20: return "chat_rankup_2";
    case 30: return "chat_rankup_3";
    case 40: return "chat_rankup_4";
    case 50: return "chat_welcome_4";
    default: return "chat_rankup_1";
  }
}

Json systemSegments(const ZVDanMuModel& m) {
  Line line;
  // segmentsForDanmu and parseMessageSystemModel return nothing for empty raw content before
  // reaching this.
  line.stranger(m.content, Field::Broadcast, kOrange);
  return line.take();
}

Json giftSegments(const ZVDanMuModel& m, const ZVFrameParserConfig& c) {
  Line line;
  line.levelBadge(m.userLevel);
  line.name(m.userName, kAmber);
  line.text(c.isInLiveRoom ? "赠送给主播" : "赠送");
  // Inside the room the gift picture follows its name and 3 hits read " 3连击" in the default
  // colour; outside there is no picture and they read "×3 " in orange.
  if (c.isInLiveRoom) {
    line.text(" ", kOrangeHash);
    line.stranger(m.giftName, Field::GiftName, kOrangeHash);
    line.image(m.giftUrl, 17, 17, "gift");
    if (m.hits >= 2) line.text(std::string(" ") + std::to_string(m.hits) + "连击");
  } else {
    std::string tail = m.hits >= 2 ? "×" + std::to_string(m.hits) + " " : " ";
    line.text(" ", kOrangeHash);
    line.stranger(m.giftName, Field::GiftName, kOrangeHash);
    line.text(tail, kOrangeHash);
  }
  return line.take();
}

Json chatSegments(const ZVDanMuModel& m) {
  Line line;
  line.roleBadge(m.identity, 40, 20);
  line.honourBadge(m.giftLevel);
  // The level badge shows only from level 20; name and ": " are orange for the viewer's own
  // message, blue otherwise, and emoticons are 28 points square.
  if (m.userLevel >= 20) line.levelBadge(m.userLevel);
  line.name(m.userName, m.isSelf ? kOrange : kBlue);
  line.text(": ", m.isSelf ? kOrange : kBlue);
  line.append(ZVFrameParser::contentSegments(m, 28));
  return line.take();
}

Json userEnterSegments(const ZVDanMuModel& m) {
  Line line;
  line.image(welcomePicture(m.userLevel), 38, 26);
  line.text(" 欢迎 ");
  line.honourBadge(m.giftLevel);
  line.levelBadge(m.userLevel);
  line.name(m.userName, kOrangeHash);
  line.text("来到本直播间");
  return line.take();
}

Json giftTitleSegments(const ZVDanMuModel& m, const ZVFrameParserConfig& c) {
  Line line;
  int64_t level = m.giftLevel;
  if (level > 0) {
    if (c.showType == 0) {
      // Levels 3 and 2 pick gold and silver; any other positive level, 4 included, gets bronze,
      // and the medal is drawn only in wrapped layouts (showType 0).
      line.image(level == 3 ? "Image_gold_chat" : level == 2 ? "Image_silver_chat" : "Image_bronze_chat", 36, 26);
      line.text(" ");
    }
    line.honourBadge(level);
  }
  line.name(m.userName, kAmber);
  line.text("今天赠送礼物超过");
  // A level outside 1 to 3 leaves these two amber segments empty, so the sentence reads without
  // amount and title.
  line.text(level == 1 ? "10金贝" : level == 2 ? "100金贝" : level == 3 ? "1000金贝" : "", kAmber);
  line.text("，获得房间");
  line.text(level == 1 ? "铜牌粉丝" : level == 2 ? "银牌粉丝" : level == 3 ? "金牌粉丝" : "", kAmber);
  line.text("称号");
  return line.take();
}

// "第N名", the place as the server named it.
void rankPlace(Line& line, const ZVDanMuModel& m) {
  line.text("第", kAmber);
  // The rank name is bounded as a name; an empty one leaves "第名".
  line.stranger(m.rankName, Field::Name, kAmber);
  line.text("名", kAmber);
}

void rankPicture(Line& line, const ZVFrameParserConfig& c) {
  // The broadcast strip (showType 1) takes the small 20-point picture; every other showType the 44
  // × 26 one.
  if (c.showType == 1) line.image("Image_broadcast_rankup", 20, 20);
  else line.image("Image_chat_rankup", 44, 26);
}

Json rankUpSegments(const ZVDanMuModel& m, const ZVFrameParserConfig& c) {
  Line line;
  rankPicture(line, c);
  line.text("恭喜");
  line.name(m.userName, kAmber);
  line.text("在贡献周榜排名中上升到了");
  rankPlace(line, m);
  line.text("!");
  return line.take();
}

Json rankWillUpSegments(const ZVDanMuModel& m, const ZVFrameParserConfig& c) {
  Line line;
  rankPicture(line, c);
  auto connecting = [&](const std::string& t) {
    // Brown only on the strip; elsewhere the connecting words take the call's default colour.
    if (c.showType == 1) line.text(t, kBrown);
    else line.text(t);
  };
  connecting("继续赠送");
  line.stranger(m.contributionNeed, Field::Name, kAmber);
  line.text("点", kAmber);
  connecting("贡献值您就可以升级到周榜");
  rankPlace(line, m);
  connecting("!");
  return line.take();
}

Json upGradeSegments(const ZVDanMuModel& m) {
  Line line;
  line.image(levelUpPicture(m.userLevel), 38, 26);
  line.levelBadge(m.userLevel);
  line.name(m.userName, kAmber);
  line.text("升级到");
  line.text(std::to_string(m.userLevel) + "级", kOrange);
  line.text("!");
  return line.take();
}

Json rocketSegments(const ZVDanMuModel& m) {
  Line line;
  line.image("Image_broadcast_rocket", 20, 20);
  line.text(" ");
  line.name(m.userName, kAmber);
  line.text("送给");
  line.name(m.ownerName, kAmber);
  line.text("一个火箭!");
  return line.take();
}

Json forbidSegments(const ZVDanMuModel& m) {
  Line line;
  line.name(m.userName, kOrange);
  line.text("被禁言!", kOrange);
  return line.take();
}

Json praiseSegments(const ZVDanMuModel& m) {
  Line line;
  line.roleBadge(m.identity, 30, 14);
  // Only level 0 leaves the level badge out here, unlike the chat line's threshold of 20, and the
  // role badge is smaller, 30 × 14.
  if (m.userLevel != 0) line.levelBadge(m.userLevel);
  line.name(m.userName, kAmber);
  line.text(" ", kAmber);
  line.text("给主播点了赞", kAmber);
  return line.take();
}

}  // namespace

ZVFrameParser& ZVFrameParser::sharedInstance() {
  // Created on first call and never destroyed, so the reference stays usable during static
  // destruction.
  static ZVFrameParser* instance = new ZVFrameParser();
  return *instance;
}

std::optional<Json> ZVFrameParser::segmentsForDanmu(const ZVDanMuModel& m, const ZVFrameParserConfig& c) {
  switch (m.type) {
    case 0:
      // Empty content draws nothing, as in parseMessageSystemModel; type 5 gives an empty list,
      // which layoutDataForDanmu lays out as data of zero size.
      if (m.content.empty()) return std::nullopt;
      return systemSegments(m);
    case 1: return giftSegments(m, c);
    case 2: return chatSegments(m);
    case 3: return userEnterSegments(m);
    case 4: return giftTitleSegments(m, c);
    case 5: return Json::array();
    case 6: return rankUpSegments(m, c);
    case 7: return rankWillUpSegments(m, c);
    case 8: return upGradeSegments(m);
    case 9: return rocketSegments(m);
    case 10: return forbidSegments(m);
    case 11: return praiseSegments(m);
    default: return std::nullopt;
  }
}

Json ZVFrameParser::userInfoSegments(const ZVDanMuModel& m) {
  // The chat line's head without ": " and the content, for user cards.
  Line line;
  line.roleBadge(m.identity, 40, 20);
  line.honourBadge(m.giftLevel);
  if (m.userLevel >= 20) line.levelBadge(m.userLevel);
  line.name(m.userName, m.isSelf ? kOrange : kBlue);
  return line.take();
}

// The casts keep recipes that read only one of m and c, or neither, free of unused-parameter
// warnings; each expands to a layout of its segment list in the call's colour.
#define ZV_RECIPE(Name, segments)                                                                       \
  ZVCoreTextDataPtr ZVFrameParser::Name(const ZVDanMuModel& m, const ZVFrameParserConfig& c,             \
                                        const std::string& color) {                                     \
    (void)m;                                                                                             \
    (void)c;                                                                                             \
    return parseAttributedFromDataArray(segments, c, color);                                             \
  }
ZV_RECIPE(parseMessageGiftModel, giftSegments(m, c))
ZV_RECIPE(parseMessageChatModel, chatSegments(m))
ZV_RECIPE(parseMessageUserEnterModel, userEnterSegments(m))
ZV_RECIPE(parseMessageGiftTitleModel, giftTitleSegments(m, c))
ZV_RECIPE(parseMessageJDCriticalModel, Json::array())
ZV_RECIPE(parseMessageRankUpModel, rankUpSegments(m, c))
ZV_RECIPE(parseMessageRankWillUpModel, rankWillUpSegments(m, c))
ZV_RECIPE(parseMessageUpGradeModel, upGradeSegments(m))
ZV_RECIPE(parseMessageBroadcastRocketModel, rocketSegments(m))
ZV_RECIPE(parseMessageForbidModel, forbidSegments(m))
ZV_RECIPE(parseMessagePraiseModel, praiseSegments(m))
#undef ZV_RECIPE

ZVCoreTextDataPtr ZVFrameParser::parseMessageSystemModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c,
                                                         const std::string& color) {
  // Kept out of the macro so empty content returns nothing instead of an empty line.
  if (m.content.empty()) return nullptr;
  return parseAttributedFromDataArray(systemSegments(m), c, color);
}

ZVCoreTextDataPtr ZVFrameParser::layoutDataForDanmu(const ZVDanMuModel& model, const ZVFrameParserConfig& config,
                                                    const std::optional<std::string>& danmakuDefaultColorString) {
  // The colour is stored on the shared instance only to be read; recipes get it as an argument, so
  // consecutive calls never share it.
  std::string color = danmakuDefaultColorString ? *danmakuDefaultColorString : kDefaultColor;
  ZVFrameParser& parser = sharedInstance();
  parser.danmakuDefaultColorString = color;
  switch (model.type) {
    case 0: return parser.parseMessageSystemModel(model, config, color);
    case 1: return parser.parseMessageGiftModel(model, config, color);
    case 2: return parser.parseMessageChatModel(model, config, color);
    case 3: return parser.parseMessageUserEnterModel(model, config, color);
    case 4: return parser.parseMessageGiftTitleModel(model, config, color);
    case 5: return parser.parseMessageJDCriticalModel(model, config, color);
    case 6: return parser.parseMessageRankUpModel(model, config, color);
    case 7: return parser.parseMessageRankWillUpModel(model, config, color);
    case 8: return parser.parseMessageUpGradeModel(model, config, color);
    case 9: return parser.parseMessageBroadcastRocketModel(model, config, color);
    case 10: return parser.parseMessageForbidModel(model, config, color);
    case 11: return parser.parseMessagePraiseModel(model, config, color);
    default: return nullptr;
  }
}

ZVCoreTextDataPtr ZVFrameParser::layoutDataForDanmu(const ZVDanMuModel& model, const ZVFrameParserConfig& config) {
  return layoutDataForDanmu(model, config, std::nullopt);
}

ZVCoreTextDataPtr ZVFrameParser::parseUserInfo(const ZVDanMuModel& model, const ZVFrameParserConfig& config,
                                               const std::string& defaultColor) {
  return parseAttributedFromDataArray(userInfoSegments(model), config, defaultColor);
}

ZVCoreTextDataPtr ZVFrameParser::parseDanMuContent(const ZVDanMuModel& model, const ZVFrameParserConfig& config,
                                                   const std::string& defaultColor) {
  // Emoticons are 18 points here, against the chat line's 28.
  return parseAttributedFromDataArray(contentSegments(model, 18), config, defaultColor);
}
