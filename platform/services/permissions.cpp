/*
 * Keeps, in one process-wide instance, the notification types last registered and whether they
 * were granted, both guarded by one mutex, and passes camera and microphone requests on to the
 * media layer. Each call that changes or asks something is written to the journal after the lock
 * is released. Either registration method replaces the stored mask and rereads the granted answer,
 * so whichever is called last wins.
 */
#include "platform/services/permissions.h"

#include <cstdlib>
#include <string>

#include "platform/base/settings.h"
#include "platform/media/audio_session.h"
#include "platform/services/journal.h"

namespace platform::services {

Permissions& Permissions::shared() {
  static Permissions instance;
  return instance;
}

bool Permissions::answersUserNotificationSettings() const {
  // strtod reads only the leading number, so "10.2" gives 10.2 and "8.0.1" gives 8.0; a value with
  // no leading digits gives 0 and answers false.
  const std::string version = Settings::string("app.system_version", "9.3");
  return std::strtod(version.c_str(), nullptr) >= 8.0;
}

void Permissions::registerUserNotificationSettings(unsigned types) {
  {
    std::lock_guard lock(mutex_);
    types_ = types;
    granted_ = Settings::boolean("services.notifications_granted", true);
  }
  record("permissions", "register_notification_settings", std::to_string(types));
}

void Permissions::registerForRemoteNotificationTypes(unsigned types) {
  {
    std::lock_guard lock(mutex_);
    types_ = types;
    granted_ = Settings::boolean("services.notifications_granted", true);
  }
  record("permissions", "register_remote_notification_types", std::to_string(types));
}

unsigned Permissions::registeredNotificationTypes() const {
  std::lock_guard lock(mutex_);
  return types_;
}

bool Permissions::notificationsGranted() const {
  std::lock_guard lock(mutex_);
  return granted_;
}

media::CameraAuthorization Permissions::cameraAuthorizationStatus() {
  auto status = media::cameraAuthorizationStatus();
  record("permissions", "camera_status", std::to_string(static_cast<int>(status)));
  return status;
}

void Permissions::requestCameraAccess(std::function<void(bool)> done) {
  record("permissions", "request_camera");
  // The wrapper lets an empty done be passed: the media layer's answer is then dropped instead of
  // calling an empty function.
  media::requestCameraAccess([done = std::move(done)](bool granted) {
    if (done) done(granted);
  });
}

void Permissions::requestRecordPermission(std::function<void(bool)> done) {
  record("permissions", "request_microphone");
  media::AudioSession::sharedInstance().requestRecordPermission([done = std::move(done)](bool granted) {
    if (done) done(granted);
  });
}

void Permissions::resetForTests() {
  {
    std::lock_guard lock(mutex_);
    types_ = 0;
    granted_ = false;
  }
  media::resetCameraPermissionForTests();
}

}  // namespace platform::services
