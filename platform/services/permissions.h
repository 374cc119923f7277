#pragma once
// The system's permission prompts: notification registration, camera access and microphone
// (record) permission. There is no prompt here. The camera and microphone answers are the
// media layer's (settings "camera.permission*" and "media.record_permission_answer"); the
// notification answer is "services.notifications_granted". Every request is recorded in the
// journal ("permissions").

#include <functional>
#include <mutex>

#include "platform/media/camera_permission.h"

namespace platform::services {

// Alert, badge and sound, as the types mask carries them.
enum NotificationType : unsigned { kNotificationBadge = 1, kNotificationSound = 2, kNotificationAlert = 4 };

class Permissions {
 public:
  static Permissions& shared();

  // Systems from 8.0 on ("app.system_version") register settings; older ones register types.
  bool answersUserNotificationSettings() const;
  void registerUserNotificationSettings(unsigned types);
  void registerForRemoteNotificationTypes(unsigned types);
  // The types registered so far (0: none) and whether the user allowed them.
  unsigned registeredNotificationTypes() const;
  bool notificationsGranted() const;

  media::CameraAuthorization cameraAuthorizationStatus();
  // `done` runs on the calling thread.
  void requestCameraAccess(std::function<void(bool granted)> done);
  // True: the audio session can be asked for record permission.
  bool answersRecordPermission() const { return true; }
  // `done` runs on a thread of the audio session.
  void requestRecordPermission(std::function<void(bool granted)> done);

  void resetForTests();

 private:
  Permissions() = default;
  mutable std::mutex mutex_;
  unsigned types_ = 0;
  bool granted_ = false;
};

}  // namespace platform::services
