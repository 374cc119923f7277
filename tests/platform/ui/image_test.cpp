/*
 * Tests the image type: a drawn picture survives a PNG or JPEG round trip while truncated or junk
 * bytes decode to null, cropping clips to the bitmap and scale sets point size, and named images
 * resolve only inside the bundle.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "platform/ui/image.h"

namespace {

using namespace platform::ui;

TEST(Image, PngAndJpegRoundTripAndBrokenDataIsRefused) {
  ImageContext ctx({4, 2}, false, 1);
  ctx.fill(Rect(0, 0, 2, 2), Color::red());
  // The right half is half-transparent blue. PNG keeps alpha, so it must match exactly below; JPEG
  // is lossy, so only its red channel is checked loosely.
  ctx.fill(Rect(2, 0, 2, 2), Color(0, 0, 1, 0.5));
  auto img = ctx.image();
  auto png = Image::fromData(img->pngData());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixel(0, 0).rgba32(), 0xff0000ffu);
  EXPECT_EQ(png->pixel(3, 1).rgba32(), Color(0, 0, 1, 0.5).rgba32());
  auto jpegBytes = img->jpegData(0.9);
  ASSERT_GT(jpegBytes.size(), 100u);
  auto jpeg = Image::fromData(jpegBytes);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->size(), (Size{4, 2}));
  EXPECT_GT(jpeg->pixel(0, 0).r, 0.8);
  std::vector<uint8_t> broken = jpegBytes;
  // Twenty bytes keep the JPEG's start but cut away its data, so decoding must fail.
  broken.resize(20);
  EXPECT_EQ(Image::fromData(broken), nullptr);
  EXPECT_EQ(Image::fromData({1, 2, 3}), nullptr);
}

TEST(Image, CroppingClipsToTheBitmapAndScaleSetsPointSize) {
  // At scale 2 a 10-point square is backed by 20 pixels.
  auto img = Image::filled({10, 10}, Color::black(), 2);
  EXPECT_EQ(img->size(), (Size{10, 10}));
  EXPECT_EQ(img->pixelWidth(), 20);
  // The crop rect is in pixels here: 15 + 10 runs past the 20-pixel edge, so the result is clipped
  // to 15..20, five pixels wide.
  auto c = img->cropped(Rect(15, 15, 10, 10));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixelWidth(), 5);
  // A rect wholly outside the bitmap leaves nothing to crop and gives null.
  EXPECT_EQ(img->cropped(Rect(30, 30, 5, 5)), nullptr);
}

TEST(Image, NamedImagesComeFromTheBundleAndNamesCannotLeaveIt) {
  EXPECT_EQ(Image::named("../settings.default"), nullptr);
  EXPECT_EQ(Image::named("no_such_picture"), nullptr);
  auto img = Image::named("win");
  ASSERT_TRUE(img);
  EXPECT_GT(img->size().width, 0);
}

}  // namespace
