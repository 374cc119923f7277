#pragma once
// The process's audio session: record permission, category and activation, input gain, the
// current route, and notifications of interruptions and route changes (posted through the
// default NotificationCenter, on the thread that reports them).
//
// What the "hardware" says (permission, route, gain) comes from the settings (section
// "media") and can be changed by the system side (or a test) through the report* functions.

#include <functional>
#include <mutex>
#include <string>

namespace platform::media {

enum class RecordPermission { Undetermined, Denied, Granted };
enum class AudioCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

enum AudioCategoryOptions : unsigned {
  kAudioCategoryMixWithOthers = 1,
  kAudioCategoryDuckOthers = 2,
  kAudioCategoryAllowBluetooth = 4,
  kAudioCategoryDefaultToSpeaker = 8,
};

// Interruption: userInfo {"type": 1 began | 0 ended, "option": int}.
inline constexpr const char* kAudioSessionInterruptionNotification = "AudioSessionInterruptionNotification";
// Route change: userInfo {"reason": int, "route": text}.
inline constexpr const char* kAudioSessionRouteChangeNotification = "AudioSessionRouteChangeNotification";

enum AudioRouteChangeReason {
  kRouteChangeUnknown = 0,
  kRouteChangeNewDeviceAvailable = 1,
  kRouteChangeOldDeviceUnavailable = 2,
  kRouteChangeCategoryChange = 3,
};

enum AudioInterruptionType { kInterruptionEnded = 0, kInterruptionBegan = 1 };

class AudioSession {
 public:
  static AudioSession& sharedInstance();

  RecordPermission recordPermission();
  // The answer arrives on a thread of its own (never the caller's); an undetermined permission
  // is granted or denied by the setting "media.record_permission_answer".
  void requestRecordPermission(std::function<void(bool granted)> answer);

  bool setCategory(AudioCategory category, unsigned options);
  AudioCategory category();
  unsigned categoryOptions();
  bool setActive(bool active);
  bool isActive();

  float inputGain();
  bool isInputGainSettable();
  bool setInputGain(float gain);  // clamped to 0..1; false when not settable

  // The current input/output route's name, e.g. "Speaker", "Headphones", "Headset"; may be empty.
  std::string currentRouteName();

  // System side: a route change or an interruption happened (posts the notification).
  void reportRouteChange(const std::string& newRoute, int reason);
  void reportInterruption(int type, int option = 0);

  // Back to what the settings say.
  void resetForTests();

 private:
  AudioSession();
  void loadFromSettings();

  std::mutex mutex_;
  RecordPermission permission_ = RecordPermission::Undetermined;
  AudioCategory category_ = AudioCategory::SoloAmbient;
  unsigned options_ = 0;
  bool active_ = false;
  float gain_ = 0.5f;
  bool gainSettable_ = true;
  std::string route_;
};

}  // namespace platform::media
