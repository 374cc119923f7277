/*
 * Checks the video presets singleton built from patched settings (idiom, screen size and scale,
 * orientation), the default parameter set and size equality. The fixture's `use` patches the
 * settings and then resets the presets, so the next `sharedInstance()` builds from the new values;
 * `use` must therefore come before the first `sharedInstance()` of a case. `TearDown` resets the
 * settings, the application and the presets, so no idiom or orientation carries into the next
 * test.
 */
#include <gtest/gtest.h>

#include "live/zv_video_param.h"
#include "platform/base/settings.h"
#include "platform/ui/application.h"

using platform::Json;

namespace {

struct PresetsFixture : ::testing::Test {
  void TearDown() override {
    platform::Settings::resetForTests();
    platform::ui::Application::shared().resetForTests();
    ZVVideoParamPresets::resetForTests();
  }
  // The presets are reset after the patch because the singleton keeps what it read when first
  // built, as the landscape test shows.
  void use(const char* idiom, double w, double h, double scale) {
    platform::Settings::patchForTests(
        Json{{"app", {{"idiom", idiom}}}, {"ui", {{"screen_width", w}, {"screen_height", h}, {"screen_scale", scale}}}});
    ZVVideoParamPresets::resetForTests();
  }
};

// Turns each size into its "WxH" text so whole lists compare in one expectation.
std::vector<std::string> texts(const std::vector<ZVVideoSizePtr>& sizes) {
  std::vector<std::string> out;
  for (const auto& s : sizes) out.push_back(s->toString());
  return out;
}

}  // namespace

// The expected rate lists step from the point size toward larger sizes, with fractions dropped. On
// a phone at scale 2 the factors are 1.0, 1.2 … 2.0: 667 × 1.2 = 800.4 gives 800, and 2.0 gives
// the native 750x1334. On a pad the factors run 0.7 … 1.3: 768 × 0.7 = 537.6 gives 537. The native
// side is points × scale: 768 × 2 = 1536.
TEST_F(PresetsFixture, PhoneAndPadCataloguesFollowTheNativeScreen) {
  struct Case {
    const char* idiom;
    double w, h, scale;
    std::vector<std::string> rates;
    std::string wifiSize, cellSize;
    float wifiScale, cellScale;
    int screenW, screenH;
  };
  const Case cases[] = {
      {"phone", 375, 667, 2, {"375x667", "450x800", "525x933", "600x1067", "675x1200", "750x1334"},
       "1280x720", "1024x570", 0.9f, 0.7f, 750, 1334},
      {"pad", 768, 1024, 2, {"537x716", "614x819", "691x921", "768x1024", "844x1126", "921x1228", "998x1331"},
       "921x1228", "768x1024", 0.6f, 0.5f, 1536, 2048},
      // A phone that does not answer the idiom question keeps the phone lists.
      {"unknown", 320, 568, 2, {"320x568", "384x681", "448x795", "512x908", "576x1022", "640x1136"},
       "1280x720", "1024x570", 0.9f, 0.7f, 640, 1136},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.idiom);
    use(c.idiom, c.w, c.h, c.scale);
    auto& p = ZVVideoParamPresets::sharedInstance();
    EXPECT_EQ(texts(p.mVideRates), c.rates);
    EXPECT_EQ(p.mWifiBestParam->mSize->toString(), c.wifiSize);
    EXPECT_EQ(p.mCellularBestParam->mSize->toString(), c.cellSize);
    EXPECT_FLOAT_EQ(p.mWifiBestParam->mScale, c.wifiScale);
    EXPECT_FLOAT_EQ(p.mCellularBestParam->mScale, c.cellScale);
    EXPECT_EQ(p.mWifiBestParam->mbps, 1280);
    EXPECT_EQ(p.mWifiBestParam->mfps, 30);
    EXPECT_EQ(p.mCellularBestParam->mbps, 1024);
    EXPECT_EQ(p.mCellularBestParam->mfps, 20);
    EXPECT_EQ(p.mScreenWidth, c.screenW);
    EXPECT_EQ(p.mScreenHeight, c.screenH);
    // From here on the expected values are the same for every idiom.
    EXPECT_EQ(p.mPortraitCameraParam->mSize->toString(), "368x640");
    EXPECT_EQ(p.mPortraitCameraParam->mbps, 750);
    EXPECT_EQ(p.mPortraitCameraParam->mfps, 25);
    EXPECT_EQ(p.mVideoBps.size(), 16u);
    EXPECT_EQ(p.mVideoBps.front(), "256");
    EXPECT_EQ(p.mVideoBps.back(), "3040");
    EXPECT_EQ(p.mPortraitCameraVideoBps, (std::vector<std::string>{"750", "1024"}));
    EXPECT_EQ(texts(p.mVideoSizes), (std::vector<std::string>{"320x240", "640x480", "800x600", "960x540", "960x720",
                                                              "1024x570", "1280x720", "1920x1080"}));
    EXPECT_EQ(p.mVideoFps, (std::vector<std::string>{"15", "18", "20", "23", "25", "28", "30"}));
  }
}

// The orientation is set before the first `sharedInstance()`, so the build sees landscape and
// swaps the native sides to 1334x750.
TEST_F(PresetsFixture, LandscapeAtFirstUseSwapsTheScreenSides) {
  use("phone", 375, 667, 2);
  platform::ui::Application::shared().setStatusBarOrientation(platform::ui::Orientation::LandscapeRight);
  auto& p = ZVVideoParamPresets::sharedInstance();
  EXPECT_EQ(p.mVideRates.back()->toString(), "1334x750");
  EXPECT_EQ(p.mScreenWidth, 1334);
}

// Changing the bit rate through the copied pointer shows in the singleton, so the portrait set is
// shared and not copied; the singleton's address is also the same on every call.
TEST_F(PresetsFixture, SetsAreSharedByReference) {
  use("phone", 375, 667, 2);
  auto portrait = ZVVideoParamPresets::sharedInstance().mPortraitCameraParam;
  portrait->mbps = 1024;
  EXPECT_EQ(ZVVideoParamPresets::sharedInstance().mPortraitCameraParam->mbps, 1024);
  EXPECT_EQ(&ZVVideoParamPresets::sharedInstance(), &ZVVideoParamPresets::sharedInstance());
}

// The phone default has the cellular best set's rate and frame rate but 1280x720 at scale 1.0; the
// pad keeps the same figures at scale 0.5. A default-constructed set has zero fields and a null
// size.
TEST_F(PresetsFixture, DefaultSetByIdiomAndPlainSetIsEmpty) {
  use("phone", 375, 667, 2);
  auto phone = ZVVideoParam::initWithDefault();
  EXPECT_EQ(phone->mbps, 1024);
  EXPECT_EQ(phone->mSize->toString(), "1280x720");
  EXPECT_EQ(phone->mfps, 20);
  EXPECT_FLOAT_EQ(phone->mScale, 1.0f);
  use("pad", 768, 1024, 2);
  auto pad = ZVVideoParam::initWithDefault();
  EXPECT_FLOAT_EQ(pad->mScale, 0.5f);
  EXPECT_EQ(pad->mbps, 1024);
  EXPECT_EQ(pad->mSize->toString(), "1280x720");
  EXPECT_EQ(pad->mfps, 20);

  ZVVideoParam plain;
  EXPECT_EQ(plain.mbps, 0);
  EXPECT_EQ(plain.mSize, nullptr);
  EXPECT_EQ(plain.mfps, 0);
  EXPECT_EQ(plain.mScale, 0.0f);
}

// Width and height are compared in order, so 720x1280 differs from 1280x720; a non-size object or
// null is never equal.
TEST(VideoSize, EqualityGoesByWidthAndHeightOfSizesOnly) {
  auto a = ZVVideoSize::initWithWidth(1280, 720);
  auto b = ZVVideoSize::initWithWidth(1280, 720);
  auto swapped = ZVVideoSize::initWithWidth(720, 1280);
  platform::ui::Object other;
  EXPECT_TRUE(a->isEqual(a.get()));
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_FALSE(a->isEqual(swapped.get()));
  EXPECT_FALSE(a->isEqual(&other));
  EXPECT_FALSE(a->isEqual(nullptr));
  EXPECT_EQ(a->toString(), "1280x720");
}
