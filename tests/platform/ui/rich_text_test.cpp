/*
 * Checks how styled text with inline picture placeholders is laid out and drawn: where the
 * placeholder lands, the size of the line with and without a wrap width, and the pixels a draw
 * leaves in an image context.
 */
#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "platform/ui/attributed_text.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

// Shared fixture: a two-character name, one 20 by 20 picture placeholder, then nine characters of
// message.
AttributedText chatLine() {
  AttributedText t;
  t.appendText("主播", Font::system(14), Color::rgb255(0xfa, 0x7d, 0x3c));
  t.appendImage({20, 20}, 4);
  t.appendText(": 欢迎来到直播间", Font::system(14), Color::black());
  return t;
}

TEST(RichText, PlaceholdersTakeTheirSizeInTheLine) {
  AttributedText t = chatLine();
  // The name's 2 characters, 1 for the placeholder, and 9 for ": " plus seven Chinese characters
  // give 12.
  EXPECT_EQ(t.length(), 2u + 1 + 9);
  EXPECT_EQ(t.imageCount(), 1u);
  TextLayout one(t, 0);
  EXPECT_EQ(one.lineCount(), 1);
  ASSERT_EQ(one.imageFrames().size(), 1u);
  EXPECT_EQ(one.imagePositions().at(0), 2u);
  double nameWidth = measureLine("主播", Font::system(14)).width;
  // The picture starts where the name ends, so its x equals the name's measured width.
  EXPECT_NEAR(one.imageFrames()[0].x(), nameWidth, 0.5);
  EXPECT_EQ(one.imageFrames()[0].size, (Size{20, 20}));
  EXPECT_GE(one.size().height, 20);
  double plainWidth = measureLine("主播: 欢迎来到直播间", Font::system(14)).width;
  // The line is as wide as the text alone plus the 20-point picture, so the placeholder takes room
  // as a character would.
  EXPECT_NEAR(one.size().width, plainWidth + 20, 1.0);
  // A point in the middle of the picture resolves to the placeholder's own character index, 2.
  EXPECT_EQ(one.characterIndexAt({nameWidth + 10, one.imageFrames()[0].midY()}), 2u);

  // A wrap width of 80 breaks the line, keeps every line within 80 and makes the block taller than
  // the single line.
  TextLayout wrapped(t, 80);
  EXPECT_GT(wrapped.lineCount(), 1);
  EXPECT_LE(wrapped.size().width, 80);
  EXPECT_GT(wrapped.size().height, one.size().height);
}

TEST(RichText, DrawsTextAndPicturesWhereTheLayoutPutThem) {
  TextLayout layout(chatLine(), 0);
  ImageContext ctx({200, 40}, false, 1);
  ctx.fill(Rect(0, 0, 200, 40), Color::white());
  GraphicsContext g(ctx.cairo());
  // The picture list fills placeholders in order; here a single red square goes to the only one.
  layout.draw(g, {0, 5}, {Image::filled({20, 20}, Color::red())}, Color::black());
  auto img = ctx.image();
  Rect f = layout.imageFrames()[0].offsetBy(0, 5);
  EXPECT_EQ(img->pixel(int(f.midX()), int(f.midY())).rgba32(), 0xff0000ffu);
  int ink = 0;
  // Counts dark pixels to the right of the picture, where only the black message text can put
  // them.
  for (int x = int(f.maxX()) + 2; x < 190; ++x)
    for (int y = 5; y < 35; ++y) ink += img->pixel(x, y).r < 0.5;
  EXPECT_GT(ink, 100);
  img->writePng(testsupport::UiHarness::snapshotDir() + "/rich_text_line.png");
}

// A chat line with an emoji: the emoji comes from the colour font, drawn in its own colours
// rather than in the line's black.
TEST(RichText, EmojiInAChatLineDrawInColour) {
  AttributedText t;
  t.appendText("roadstar: hi \xF0\x9F\x91\x8D", Font::system(20), Color::black());
  TextLayout layout(t, 0);
  ImageContext ctx({200, 40}, false, 2);
  ctx.fill(Rect(0, 0, 200, 40), Color::white());
  GraphicsContext g(ctx.cairo());
  layout.draw(g, {0, 5}, {}, Color::black());
  auto img = ctx.image();
  int coloured = 0;
  for (int x = 0; x < img->pixelWidth(); ++x)
    for (int y = 0; y < img->pixelHeight(); ++y) {
      const Color c = img->pixel(x, y);
      coloured += c.r > 0.8 && c.g > 0.55 && c.b < 0.4;  // the thumb's yellow
    }
  EXPECT_GT(coloured, 50);
  img->writePng(testsupport::UiHarness::snapshotDir() + "/rich_text_emoji.png");
}

}  // namespace
