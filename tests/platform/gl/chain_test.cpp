/*
 * Tests the GL picture chain on the shared context. A PixelBufferInput hands each frame to its
 * targets: ImageFilter, PreviewView or a probe. The tests read the result back as a BGRA picture
 * and compare sampled pixels with near. The cases cover the eight rotation codes, the three fill
 * modes, drawing only while shown and at the display rate, and framebuffer reuse through the
 * context's cache. They also check when a filter hands its input framebuffer on instead of
 * drawing. Test pictures come from quadrants and makeBGRA, and pixels are sampled with pixelAt.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gl/context.h"
#include "platform/gl/image_filter.h"
#include "platform/gl/pixel_buffer_input.h"
#include "platform/gl/pixel_transfer.h"
#include "platform/gl/preview_view.h"
#include "tests/platform/gl/gl_test_support.h"
#include "tests/platform/gl/png_snapshot.h"

namespace {

using namespace platform::gl;
using namespace zvtest;

TEST(GlContext, ComesUpSurfacelessAndRunsReentrantOnItsQueue) {
  Context& context = Context::shared();
  ASSERT_TRUE(context.valid());
  EXPECT_FALSE(context.renderer().empty());
  bool inner = false;
  context.runSync([&] {
    EXPECT_TRUE(context.isOnQueue());
    // A nested runSync from the context's own queue runs its block at once; isOnQueue is true only
    // inside.
    context.runSync([&] { inner = true; });  // runs at once, no deadlock
  });
  EXPECT_TRUE(inner);
  EXPECT_FALSE(context.isOnQueue());
}

// The colours expected near the four corners of the output for one rotation code.
struct RotationCase {
  int rotation;
  Rgb tl, tr, bl, br;
};

TEST(GlChain, TextureCoordinatesTurnThePictureForEachRotationCode) {
  // Case 0 gives the picture's own layout, red, green, blue and white from top-left to
  // bottom-right; each other code lists where those four colours land.
  const RotationCase cases[] = {
      {0, kRed, kGreen, kBlue, kWhite},   {1, kGreen, kWhite, kRed, kBlue},
      {2, kBlue, kRed, kWhite, kGreen},   {3, kBlue, kWhite, kRed, kGreen},
      {4, kGreen, kRed, kWhite, kBlue},   {5, kRed, kBlue, kGreen, kWhite},
      {6, kWhite, kGreen, kBlue, kRed},   {7, kWhite, kBlue, kGreen, kRed},
  };
  auto input = std::make_shared<PixelBufferInput>();
  auto filter = std::make_shared<ImageFilter>();
  auto view = std::make_shared<PreviewView>();
  input->addTarget(filter);
  filter->addTarget(view);
  auto picture = quadrants(64, 32);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    // Each case uses the rotation code as its frame time, so the eight frames have distinct times
    // at 30 a second.
    ASSERT_TRUE(input->processPixelBuffer(*picture, MediaTime::make(c.rotation, 30), c.rotation));
    auto out = view->snapshot();
    ASSERT_TRUE(out);
    // A code that turns the picture a quarter swaps width and height, so 64x32 comes out as 32x64.
    const bool swapped = rotationSwapsWidthAndHeight(c.rotation);
    ASSERT_EQ(out->width(), swapped ? 32 : 64);
    ASSERT_EQ(out->height(), swapped ? 64 : 32);
    const int w = out->width(), h = out->height();
    // Samples sit two pixels in from each corner, inside the quadrant.
    EXPECT_TRUE(near(pixelAt(*out, 2, 2), c.tl));
    EXPECT_TRUE(near(pixelAt(*out, w - 3, 2), c.tr));
    EXPECT_TRUE(near(pixelAt(*out, 2, h - 3), c.bl));
    EXPECT_TRUE(near(pixelAt(*out, w - 3, h - 3), c.br));
  }
}

TEST(GlPreview, FillModesStretchFitAndFill) {
  auto input = std::make_shared<PixelBufferInput>();
  auto view = std::make_shared<PreviewView>(64, 64);
  input->addTarget(view);
  // 2:1 picture: left half red, right half green, a blue band in the middle third.
  auto picture = makeBGRA(128, 64, [](int x, int) {
    // Columns 43 to 84 of 128, about the middle third.
    if (x >= 43 && x < 85) return kBlue;
    return x < 64 ? kRed : kGreen;
  });

  // Stretch maps 128x64 onto 64x64, so the left edge stays red and the right edge green.
  view->setImageFillMode(kFillStretch);
  input->processPixelBuffer(*picture, MediaTime::make(1, 30));
  auto stretched = view->snapshot();
  EXPECT_TRUE(near(pixelAt(*stretched, 1, 1), kRed));
  EXPECT_TRUE(near(pixelAt(*stretched, 62, 62), kGreen));

  view->setImageFillMode(kFillFit);
  input->processPixelBuffer(*picture, MediaTime::make(2, 30));
  auto fitted = view->snapshot();
  writeSnapshot(*fitted, "gl_preview_fit");
  // Fit keeps 2:1: the picture becomes 64x32, centred, leaving 16 black rows above and below,
  // where rows 4 and 60 lie.
  EXPECT_TRUE(near(pixelAt(*fitted, 32, 4), kBlack));  // letterbox above
  EXPECT_TRUE(near(pixelAt(*fitted, 32, 60), kBlack));  // and below
  EXPECT_TRUE(near(pixelAt(*fitted, 1, 32), kRed));
  EXPECT_TRUE(near(pixelAt(*fitted, 62, 32), kGreen));

  view->setImageFillMode(kFillFill);
  input->processPixelBuffer(*picture, MediaTime::make(3, 30));
  auto filled = view->snapshot();
  // The middle half of the picture fills the view: blue centre, red and green only at the rims.
  EXPECT_TRUE(near(pixelAt(*filled, 32, 2), kBlue));
  EXPECT_TRUE(near(pixelAt(*filled, 1, 62), kRed));
  EXPECT_TRUE(near(pixelAt(*filled, 62, 62), kGreen));
  EXPECT_TRUE(near(pixelAt(*filled, 20, 32), kBlue));
}

TEST(GlPreview, DrawsOnlyWhileShownAndAtMostAtTheDisplayRate) {
  auto input = std::make_shared<PixelBufferInput>();
  auto view = std::make_shared<PreviewView>(32, 32);
  input->addTarget(view);
  auto picture = quadrants(32, 32);
  // Read before the hidden frames, so the check below can see that an undrawn frame's framebuffer
  // went back to the cache.
  const size_t cached = Context::shared().framebufferCache().cachedCount();

  view->setShown(false);
  for (int i = 1; i <= 3; ++i) input->processPixelBuffer(*picture, MediaTime::make(i, 30));
  EXPECT_EQ(view->framesReceived(), 3u);
  // Hidden, the view receives all three frames, draws none, and has no snapshot.
  EXPECT_EQ(view->framesDrawn(), 0u);
  EXPECT_EQ(view->snapshot(), nullptr);
  // An undrawn frame is let go at once, not held until the next one.
  EXPECT_EQ(Context::shared().framebufferCache().cachedCount(), cached + 1);

  view->setShown(true);
  // 240 frames a second: one in four is drawn at a 60 Hz display; 30 a second: every one.
  for (int i = 0; i < 8; ++i) input->processPixelBuffer(*picture, MediaTime::make(1000 + i, 240));
  // Eight frames at 240 a second span 1/30 s, two 60 Hz display intervals, so two are drawn.
  EXPECT_EQ(view->framesDrawn(), 2u);
  for (int i = 0; i < 4; ++i) input->processPixelBuffer(*picture, MediaTime::make(100 + i, 30));
  // Each 30-a-second frame falls in a new display interval: 2 + 4 = 6 drawn, and 3 + 8 + 4 = 15
  // received.
  EXPECT_EQ(view->framesDrawn(), 6u);
  EXPECT_EQ(view->framesReceived(), 15u);
  auto shown = view->snapshot();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(near(pixelAt(*shown, 2, 2), kRed));
}

TEST(GlChain, FramebuffersGoBackToTheCacheAndAreReused) {
  auto input = std::make_shared<PixelBufferInput>();
  auto filter = std::make_shared<ImageFilter>();
  auto view = std::make_shared<PreviewView>();
  input->addTarget(filter);
  filter->addTarget(view);
  auto picture = quadrants(48, 48);
  for (int i = 0; i < 2; ++i) input->processPixelBuffer(*picture, MediaTime::make(i, 30));
  // Read after two frames, once the chain holds all the framebuffers it needs; eight more frames
  // must leave the count unchanged, each framebuffer going back and being reused.
  size_t cached = Context::shared().framebufferCache().cachedCount();
  for (int i = 2; i < 10; ++i) input->processPixelBuffer(*picture, MediaTime::make(i, 30));
  EXPECT_EQ(Context::shared().framebufferCache().cachedCount(), cached);
  // Removing the view leaves the filter with no targets.
  filter->removeTarget(view);
  EXPECT_TRUE(filter->targets().empty());
}

// Compares only plane 0 row by row over width*4 bytes, stepping each buffer by its own bytesPerRow
// so any padding at the row ends is not compared.
bool samePicture(const platform::media::PixelBuffer& a, const platform::media::PixelBuffer& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.planeData(0) + size_t(y) * a.bytesPerRow(0), b.planeData(0) + size_t(y) * b.bytesPerRow(0),
                    size_t(a.width()) * 4) != 0)
      return false;
  return true;
}

// Records the framebuffer it is handed and reads its picture back.
struct FramebufferProbe : ImageInput {
  FramebufferPtr received;
  platform::media::PixelBufferRef picture;
  void setInputFramebuffer(const FramebufferPtr& framebuffer, int) override { received = framebuffer; }
  void setInputSize(const Size&, int) override {}
  void setInputRotation(int, int) override {}
  void newFrameReadyAtTime(const MediaTime&, int) override {
    // Runs when the frame is announced, after setInputFramebuffer has stored received; the picture
    // is sized to that framebuffer, and activate is called first so the readback reads from it.
    picture = platform::media::PixelBuffer::create(received->width(), received->height(),
                                                   platform::media::PixelFormat::BGRA);
    received->activate();
    readFramebufferIntoBGRA(*picture);
  }
};

TEST(GlChain, PassThroughHandsAnUnturnedInputOnAndDrawsOnlyWhenThePictureChanges) {
  struct Case {
    const char* fragment;
    int rotation;
    bool forwarded;
  };
  // Only the passthrough shader with no rotation lets the filter hand the input framebuffer on
  // unchanged, the same pointer the first probe got; a rotation, a flip or another shader makes it
  // draw into a new one.
  const Case cases[] = {{kPassthroughFragmentShader, kNoRotation, true},
                        {kPassthroughFragmentShader, kRotateRight, false},
                        {kPassthroughFragmentShader, kFlipHorizontal, false},
                        {kColorSwizzlingFragmentShader, kNoRotation, false}};
  auto picture = quadrants(64, 32);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rotation << (c.forwarded ? " forwarded" : " drawn"));
    // A fresh chain for each case, so no framebuffer or state carries over; first receives the
    // input framebuffer directly, for the pointer comparison.
    auto input = std::make_shared<PixelBufferInput>();
    auto first = std::make_shared<FramebufferProbe>();
    auto filter = std::make_shared<ImageFilter>(c.fragment);
    auto probe = std::make_shared<FramebufferProbe>();
    input->addTarget(first);
    input->addTarget(filter);
    filter->addTarget(probe);
    ASSERT_TRUE(input->processPixelBuffer(*picture, MediaTime::make(1, 30), c.rotation));
    ASSERT_TRUE(probe->picture);
    EXPECT_EQ(probe->received == first->received, c.forwarded);
    // Compared by pointer, as c.fragment is always one of the named shader strings.
    if (c.rotation == kNoRotation && c.fragment == kPassthroughFragmentShader) {
      // Bit for bit the input, alpha included.
      EXPECT_TRUE(samePicture(*probe->picture, *picture));
    }
  }
}

}  // namespace
