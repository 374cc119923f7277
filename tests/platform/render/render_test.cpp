#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/render.h"
#include "platform/ui/attributed_text.h"
#include "platform/ui/bitmap_memory.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

// Counts pixels of a region darker than the threshold (text ink on a light ground).
int inked(const Image& img, Rect r) {
  int n = 0;
  for (int y = int(r.y()); y < int(r.maxY()); ++y)
    for (int x = int(r.x()); x < int(r.maxX()); ++x) {
      Color c = img.pixel(x, y);
      if (c.a > 0.5 && c.r + c.g + c.b < 1.5) ++n;
    }
  return n;
}

TEST(Render, ColoursCornersAlphaAndHiddenViews) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  root->setBackgroundColor(Color::white());
  auto box = std::make_shared<View>(Rect(10, 10, 40, 40));
  box->setBackgroundColor(Color::red());
  box->setCornerRadius(10);
  auto faded = std::make_shared<View>(Rect(60, 10, 30, 30));
  faded->setBackgroundColor(Color::black());
  faded->setAlpha(0.5);
  auto hidden = std::make_shared<View>(Rect(60, 60, 30, 30));
  hidden->setBackgroundColor(Color::black());
  hidden->setHidden(true);
  root->addSubview(box);
  root->addSubview(faded);
  root->addSubview(hidden);
  auto img = platform::render::renderView(*root, 1);
  ASSERT_EQ(img->pixelWidth(), 100);
  EXPECT_EQ(img->pixel(30, 30).rgba32(), 0xff0000ffu);
  EXPECT_EQ(img->pixel(10, 10).rgba32(), 0xffffffffu);  // outside the rounded corner
  EXPECT_NEAR(img->pixel(75, 25).r, 0.5, 0.01);
  EXPECT_EQ(img->pixel(75, 75).rgba32(), 0xffffffffu);
}

TEST(Render, ChineseAndLatinTextLeaveInkAndSnapshotsAreWritten) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 200, 60));
  root->setBackgroundColor(Color::white());
  auto zh = std::make_shared<Label>(Rect(0, 0, 200, 30));
  zh->setText("岚舟直播伴侣");
  zh->setFont(Font::system(18));
  auto en = std::make_shared<Label>(Rect(0, 30, 200, 30));
  en->setText("Arial 18");
  en->setFont(Font::named("Arial", 18));
  root->addSubview(zh);
  root->addSubview(en);
  auto img = platform::render::renderView(*root, 1);
  EXPECT_GT(inked(*img, Rect(0, 0, 120, 30)), 150);
  EXPECT_GT(inked(*img, Rect(0, 30, 120, 30)), 60);
  EXPECT_EQ(inked(*img, Rect(130, 0, 70, 60)), 0);
  h.window()->setBackgroundColor(Color::white());
  h.window()->addSubview(root);
  auto path = h.snapshot("render_text");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(Image::fromFile(path));
  EXPECT_TRUE(platform::render::snapshot(*root, testsupport::UiHarness::snapshotDir(), "../escape").empty());
}

TEST(Render, LabelShadowDrawsUnderTheGlyphsOnlyWhenSet) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 100, 80));
  root->setBackgroundColor(Color::white());
  auto plain = std::make_shared<Label>(Rect(0, 0, 100, 40));
  auto shadowed = std::make_shared<Label>(Rect(0, 40, 100, 40));
  for (const auto& l : {plain, shadowed}) {
    l->setText("EHL");  // flat bottoms: the lowest ink row is the baseline
    l->setFont(Font::system(18));
    root->addSubview(l);
  }
  EXPECT_TRUE(plain->shadowColor().isNull());
  EXPECT_EQ(plain->shadowOffset(), (Size{0, -1}));
  shadowed->setShadowColor(Color::black());
  shadowed->setShadowOffset({0, 3});
  EXPECT_EQ(shadowed->shadowColor(), Color::black());
  EXPECT_EQ(shadowed->shadowOffset(), (Size{0, 3}));
  // The lowest inked row of each label, relative to its top.
  auto lowest = [](const Image& img, double top) {
    int low = -1;
    for (int y = 0; y < 40; ++y)
      if (inked(img, Rect(0, top + y, 100, 1)) > 0) low = y;
    return low;
  };
  auto img = platform::render::renderView(*root, 1);
  int plainLow = lowest(*img, 0);
  ASSERT_GT(plainLow, 0);
  EXPECT_EQ(lowest(*img, 40), plainLow + 3);
  // Just below the glyphs: dark under the shadowed label, white under the plain one.
  EXPECT_EQ(inked(*img, Rect(0, plainLow + 1, 100, 3)), 0);
  EXPECT_GT(inked(*img, Rect(0, 40 + plainLow + 1, 100, 3)), 20);

  shadowed->setShadowColor(Color{});  // back to none
  img = platform::render::renderView(*root, 1);
  EXPECT_EQ(lowest(*img, 40), plainLow);
}

// The ink of a label drawn at scale 2 on white, and the box around it in pixels.
struct Ink {
  int count = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};
// The box of the pixels that pass `inked` (in rows [top, bottom)).
template <class Inked>
Ink inkBox(const Image& img, Inked inked, int top = 0, int bottom = 1 << 20) {
  Ink ink;
  for (int y = std::max(top, 0); y < std::min(bottom, img.pixelHeight()); ++y)
    for (int x = 0; x < img.pixelWidth(); ++x) {
      if (!inked(img.pixel(x, y))) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

Ink inkOf(Label& label, Size canvas) {
  auto root = std::make_shared<View>(Rect(0, 0, canvas.width, canvas.height));
  root->setBackgroundColor(Color::white());
  root->addSubview(label.shared_from_this());
  auto img = platform::render::renderView(*root, 2);
  label.removeFromSuperview();
  return inkBox(*img, [](Color c) { return c.r + c.g + c.b < 1.5; });
}

TEST(Render, OneLineInAFrameOfItsMeasuredWidthAndTheFontsSizeLosesNoGlyph) {
  testsupport::UiHarness h;
  const Font font = Font::system(14);
  for (const char* text : {"直播中", "观众ab", "HEL", "本场收获"}) {
    SCOPED_TRACE(text);
    // The same line with room all round, and in the tight frame screens give it.
    auto roomy = std::make_shared<Label>(Rect(10, 10, 200, 40));
    const Size measured = measureLine(text, font);
    auto tight = std::make_shared<Label>(Rect(10, 20, measured.width, 14));
    for (const auto& l : {roomy, tight}) {
      l->setText(text);
      l->setFont(font);
    }
    const Ink full = inkOf(*roomy, {240, 60}), cut = inkOf(*tight, {240, 60});
    ASSERT_GT(full.count, 50);
    // Antialiased edges may lose a trace where a glyph touches the frame; a glyph or a
    // strip of them may not.
    EXPECT_GE(cut.count, full.count * 97 / 100);
    EXPECT_EQ(cut.right - cut.left, full.right - full.left);
    EXPECT_GE(cut.bottom - cut.top, full.bottom - full.top - 1);
  }
}

TEST(Render, OneLineTooLongIsCutAtTheEdgeAndAlignedLinesKeepTheirPlace) {
  testsupport::UiHarness h;
  const Font font = Font::system(14);
  auto label = std::make_shared<Label>(Rect(0, 0, 100, 20));
  label->setFont(font);
  label->setText("HEL");
  const double width = measureLine("HEL", font).width;
  struct Case {
    TextAlignment alignment;
    double left;  // where the line starts, in points
  } cases[] = {{TextAlignment::Left, 0}, {TextAlignment::Center, (100 - width) / 2}, {TextAlignment::Right, 100 - width}};
  for (const auto& c : cases) {
    label->setTextAlignment(c.alignment);
    const Ink ink = inkOf(*label, {100, 20});
    EXPECT_NEAR(ink.left / 2.0, c.left, 2.5) << int(c.alignment);
  }
  // Too long for one line: the start shows on the first line, nothing wraps below it.
  label->setTextAlignment(TextAlignment::Left);
  label->setText("HELHELHELHELHELHELHELHEL");
  label->setFrame(Rect(0, 0, 100, 40));
  const Ink ink = inkOf(*label, {100, 40});
  EXPECT_GT(ink.right, 180);
  EXPECT_LT(ink.bottom - ink.top, 2 * 14);
}

TEST(Render, SelectedSegmentShowsItsTitleAgainstALightTint) {
  testsupport::UiHarness h;
  auto bar = std::make_shared<View>(Rect(0, 0, 160, 40));
  const Color barColor(0.9, 0.2, 0.2);
  bar->setBackgroundColor(barColor);
  auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"我的礼物", "收到的"}, Rect(0, 6, 160, 28));
  segments->tintColor = Color::white();
  segments->setSelectedSegmentIndex(0);
  bar->addSubview(segments);
  auto img = platform::render::renderView(*bar, 2);
  // Pixels of the bar's colour and of the tint inside each segment (inset from the border).
  auto count = [&](Rect r, Color c) {
    int n = 0;
    for (int y = int(r.y() * 2); y < int(r.maxY() * 2); ++y)
      for (int x = int(r.x() * 2); x < int(r.maxX() * 2); ++x) {
        Color p = img->pixel(x, y);
        if (std::abs(p.r - c.r) < 0.1 && std::abs(p.g - c.g) < 0.1 && std::abs(p.b - c.b) < 0.1) ++n;
      }
    return n;
  };
  const Rect selected(3, 9, 74, 22), other(83, 9, 74, 22);
  // The selected segment: a white fill with its title cut out in the bar's colour.
  EXPECT_GT(count(selected, Color::white()), 2000);
  EXPECT_GT(count(selected, barColor), 100);
  // The other one: the white title on the bar.
  EXPECT_GT(count(other, barColor), 2000);
  EXPECT_GT(count(other, Color::white()), 50);
  h.window()->addSubview(bar);
  h.snapshot("render_segmented_light_tint");
}

// Ink of an image: any pixel not transparent.
Ink inkOfImage(const Image& img) {
  return inkBox(img, [](Color c) { return c.a >= 0.5; });
}

TEST(Render, ARichTextDrawnAgainFromItsBitmapMatchesADirectDrawing) {
  testsupport::UiHarness h;
  AttributedText text;
  text.appendText("观众3001：", Font::system(14), Color(1, 0.8, 0));
  text.appendText("这波操作太秀了 666", Font::system(14), Color::white());
  TextLayout layout(text, 200);
  const Color outline = Color::black().withAlpha(0.6);
  // A plain colour as source lets the bitmap stand in; a pattern of the same colour is drawn
  // straight, glyph by glyph.
  auto draw = [&](Point origin, bool direct, Color colour) {
    ImageContext ctx({240, 60}, false, 2);
    cairo_t* cr = ctx.cairo();
    cairo_pattern_t* pattern = nullptr;
    if (direct) {
      cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
      cairo_t* oc = cairo_create(one);
      setColor(oc, colour);
      cairo_paint(oc);
      cairo_destroy(oc);
      pattern = cairo_pattern_create_for_surface(one);
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
      cairo_surface_destroy(one);
      cairo_set_source(cr, pattern);
    } else {
      setColor(cr, colour);
    }
    GraphicsContext gc(cr);
    layout.draw(gc, origin, {}, outline, 2);
    if (pattern) cairo_pattern_destroy(pattern);
    return ctx.image();
  };
  for (Point origin : {Point{10, 20}, Point{10.3, 20.6}, Point{11.9, 20.1}}) {
    SCOPED_TRACE(origin.x);
    const Ink straight = inkOfImage(*draw(origin, true, Color::white()));
    const Ink first = inkOfImage(*draw(origin, false, Color::white()));
    const Ink again = inkOfImage(*draw(origin, false, Color::white()));
    ASSERT_GT(straight.count, 500);
    EXPECT_EQ(again.count, first.count);
    EXPECT_NEAR(first.count, straight.count, straight.count / 20);
    EXPECT_NEAR(first.left, straight.left, 1);
    EXPECT_NEAR(first.right, straight.right, 1);
    EXPECT_NEAR(first.top, straight.top, 1);
    EXPECT_NEAR(first.bottom, straight.bottom, 1);
  }
  // Another outline colour is never served from the old bitmap.
  auto plain = [&] {
    ImageContext ctx({240, 60}, false, 2);
    GraphicsContext gc(ctx.cairo());
    setColor(ctx.cairo(), Color::white());
    layout.draw(gc, {10, 20}, {}, Color::red(), 2);
    return ctx.image();
  }();
  const Ink red = inkBox(*plain, [](Color c) { return c.a > 0.9 && c.r > 0.9 && c.g < 0.2 && c.b < 0.2; });
  EXPECT_GT(red.count, 50);
}

std::string repeated(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// The outline is the plain glyphs' shape grown around them, never a stroke of their paths: the
// text gains a rim of the outline colour as wide as asked, and colour glyphs (emoji) none.
TEST(Render, AnOutlineRimsPlainGlyphsAndLeavesColourGlyphsAlone) {
  testsupport::UiHarness h;
  const Color rim(0, 0, 1, 1);
  auto isRim = [](Color c) { return c.a > 0.8 && c.b > 0.8 && c.r < 0.3 && c.g < 0.3; };
  struct Case {
    const char* name;
    std::string text;
    bool rimmed;  // false: the outlined drawing is the plain one, pixel for pixel
  } cases[] = {
      {"a chat line of 300 emoji", repeated("\U0001F600\U0001F389\U0001F338\U0001F680", 75), false},
      {"Chinese and digits", "观众：这波操作太秀了 666", true},
      {"Latin letters", "Outlined text, readable on video", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttributedText text;
    text.appendText(c.text, Font::system(14), Color::white());
    TextLayout layout(text, 230);
    const Size canvas(layout.size().width + 8, layout.size().height + 8);
    auto draw = [&](Color outline) {
      ImageContext ctx(canvas, false, 2);
      setColor(ctx.cairo(), Color::white());
      GraphicsContext gc(ctx.cairo());
      layout.draw(gc, {4, 4}, {}, outline, 2);
      return ctx.image();
    };
    const ImagePtr plain = draw(Color()), outlined = draw(rim);
    const Ink plainInk = inkOfImage(*plain), outlinedInk = inkOfImage(*outlined), rimInk = inkBox(*outlined, isRim);
    ASSERT_GT(plainInk.count, 100);
    if (!c.rimmed) {
      int differing = 0;
      for (int y = 0; y < plain->pixelHeight(); ++y)
        for (int x = 0; x < plain->pixelWidth(); ++x) {
          const Color a = plain->pixel(x, y), b = outlined->pixel(x, y);
          if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) ++differing;
        }
      EXPECT_EQ(differing, 0);
      continue;
    }
    EXPECT_GT(rimInk.count, plainInk.count / 4);
    // One point (two pixels) of rim beyond the glyphs' ink on every side.
    EXPECT_NEAR(outlinedInk.left, plainInk.left - 2, 1);
    EXPECT_NEAR(outlinedInk.right, plainInk.right + 2, 1);
    EXPECT_NEAR(outlinedInk.top, plainInk.top - 2, 1);
    EXPECT_NEAR(outlinedInk.bottom, plainInk.bottom + 2, 1);
  }
}

// A layout's bitmap may be drawn in memory another layout's bitmap had: nothing of the earlier
// drawing shows in the later one, which is the same as when drawn in fresh memory.
TEST(Render, ABitmapInTheMemoryOfAnEarlierOneShowsNothingOfIt) {
  testsupport::UiHarness h;
  auto layoutOf = [](const std::string& s) {
    AttributedText text;
    text.appendText(s, Font::system(14), Color::white());
    return std::make_unique<TextLayout>(text, 230);
  };
  const std::string sparse = "观众：好", dense = repeated("齉龘麤鬱爨纛", 8);
  auto draw = [&](const TextLayout& layout) {
    ImageContext ctx({240, 60}, false, 2);
    setColor(ctx.cairo(), Color::white());
    GraphicsContext gc(ctx.cairo());
    layout.draw(gc, {4, 4}, {}, Color(0, 0, 1, 1), 2);
    return ctx.image();
  };
  const ImagePtr fresh = draw(*layoutOf(sparse));
  // Dense rows drawn and let go, so that their memory is there for the next bitmaps.
  for (int i = 0; i < 4; ++i) draw(*layoutOf(dense));
  const ImagePtr reused = draw(*layoutOf(sparse));
  ASSERT_EQ(reused->pixelWidth(), fresh->pixelWidth());
  ASSERT_EQ(reused->pixelHeight(), fresh->pixelHeight());
  int differing = 0;
  for (int y = 0; y < fresh->pixelHeight(); ++y)
    for (int x = 0; x < fresh->pixelWidth(); ++x) differing += fresh->pixel(x, y).rgba32() != reused->pixel(x, y).rgba32();
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inkOfImage(*fresh).count, 50);
}

TEST(Render, AViewRenderedInTheMemoryOfAnEarlierImageShowsNothingOfIt) {
  testsupport::UiHarness h;
  auto opaque = std::make_shared<View>(Rect(0, 0, 120, 80));
  opaque->setBackgroundColor(Color(1, 0, 0, 1));
  auto clear = std::make_shared<View>(Rect(0, 0, 120, 80));
  auto half = std::make_shared<View>(Rect(0, 0, 60, 40));
  half->setBackgroundColor(Color(0, 0, 1, 1));
  clear->addSubview(half);
  // Opaque images made and let go, so that their memory is there for the next ones.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(platform::render::renderView(*opaque, 2)->pixel(10, 10).rgba32(), Color(1, 0, 0, 1).rgba32());
  const ImagePtr image = platform::render::renderView(*clear, 2);
  ASSERT_EQ(image->pixelWidth(), 240);
  int red = 0, blue = 0;
  for (int y = 0; y < image->pixelHeight(); ++y)
    for (int x = 0; x < image->pixelWidth(); ++x) {
      const Color c = image->pixel(x, y);
      red += c.r > 0.5;
      blue += c.b > 0.5 && c.a > 0.5;
    }
  EXPECT_EQ(red, 0);
  EXPECT_EQ(blue, 120 * 80);
}

TEST(Render, ABitmapTakesTheMemoryOfALikeSizedOneOnlyNeverAFarLargerOne) {
  auto data = [](cairo_surface_t* s) { return static_cast<const void*>(cairo_image_surface_get_data(s)); };
  cairo_surface_t* large = clearedBitmap(CAIRO_FORMAT_ARGB32, 800, 600);
  ASSERT_NE(large, nullptr);
  const void* largeMemory = data(large);
  cairo_surface_destroy(large);
  // A small bitmap (a row kept in the cache for long) gets memory of its own size.
  cairo_surface_t* small = clearedBitmap(CAIRO_FORMAT_ARGB32, 40, 20);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(data(small), largeMemory);
  // One of about the same size reuses it.
  cairo_surface_t* alike = clearedBitmap(CAIRO_FORMAT_ARGB32, 790, 600);
  ASSERT_NE(alike, nullptr);
  EXPECT_EQ(data(alike), largeMemory);
  cairo_surface_destroy(small);
  cairo_surface_destroy(alike);
}

TEST(Render, AFadedViewStillShowsSubviewsOutsideItsBounds) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  root->setBackgroundColor(Color::white());
  auto faded = std::make_shared<View>(Rect(10, 10, 20, 20));
  faded->setBackgroundColor(Color::black());
  faded->setAlpha(0.5);
  auto outside = std::make_shared<View>(Rect(40, 40, 20, 20));  // beyond the faded view's bounds
  outside->setBackgroundColor(Color::black());
  faded->addSubview(outside);
  root->addSubview(faded);
  auto img = platform::render::renderView(*root, 1);
  EXPECT_NEAR(img->pixel(20, 20).r, 0.5, 0.01);
  EXPECT_NEAR(img->pixel(60, 60).r, 0.5, 0.01);
  EXPECT_EQ(img->pixel(90, 90).rgba32(), 0xffffffffu);
  // Clipped to its bounds, the subview is gone.
  faded->setClipsToBounds(true);
  img = platform::render::renderView(*root, 1);
  EXPECT_EQ(img->pixel(60, 60).rgba32(), 0xffffffffu);
  EXPECT_NEAR(img->pixel(20, 20).r, 0.5, 0.01);
}

// A view that counts how often it is drawn.
class CountedView : public View {
 public:
  using View::View;
  void drawRect(GraphicsContext&, const Rect&) override { ++drawn; }
  int drawn = 0;
};

TEST(Render, AViewWhollyUnderAnOpaqueSiblingIsNotDrawnAndEveryOtherOneIs) {
  testsupport::UiHarness h;
  struct Case {
    const char* name;
    std::function<void(View& cover, View& under)> change;
    bool drawn;
  };
  const Case cases[] = {
      {"under an opaque cover of the whole parent", [](View&, View&) {}, false},
      {"the cover faded", [](View& c, View&) { c.setAlpha(0.99); }, true},
      {"the cover's colour translucent", [](View& c, View&) { c.setBackgroundColor(Color::red().withAlpha(0.5)); }, true},
      {"the cover without a colour", [](View& c, View&) { c.setBackgroundColor(Color()); }, true},
      {"the cover's corners rounded", [](View& c, View&) { c.setCornerRadius(4); }, true},
      {"the cover turned", [](View& c, View&) { c.setTransform(Transform::rotation(0.1)); }, true},
      {"the cover short of the parent's edge", [](View& c, View&) { c.setFrame(Rect(0, 0, 100, 99)); }, true},
      {"a subview of it reaching out of the cover", [](View&, View& u) {
         auto out = std::make_shared<View>(Rect(-30, 0, 10, 10));
         out->setBackgroundColor(Color::black());
         u.addSubview(out);
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->setClipsToBounds(false);
    auto container = std::make_shared<CountedView>(Rect(0, 0, 100, 100));
    container->setBackgroundColor(Color::white());
    auto under = std::make_shared<CountedView>(Rect(20, 20, 30, 30));
    under->setBackgroundColor(Color::black());
    auto cover = std::make_shared<View>(Rect(0, 0, 100, 100));
    cover->setBackgroundColor(Color::red());
    container->addSubview(under);
    container->addSubview(cover);
    root->addSubview(container);
    c.change(*cover, *under);
    auto img = platform::render::renderView(*root, 1);
    EXPECT_EQ(under->drawn > 0, c.drawn);
    if (!c.drawn) {
      EXPECT_EQ(img->pixel(30, 30).rgba32(), 0xff0000ffu);
    }
    // The container's own drawing goes on: only its background is hidden.
    EXPECT_EQ(container->drawn, 1);
  }
}

// Every pixel of an ARGB32 surface, as 32-bit words.
std::vector<uint32_t> pixelsOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    out.insert(out.end(), row, row + w);
  }
  return out;
}

TEST(Render, DrawingIntoASurfaceThatHeldAFrameLeavesNothingOfIt) {
  testsupport::UiHarness h;
  struct Case {
    const char* name;
    double scale;
    bool opaqueCover;
  };
  // Transparent where nothing covers; covered whole but by edges inside a pixel (101 points at
  // 1.5); covered whole on whole pixels.
  const Case cases[] = {{"transparent parts", 1, false}, {"a cover ending inside a pixel", 1.5, true},
                        {"a cover on whole pixels", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<View>(Rect(0, 0, 101, 101));
    auto box = std::make_shared<View>(Rect(10, 10, 40, 40));
    box->setBackgroundColor(Color::red().withAlpha(0.5));
    if (c.opaqueCover) {
      auto cover = std::make_shared<View>(Rect(0, 0, 101, 101));
      cover->setBackgroundColor(Color::white());
      root->addSubview(cover);
      cover->addSubview(box);
    } else {
      root->addSubview(box);
    }
    auto fresh = platform::render::renderView(*root, c.scale);
    const int w = fresh->pixelWidth(), hgt = fresh->pixelHeight();
    cairo_surface_t* used = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, hgt);
    cairo_t* cr = cairo_create(used);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_TRUE(platform::render::renderViewInto(*root, used, c.scale));
    const auto got = pixelsOf(used), want = pixelsOf(fresh->surface());
    ASSERT_EQ(got.size(), want.size());
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
    EXPECT_EQ(differing, 0u) << "pixels unlike a fresh drawing's";
    cairo_surface_destroy(used);
  }
  // A surface of another size is left alone.
  auto root = std::make_shared<View>(Rect(0, 0, 10, 10));
  cairo_surface_t* other = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 11, 10);
  EXPECT_FALSE(platform::render::renderViewInto(*root, other, 1));
  cairo_surface_destroy(other);
}

}  // namespace

namespace {

// A window at a scale where the status bar's strip and the bar meet inside a pixel row (20 points
// at 1.62 is 32.4 pixels): the bar's colour runs unbroken from the top through that row.
TEST(Render, TheBarsColourRunsUnbrokenFromTheScreensTopAtAFractionalScale) {
  testsupport::UiHarness h;
  auto nav = NavigationController::make(std::make_shared<ViewController>());
  h.show(nav);
  auto pushed = std::make_shared<ViewController>();
  nav->pushViewController(pushed, false);
  pushed->view()->setBackgroundColor(Color::white());
  h.window()->setBackgroundColor(Color::white());
  const Color red(0.9, 0.1, 0.1, 1);
  nav->navigationBar()->setBarTintColor(red);
  h.settle();
  auto img = platform::render::renderView(*h.window(), 1.62);
  ASSERT_TRUE(img);
  const int x = img->pixelWidth() / 2 - 60;  // left of the title
  for (int y = 0; y < int(60 * 1.62); ++y) {
    SCOPED_TRACE(y);
    const Color c = img->pixel(x, y);
    EXPECT_NEAR(c.r, red.r, 0.02);
    EXPECT_NEAR(c.g, red.g, 0.02);
  }
}

// A letter typed with a combining mark (e + U+0301, x + U+0301, n + U+0303) is drawn as one
// character by every view that draws text, on the real drawing path: the mark's ink lies over
// its letter, not beside it over the gap before the next one. The regular face has no combining
// marks of its own, so each of these takes another face unless the letter and its marks are
// kept together.
constexpr double kMarkedSize = 60;

struct Drawer {
  const char* name;
  std::function<ViewPtr(const std::string&)> make;
};

// A view of type V that draws `text` in plain black.
template <class V>
ViewPtr plainText(const std::string& text) {
  auto v = std::make_shared<V>(Rect(0, 0, 240, 100));
  v->setFont(Font::system(kMarkedSize));
  v->setTextColor(Color::black());
  v->setText(text);
  return v;
}

const Drawer kDrawers[] = {
    {"field", plainText<TextField>},
    {"text view", plainText<TextView>},
    {"label", plainText<Label>},
    {"rich text (chat rows)",
     [](const std::string& text) {
       auto v = std::make_shared<Label>(Rect(0, 0, 240, 100));
       AttributedText rich;
       rich.appendText(text, Font::system(kMarkedSize), Color::black());
       v->setAttributedText(rich);
       return ViewPtr(v);
     }},
};

// The box of the dark pixels (ink on white) in rows [top, bottom).
Ink darkInk(const Image& img, int top = 0, int bottom = 1 << 20) {
  return inkBox(img, [](Color c) { return c.a > 0.5 && c.r + c.g + c.b < 1.5; }, top, bottom);
}
double middleOf(const Ink& ink) { return (ink.left + ink.right) / 2.0; }

ImagePtr drawn(testsupport::UiHarness& h, const Drawer& drawer, const std::string& text, const std::string& name = {}) {
  auto root = std::make_shared<View>(Rect(0, 0, 240, 100));
  root->setBackgroundColor(Color::white());
  root->addSubview(drawer.make(text));
  if (!name.empty()) {
    h.window()->setBackgroundColor(Color::white());
    h.window()->addSubview(root);
    h.snapshot(name);
    root->removeFromSuperview();
  }
  return platform::render::renderView(*root, 1);
}

TEST(CombiningMarks, EveryViewDrawsTheMarkOverItsLetter) {
  testsupport::UiHarness h;
  const struct {
    const char* letter;
    const char* mark;
  } cases[] = {{"e", "\u0301"}, {"x", "\u0301"}, {"n", "\u0303"}};
  for (const auto& drawer : kDrawers) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(drawer.name) + ": " + c.letter);
      // The letter alone gives its height; with its mark, the ink above that height over the
      // baseline is the mark's, the ink below it the letter's (in whichever face drew it).
      const Ink bare = darkInk(*drawn(h, drawer, c.letter));
      ASSERT_GT(bare.count, 0);
      const int height = bare.bottom - bare.top;
      const auto image = drawn(h, drawer, std::string(c.letter) + c.mark);
      const int baseline = darkInk(*image).bottom;
      const Ink letter = darkInk(*image, baseline - height + 2, baseline + 1);
      const Ink mark = darkInk(*image, 0, baseline - height - 2);
      ASSERT_GT(letter.count, 0);
      ASSERT_GT(mark.count, 10) << "no mark drawn above the letter";
      EXPECT_GE(middleOf(mark), letter.left) << "the mark's middle lies before its letter";
      EXPECT_LE(middleOf(mark), letter.right) << "the mark's middle lies after its letter";
      EXPECT_GE(mark.left, letter.left - 3) << "the mark reaches out before its letter";
      EXPECT_LE(mark.right, letter.right + 3) << "the mark reaches out over the gap after its letter";
    }
  }
  // For people to look at: the three letters typed with their marks in a field, beside the
  // same letters typed composed (é, ñ).
  drawn(h, kDrawers[0], "xe\u0301y x\u0301 n\u0303", "combining_marks_field");
  drawn(h, kDrawers[0], "x\u00e9y \u00f1", "combining_marks_field_composed");
}

}  // namespace
