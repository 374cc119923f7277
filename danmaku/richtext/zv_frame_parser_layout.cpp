#include <limits>

#include "danmaku/richtext/zv_frame_parser.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/value.h"

namespace {

using platform::Json;
using platform::ui::AttributedText;
using platform::ui::Color;
using platform::ui::Font;

// Text runs are set at this size whatever the configuration says.
constexpr double kTextPointSize = 14;
// A negative stroke fills and outlines; its width is a percentage of the font size.
constexpr double kOutlineStrokeWidth = -0.6;

std::string text(const Json& segment, const char* key) {
  return platform::stringValue(platform::member(segment, key));
}

float number(const Json& segment, const char* key) {
  const Json& v = platform::member(segment, key);
  if (v.is_number()) return v.get<float>();
  if (v.is_string()) return static_cast<float>(platform::doubleValue(v));
  return 0.0f;
}

}  // namespace

ZVTextAttributes ZVFrameParser::textAttributesForConfig(const ZVFrameParserConfig& config) {
  ZVTextAttributes attributes;
  // "ArialMT" is Liberation Sans here, metric for metric.
  attributes.font = Font::named("ArialMT", config.fontSize);
  attributes.lineSpace = config.lineSpace;
  attributes.foregroundColor = config.textColor;
  return attributes;
}

AttributedText ZVFrameParser::textRunForSegment(const Json& segment, const ZVFrameParserConfig& config,
                                                const std::string& defaultColor) {
  ZVTextAttributes base = textAttributesForConfig(config);
  const Json& colour = platform::member(segment, "color");
  Color fg = zv::colorWithHexString(colour.is_string() ? colour.get<std::string>() : defaultColor);
  AttributedText run;
  run.lineSpacing = base.lineSpace;
  const Json& isolate = platform::member(segment, "isolate");
  run.appendText(text(segment, "content"), Font::named("ArialMT", kTextPointSize), fg,
                 isolate.is_boolean() && isolate.get<bool>());
  return run;
}

AttributedText ZVFrameParser::imageRunForSegment(const Json& segment, const ZVFrameParserConfig& config) {
  float width = number(segment, "width");
  float height = number(segment, "height");
  std::string kind = text(segment, "IMG_TYPE");
  float ascent, descent;
  if (kind == "gift") {
    ascent = height - 3.0f;
    descent = 3.0f;
  } else if (kind == "level") {
    ascent = height - 2.0f;
    descent = 2.0f;
  } else {
    ascent = 0.7f * height;
    descent = 0.3f * height;
  }
  AttributedText run;
  run.lineSpacing = textAttributesForConfig(config).lineSpace;
  run.appendImage({width, double(ascent) + double(descent)}, descent);
  return run;
}

namespace {
void append(AttributedText& into, const AttributedText& run) {
  for (const auto& r : run.runs()) {
    if (r.isImage) into.appendImage(r.imageSize, r.imageDescent);
    else into.appendText(r.text, r.font, r.color, r.isolated);
  }
}
}  // namespace

ZVCoreTextDataPtr ZVFrameParser::parseAttributedFromDataArray(const Json& segments, const ZVFrameParserConfig& config,
                                                              const std::string& defaultColor) {
  AttributedText string;
  string.lineSpacing = textAttributesForConfig(config).lineSpace;
  // The application's words keep their order whatever a stranger's words around them are.
  string.leftToRight = true;
  std::vector<ZVRichTextImageItem> items;
  if (segments.is_array()) {
    for (const Json& segment : segments) {
      std::string type = text(segment, "type");
      if (type == "txt") {
        append(string, textRunForSegment(segment, config, defaultColor));
      } else if (type == "img") {
        ZVRichTextImageItem item;
        item.name = text(segment, "img_name");
        item.position = static_cast<int64_t>(string.length());
        items.push_back(std::move(item));
        append(string, imageRunForSegment(segment, config));
      }
    }
  }
  ZVCoreTextDataPtr data = layoutDataForAttributedString(string, config);
  if (config.videoType == 1) {
    data->strokeColor = Color::black();
    data->strokeWidth = kOutlineStrokeWidth;
  }
  data->setImageArray(std::move(items));
  return data;
}

ZVCoreTextDataPtr ZVFrameParser::layoutDataForAttributedString(const AttributedText& text,
                                                               const ZVFrameParserConfig& config) {
  double unbounded = std::numeric_limits<double>::max();
  platform::ui::Size constraints{config.showType == 0 ? config.width : unbounded, unbounded};
  auto data = std::make_shared<ZVCoreTextData>();
  data->content = text;
  auto frame = frameForFramesetter(text, constraints);
  // Pango gives an empty text the height of a line; an empty line measures nothing.
  if (!text.empty()) {
    data->width = frame->size().width;
    data->height = frame->size().height;
  }
  data->setCtFrame(std::move(frame));
  return data;
}

std::shared_ptr<platform::ui::TextLayout> ZVFrameParser::frameForFramesetter(const AttributedText& text,
                                                                             platform::ui::Size size) {
  double width = size.width >= std::numeric_limits<double>::max() / 2 ? 0 : size.width;
  auto frame = std::make_shared<platform::ui::TextLayout>(text, width);
  // A wrapped row never ends with one character alone on its last line (the "击" of "3连击"
  // under the rest): laid out again as narrow as puts the character before it there too,
  // when that costs no line.
  const size_t n = text.length();
  if (width <= 0 || n < 3 || frame->lineCount() < 2) return frame;
  const auto last = frame->characterFrame(n - 1), before = frame->characterFrame(n - 2);
  if (!last || !before || last->y() <= before->y() + 0.5) return frame;
  const std::string plain = text.plainText();
  // Only a written character: a picture or a blank alone on a line is no orphan of the words.
  const bool written = !plain.empty() && plain.back() != ' ' && plain.back() != '\n' &&
                       !(plain.size() >= 3 && plain.compare(plain.size() - 3, 3, "\xEF\xBF\xBC") == 0);
  const double narrower = std::min(before->x(), before->maxX());
  if (!written || narrower <= width / 2) return frame;
  auto again = std::make_shared<platform::ui::TextLayout>(text, narrower);
  return again->lineCount() == frame->lineCount() ? again : frame;
}
