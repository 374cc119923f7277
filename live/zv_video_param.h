#pragma once
// Stream parameters handed from the set-up screen to a live screen, and the process-wide
// catalogue of choices and recommended sets. Parameter sets are shared by reference: a change
// made through one holder is seen by every other.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/object.h"

class ZVVideoSize : public platform::ui::Object {
  PLATFORM_CLASS(ZVVideoSize, Object)
 public:
  ZVVideoSize() = default;
  ZVVideoSize(int w, int h) : width(w), height(h) {}
  static std::shared_ptr<ZVVideoSize> initWithWidth(int width, int height);

  int width = 0;
  int height = 0;

  // Same object, or another size of equal width and height; false for any other object.
  bool isEqual(const platform::ui::Object* other) const;
  // "1280x720".
  std::string toString() const;
};
using ZVVideoSizePtr = std::shared_ptr<ZVVideoSize>;

class ZVVideoParam {
 public:
  // Every field zero and no size.
  ZVVideoParam() = default;
  // 1024 kbit/s, 1280x720, 20 fps, scale 1.0 (0.5 on a pad).
  static std::shared_ptr<ZVVideoParam> initWithDefault();
  static std::shared_ptr<ZVVideoParam> make(int mbps, int width, int height, int fps, float scale);

  int mbps = 0;  // kbit/s
  ZVVideoSizePtr mSize;
  int mfps = 0;
  float mScale = 0.0f;
};
using ZVVideoParamPtr = std::shared_ptr<ZVVideoParam>;

class ZVVideoParamPresets {
 public:
  // Made once, on first use, from the main screen and the device idiom of that moment.
  static ZVVideoParamPresets& sharedInstance();
  // Forgets the shared presets so the next use builds them again (tests change screen and idiom).
  static void resetForTests();

  std::vector<std::string> mVideoBps;
  std::vector<std::string> mPortraitCameraVideoBps;
  std::vector<ZVVideoSizePtr> mVideoSizes;
  std::vector<ZVVideoSizePtr> mVideRates;
  std::vector<std::string> mVideoFps;
  ZVVideoParamPtr mWifiBestParam;
  ZVVideoParamPtr mCellularBestParam;
  ZVVideoParamPtr mPortraitCameraParam;
  int mScreenWidth = 0;
  int mScreenHeight = 0;

  void commonSetup();
};
