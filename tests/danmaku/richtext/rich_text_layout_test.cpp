// Layout of segment lists with real pango measurement, asserted as relations.
#include <gtest/gtest.h>

#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "platform/render/render.h"
#include "tests/danmaku/richtext/segments.h"

namespace {

using platform::Json;

Json txt(const std::string& content, const std::string& color = "") { return segments::T(content, color); }
Json img(const std::string& name, double w, double h, const std::string& kind = "") { return segments::I(name, w, h, kind); }

ZVCoreTextDataPtr lay(const Json& segments, ZVFrameParserConfig config = {}) {
  return ZVFrameParser::parseAttributedFromDataArray(segments, config);
}

const std::string kLong = "这是一条很长很长的弹幕消息，用来检查换行和测量是否正确 and some latin words too";

TEST(RichTextLayout, ShowTypeOneNeverWrapsAndShowTypeZeroWrapsByWholeLines) {
  ZVFrameParserConfig one;
  one.showType = 1;
  auto unbounded = lay(Json::array({txt(kLong)}), one);
  EXPECT_EQ(unbounded->ctFrame()->lineCount(), 1);
  EXPECT_GT(unbounded->width, 200);
  EXPECT_EQ(unbounded->width, unbounded->ctFrame()->size().width);  // the natural width, unchanged

  // Lines of one face measure alike (Chinese falls back to a taller face).
  auto single = lay(Json::array({txt("Ab")}));
  auto wrapped = lay(Json::array({txt("The quick brown fox jumps over the lazy dog and keeps running far away from here")}));
  int lines = wrapped->ctFrame()->lineCount();
  ASSERT_GE(lines, 2);
  EXPECT_LE(wrapped->width, 200);
  EXPECT_EQ(lay(Json::array({txt("Ab")}), one)->height, single->height);
  // Every further line adds one line height and the line space (1.0).
  EXPECT_NEAR(wrapped->height, lines * single->height + (lines - 1) * 1.0, 0.05);
}

// Whatever the width, a wrapped row's last line never holds one character alone: the gift
// row's "3连击" left its "击" under the rest at some widths.
TEST(RichTextLayout, NoWrappedRowEndsWithOneCharacterAloneOnItsLastLine) {
  const Json row = Json::array({txt("土豪"), txt("赠送给主播"), txt(" "), txt("飞机"), img("", 17, 17, "gift"), txt(" 3连击")});
  int orphansWithout = 0;
  for (double width = 80; width <= 200; width += 1) {  // the live chat's rows are wider still
    SCOPED_TRACE(width);
    ZVFrameParserConfig config;
    config.width = width;
    auto data = lay(row, config);
    const auto& frame = *data->ctFrame();
    const size_t n = data->content.length();
    const auto last = frame.characterFrame(n - 1), before = frame.characterFrame(n - 2);
    ASSERT_TRUE(last && before);
    EXPECT_NEAR(last->y(), before->y(), 0.5) << "the last character is alone on its line";
    // The same text laid out plainly at that width (what the row would have been).
    platform::ui::TextLayout plain(data->content, width);
    orphansWithout += plain.lineCount() > 1 && plain.characterFrame(n - 1)->y() > plain.characterFrame(n - 2)->y() + 0.5;
    EXPECT_EQ(frame.lineCount(), plain.lineCount());
  }
  EXPECT_GT(orphansWithout, 0) << "no width left a character alone: the case is not tried";
}

TEST(RichTextLayout, PlaceholderKindsSetAscentAndDescent) {
  // Pictures beside a reference picture of the plain kind (20 high: descent 6).
  struct Case {
    std::string kind;
    double w, h, descent;
  } cases[] = {{"gift", 17, 17, 3}, {"level", 40, 12, 2}, {"identity", 40, 20, 6}, {"honor", 20, 20, 6}, {"", 28, 28, 8.4}};
  for (const auto& c : cases) {
    auto data = lay(Json::array({txt("Ag"), img("ref", 20, 20), img("x", c.w, c.h, c.kind)}));
    ASSERT_EQ(data->imageArray().size(), 2u) << c.kind;
    const auto& ref = data->imageArray()[0].frame;
    const auto& pic = data->imageArray()[1].frame;
    EXPECT_NEAR(pic.height(), c.h, 1e-3) << c.kind;
    EXPECT_NEAR(pic.width(), c.w, 1e-3) << c.kind;
    // Both stand on the same baseline: their bottoms differ by the difference of descents.
    EXPECT_NEAR(pic.y() - ref.y(), 6 - c.descent, 0.01) << c.kind;
  }
}

TEST(RichTextLayout, PictureOnlyLineEmptyListAndOrderOfPictures) {
  auto pictures = lay(Json::array({img("a", 17, 17, "gift"), img("b", 28, 28)}));
  // Highest ascent (19.6) plus deepest descent (8.4).
  EXPECT_NEAR(pictures->height, 28, 0.05);
  EXPECT_NEAR(pictures->width, 45, 0.05);
  ASSERT_EQ(pictures->imageArray().size(), 2u);
  EXPECT_EQ(pictures->imageArray()[0].name, "a");
  EXPECT_EQ(pictures->imageArray()[0].position, 0);
  EXPECT_EQ(pictures->imageArray()[1].position, 1);
  EXPECT_NEAR(pictures->imageArray()[0].frame.x(), 0, 1e-6);
  EXPECT_NEAR(pictures->imageArray()[1].frame.x(), 17, 0.01);

  auto empty = lay(Json::array());
  EXPECT_EQ(empty->width, 0);
  EXPECT_EQ(empty->height, 0);
  EXPECT_TRUE(empty->imageArray().empty());

  // Unknown segment types are skipped; a picture without a name keeps its place.
  auto skipped = lay(Json::array({Json{{"type", "video"}, {"content", "x"}}, txt("ab"), Json{{"type", "img"}, {"width", 10}, {"height", 10}}}));
  ASSERT_EQ(skipped->imageArray().size(), 1u);
  EXPECT_EQ(skipped->imageArray()[0].name, "");
  EXPECT_EQ(skipped->imageArray()[0].position, 2);
  EXPECT_EQ(skipped->content.plainText(), "ab\xEF\xBF\xBC");
}

TEST(RichTextLayout, PictureWrappedToTheSecondLineTakesThatLinesOrigin) {
  auto data = lay(Json::array({txt(kLong.substr(0, 60)), img("first", 20, 20), txt(kLong), img("late", 20, 20)}));
  ASSERT_GE(data->ctFrame()->lineCount(), 3);
  const auto& first = data->imageArray()[0].frame;
  const auto& late = data->imageArray()[1].frame;
  EXPECT_GT(first.y(), late.y());  // y grows upwards: the later line is lower
  EXPECT_LT(late.y(), data->height / 2);
  EXPECT_LE(late.x() + late.width(), 200 + 1e-6);
  // A picture on the last line stands on that line: its bottom is one descent below the
  // last line's baseline, the same as a picture alone on a line of that text.
  auto lastLine = lay(Json::array({txt("A"), img("late", 20, 20)}));
  EXPECT_NEAR(late.y(), lastLine->imageArray()[0].frame.y(), 0.05);
}

int darkPixels(const platform::ui::ImagePtr& image, const platform::ui::Rect& pointRect) {
  int n = 0;
  double s = image->scale();
  for (int y = int(pointRect.minY() * s); y < int(pointRect.maxY() * s); ++y)
    for (int x = int(pointRect.minX() * s); x < int(pointRect.maxX() * s); ++x) {
      auto c = image->pixel(x, y);
      if (c.a > 0.5 && c.r < 0.6 && c.g < 0.6 && c.b < 0.6) ++n;
    }
  return n;
}

TEST(RichTextView, VideoTypeOneOutlinesTextNotPicturesAndOffsetRaisesBundlePictures) {
  ZVFrameParserConfig plain, outlined;
  outlined.videoType = 1;
  Json segments = Json::array({txt("Outlined 描边", "ffffff"), img("emot_ab001", 28, 28)});
  auto render = [&](const ZVFrameParserConfig& config) {
    auto data = lay(segments, config);
    auto view = std::make_shared<ZVRichTextView>(platform::ui::Rect(0, 0, data->width, data->height));
    view->setBackgroundColor(platform::ui::Color::white());
    view->setData(data);
    return std::make_pair(data, platform::render::renderView(*view, 2));
  };
  auto [data0, image0] = render(plain);
  auto [data1, image1] = render(outlined);
  platform::ui::Rect textArea(0, 0, data0->imageArray()[0].frame.x(), data0->height);
  EXPECT_EQ(darkPixels(image0, textArea), 0);  // white on white: nothing to see
  EXPECT_GT(darkPixels(image1, textArea), 50);  // the black outline shows the glyphs
  const auto& f = data0->imageArray()[0].frame;
  platform::ui::Rect pictureArea(f.x() + 1, data0->height - f.y() - f.height() + 1, f.width() - 2, f.height() - 2);
  EXPECT_EQ(darkPixels(image0, pictureArea), darkPixels(image1, pictureArea));

  // offsetY -3 draws bundle pictures 3 points higher than their frame.
  auto view = std::make_shared<ZVRichTextView>(platform::ui::Rect(0, 0, data0->width, data0->height));
  view->setData(data0);
  view->displayIfNeeded();
  auto drawnAt = [&] {
    for (const auto& op : view->lastDrawing())
      if (op.kind == platform::ui::DrawOp::DrawImage) return op.rect;
    return platform::ui::Rect();
  };
  platform::ui::Rect normal = drawnAt();
  EXPECT_NEAR(normal.y(), data0->height - f.y() - f.height(), 1e-9);
  view->offsetY = -3;
  view->setNeedsDisplay();
  view->displayIfNeeded();
  EXPECT_NEAR(drawnAt().y(), normal.y() - 3, 1e-9);
}

}  // namespace
