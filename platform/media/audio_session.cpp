/*
 * Keeps one process-wide audio session whose record permission, input gain, gain settability and
 * route start from settings, while category, options and activation start at fixed values. Every
 * field is read and written under one mutex. requestRecordPermission settles an undetermined
 * permission from a second setting and then hands the answer to a new thread. The report functions
 * update state and post through the default NotificationCenter on the caller's thread.
 */
#include "platform/media/audio_session.h"

#include <algorithm>
#include <thread>

#include "platform/base/settings.h"
#include "platform/base/thread_start.h"
#include "platform/dispatch/queue.h"
#include "platform/store/notification_center.h"

namespace platform::media {

namespace {
// Matches exact lowercase text only, so any other value, a typo included, gives Undetermined.
RecordPermission parsePermission(const std::string& s) {
  if (s == "granted") return RecordPermission::Granted;
  if (s == "denied") return RecordPermission::Denied;
  return RecordPermission::Undetermined;
}
}  // namespace

AudioSession& AudioSession::sharedInstance() {
  // Function-local static initialisation is thread-safe, so concurrent first calls still build one
  // instance.
  static AudioSession* session = new AudioSession();  // lives for the process
  return *session;
}

// Runs without the mutex because no other thread can reach the instance before construction ends.
AudioSession::AudioSession() { loadFromSettings(); }

void AudioSession::loadFromSettings() {
  permission_ = parsePermission(Settings::string("media.audio_session.record_permission", "granted"));
  // Out-of-range settings are pulled into 0..1, e.g. 1.7 becomes 1.0 and -0.2 becomes 0.
  gain_ = std::clamp(static_cast<float>(Settings::number("media.audio_session.input_gain", 0.5)), 0.f, 1.f);
  gainSettable_ = Settings::boolean("media.audio_session.input_gain_settable", true);
  route_ = Settings::string("media.audio_session.route", "Speaker");
  // These three fields take no settings, so a reset always restores SoloAmbient, no options and
  // inactive.
  category_ = AudioCategory::SoloAmbient;
  options_ = 0;
  active_ = false;
}

void AudioSession::resetForTests() {
  std::lock_guard<std::mutex> l(mutex_);
  loadFromSettings();
}

RecordPermission AudioSession::recordPermission() {
  std::lock_guard<std::mutex> l(mutex_);
  return permission_;
}

void AudioSession::requestRecordPermission(std::function<void(bool)> answer) {
  bool granted;
  {
    std::lock_guard<std::mutex> l(mutex_);
    // Only an undetermined permission consults "media.audio_session.record_permission_answer", and
    // the result is stored, so later requests repeat it. An answer that parses as Undetermined
    // becomes Denied, so a request never leaves the permission undetermined.
    if (permission_ == RecordPermission::Undetermined) {
      permission_ = parsePermission(Settings::string("media.audio_session.record_permission_answer", "granted"));
      if (permission_ == RecordPermission::Undetermined) permission_ = RecordPermission::Denied;
    }
    granted = permission_ == RecordPermission::Granted;
  }
  // With no callable, the permission is still settled but nothing is delivered.
  if (!answer) return;
  // Answered on a thread of its own, as the system's prompt would; on a worker of the global
  // queue when the system refuses one more thread.
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(answer));
  if (!startDetachedThread([shared, granted] { (*shared)(granted); }))
    dispatch::globalQueue().async([shared, granted] { (*shared)(granted); });
}

// Accepts any category and any option bits unchecked, and always reports success.
bool AudioSession::setCategory(AudioCategory category, unsigned options) {
  std::lock_guard<std::mutex> l(mutex_);
  category_ = category;
  options_ = options;
  return true;
}

AudioCategory AudioSession::category() {
  std::lock_guard<std::mutex> l(mutex_);
  return category_;
}

unsigned AudioSession::categoryOptions() {
  std::lock_guard<std::mutex> l(mutex_);
  return options_;
}

bool AudioSession::setActive(bool active) {
  std::lock_guard<std::mutex> l(mutex_);
  active_ = active;
  return true;
}

bool AudioSession::isActive() {
  std::lock_guard<std::mutex> l(mutex_);
  return active_;
}

float AudioSession::inputGain() {
  std::lock_guard<std::mutex> l(mutex_);
  return gain_;
}

bool AudioSession::isInputGainSettable() {
  std::lock_guard<std::mutex> l(mutex_);
  return gainSettable_;
}

// When gain is not settable, the gain stays unchanged; otherwise 1.3 is stored as 1.0.
bool AudioSession::setInputGain(float gain) {
  std::lock_guard<std::mutex> l(mutex_);
  if (!gainSettable_) return false;
  gain_ = std::clamp(gain, 0.f, 1.f);
  return true;
}

std::string AudioSession::currentRouteName() {
  std::lock_guard<std::mutex> l(mutex_);
  return route_;
}

// The mutex is released before posting, so an observer on this thread can call currentRouteName
// and see the new route without deadlocking on the non-recursive mutex.
void AudioSession::reportRouteChange(const std::string& newRoute, int reason) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    route_ = newRoute;
  }
  Value info = Value::object();
  info["reason"] = reason;
  info["route"] = newRoute;
  NotificationCenter::defaultCenter().post(kAudioSessionRouteChangeNotification, this, info);
}

// Changes no session state; type and option are passed through unchecked.
void AudioSession::reportInterruption(int type, int option) {
  Value info = Value::object();
  info["type"] = type;
  info["option"] = option;
  NotificationCenter::defaultCenter().post(kAudioSessionInterruptionNotification, this, info);
}

}  // namespace platform::media
