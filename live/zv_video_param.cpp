/*
 * Builds the stream parameter types and the shared catalogue of presets. ZVVideoSize compares and
 * prints a width and height, and ZVVideoParam::make bundles a bit rate in kbit/s, a size, a frame
 * rate and a scale. sharedInstance creates the presets once under a mutex. commonSetup then fills
 * the choice lists and the recommended sets from the main screen's pixel size and from whether the
 * device is a pad. resetForTests drops them, so the next sharedInstance reads the screen and idiom
 * afresh.
 */
#include "live/zv_video_param.h"

#include <cstdio>

#include "platform/ui/screen.h"

using platform::ui::Device;
using platform::ui::Idiom;
using platform::ui::Screen;

namespace {

bool isPadIdiom() { return Device::current().idiom() == Idiom::Pad; }

// The mutex and the slot are function statics, so both exist at first use whatever the static
// initialisation order. resetForTests shares the same mutex.
std::mutex& presetsMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<ZVVideoParamPresets>& presetsSlot() {
  static std::unique_ptr<ZVVideoParamPresets> p;
  return p;
}

}  // namespace

std::shared_ptr<ZVVideoSize> ZVVideoSize::initWithWidth(int width, int height) {
  return std::make_shared<ZVVideoSize>(width, height);
}

bool ZVVideoSize::isEqual(const platform::ui::Object* other) const {
  if (other == this) return true;
  // A null pointer or any object that is not a size casts to null, which gives false.
  auto* size = dynamic_cast<const ZVVideoSize*>(other);
  return size && size->width == width && size->height == height;
}

std::string ZVVideoSize::toString() const {
  char buf[32];
  // 32 bytes hold two ints, the "x" and the terminator.
  std::snprintf(buf, sizeof buf, "%dx%d", width, height);
  return buf;
}

std::shared_ptr<ZVVideoParam> ZVVideoParam::make(int mbps, int width, int height, int fps, float scale) {
  auto p = std::make_shared<ZVVideoParam>();
  p->mbps = mbps;
  p->mSize = ZVVideoSize::initWithWidth(width, height);
  p->mfps = fps;
  p->mScale = scale;
  return p;
}

std::shared_ptr<ZVVideoParam> ZVVideoParam::initWithDefault() {
  return make(1024, 1280, 720, 20, isPadIdiom() ? 0.5f : 1.0f);
}

ZVVideoParamPresets& ZVVideoParamPresets::sharedInstance() {
  // The lock is held while commonSetup runs, so callers racing on first use build the presets only
  // once.
  std::lock_guard lock(presetsMutex());
  auto& slot = presetsSlot();
  if (!slot) {
    slot = std::make_unique<ZVVideoParamPresets>();
    slot->commonSetup();
  }
  return *slot;
}

void ZVVideoParamPresets::resetForTests() {
  std::lock_guard lock(presetsMutex());
  presetsSlot().reset();
}

void ZVVideoParamPresets::commonSetup() {
  mVideoBps = {"256", "512", "640", "800", "1024", "1120", "1280", "1440",
               "1600", "1760", "1920", "2240", "2400", "2560", "2720", "3040"};
  mPortraitCameraVideoBps = {"750", "1024"};
  mVideoSizes.clear();
  for (auto [w, h] : {std::pair{320, 240}, {640, 480}, {800, 600}, {960, 540}, {960, 720}, {1024, 570},
                      {1280, 720}, {1920, 1080}})
    mVideoSizes.push_back(ZVVideoSize::initWithWidth(w, h));

  const auto bounds = Screen::main().bounds();
  const double scale = Screen::main().scale();
  // Pixel size is the point size times the screen scale: 375×667 points at scale 2 gives 750×1334.
  const double W = bounds.width() * scale;
  const double H = bounds.height() * scale;
  const bool pad = isPadIdiom();
  // Truncates toward zero: f 0.5 of 750×1334 gives 375×667.
  auto scaled = [&](double f) { return ZVVideoSize::initWithWidth(int(W * f), int(H * f)); };
  mVideRates.clear();
  if (pad) {
    for (double f : {0.35, 0.40, 0.45, 0.50, 0.55, 0.60, 0.65}) mVideRates.push_back(scaled(f));
  } else {
    for (double f : {0.5, 0.6, 0.7, 0.8, 0.9}) mVideRates.push_back(scaled(f));
    // Only the phone list ends with the full pixel size; the pad list stops at 0.65.
    mVideRates.push_back(ZVVideoSize::initWithWidth(int(W), int(H)));
  }
  mScreenHeight = int(H);
  mScreenWidth = int(W);

  mVideoFps = {"15", "18", "20", "23", "25", "28", "30"};
  mWifiBestParam = ZVVideoParam::make(1280, 1280, 720, 30, 0.9f);
  mCellularBestParam = ZVVideoParam::make(1024, 1024, 570, 20, 0.7f);
  mPortraitCameraParam = ZVVideoParam::make(750, 368, 640, 25, 1.0f);
  if (pad) {
    // On a pad only the sizes and scales follow the screen (0.6 and 0.5 of its pixel size); the
    // bit rates and frame rates stay those set above.
    mWifiBestParam->mSize = scaled(0.6);
    mWifiBestParam->mScale = 0.6f;
    mCellularBestParam->mSize = scaled(0.5);
    mCellularBestParam->mScale = 0.5f;
  }
}
