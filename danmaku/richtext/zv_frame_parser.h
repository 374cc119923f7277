#pragma once
// The rich-text builder: message recipes turn a danmaku model into an ordered list of
// segments (coloured text, or an inline picture with a size), and the layout half turns a
// segment list into a laid-out ZVCoreTextData.
//
// A segment is an object with the keys "type" ("txt" or "img"; anything else is skipped),
// "content" and "color" (text), "img_name", "width", "height" and "IMG_TYPE" (picture; the
// kind "identity", "honor", "level" or "gift" sets the placeholder's metrics).
//
// Used on the main thread. The default colour of text without a colour travels with each
// call, so two layouts never borrow each other's colour.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/richtext/zv_core_text_data.h"
#include "danmaku/richtext/zv_frame_parser_config.h"
#include "platform/base/settings.h"
#include "platform/ui/attributed_text.h"

// The base attributes of a configuration.
struct ZVTextAttributes {
  platform::ui::Font font;
  double lineSpace = 0;
  std::optional<platform::ui::Color> foregroundColor;
};

class ZVFrameParser {
 public:
  static constexpr const char* kDefaultColor = "#ffffff";

  static ZVFrameParser& sharedInstance();

  // The default colour of the latest dispatching call (kept readable; layouts do not read it).
  std::string danmakuDefaultColorString = kDefaultColor;

  // ---- message lines ----
  // Nothing for a type outside 0-11 and for a system notice without content.
  static ZVCoreTextDataPtr layoutDataForDanmu(const ZVDanMuModel& model, const ZVFrameParserConfig& config,
                                              const std::optional<std::string>& danmakuDefaultColorString);
  static ZVCoreTextDataPtr layoutDataForDanmu(const ZVDanMuModel& model, const ZVFrameParserConfig& config);
  // Badges and name of a user card.
  static ZVCoreTextDataPtr parseUserInfo(const ZVDanMuModel& model, const ZVFrameParserConfig& config,
                                         const std::string& defaultColor = kDefaultColor);
  // The content with its emoticons as 18×18 pictures.
  static ZVCoreTextDataPtr parseDanMuContent(const ZVDanMuModel& model, const ZVFrameParserConfig& config,
                                             const std::string& defaultColor = kDefaultColor);
  // Emoticon code -> bundle picture name, read once from "expressionImage_custom.plist".
  static const std::map<std::string, std::string>& emoticonMap();

  // The segment list a message type is drawn from (nothing where no line is drawn).
  static std::optional<platform::Json> segmentsForDanmu(const ZVDanMuModel& model, const ZVFrameParserConfig& config);
  static platform::Json userInfoSegments(const ZVDanMuModel& model);
  static platform::Json contentSegments(const ZVDanMuModel& model, double emoticonSize);

  // The recipes by type, 0 to 11.
  ZVCoreTextDataPtr parseMessageSystemModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageGiftModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageChatModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageUserEnterModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageGiftTitleModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageJDCriticalModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageRankUpModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageRankWillUpModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageUpGradeModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageBroadcastRocketModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessageForbidModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);
  ZVCoreTextDataPtr parseMessagePraiseModel(const ZVDanMuModel& m, const ZVFrameParserConfig& c, const std::string& color);

  // ---- layout ----
  static ZVTextAttributes textAttributesForConfig(const ZVFrameParserConfig& config);
  static platform::ui::AttributedText textRunForSegment(const platform::Json& segment, const ZVFrameParserConfig& config,
                                                        const std::string& defaultColor = kDefaultColor);
  static platform::ui::AttributedText imageRunForSegment(const platform::Json& segment, const ZVFrameParserConfig& config);
  static ZVCoreTextDataPtr parseAttributedFromDataArray(const platform::Json& segments, const ZVFrameParserConfig& config,
                                                        const std::string& defaultColor = kDefaultColor);
  static ZVCoreTextDataPtr layoutDataForAttributedString(const platform::ui::AttributedText& text,
                                                         const ZVFrameParserConfig& config);
  // The layout of the whole text in (0, 0, width, height); a width of 0 or less is unbounded.
  static std::shared_ptr<platform::ui::TextLayout> frameForFramesetter(const platform::ui::AttributedText& text,
                                                                       platform::ui::Size size);

 private:
  ZVFrameParser() = default;
};

// Emoticon codes: "[", "emo", one or more "t", one or more ":", letters or digits, "]", in any case.
bool isEmoticonCode(const std::string& text);
// A property-list dictionary of texts (key -> string); nothing when the text is not one.
std::optional<std::map<std::string, std::string>> parsePropertyListDictionary(const std::string& xml);
