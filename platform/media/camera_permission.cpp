/*
 * Reports camera permission from the "camera.permission" setting, read fresh on every call. A
 * not-determined request is answered from a second setting and remembered process-wide in
 * gAnswered under gMutex. Requests reply synchronously.
 */
#include "platform/media/camera_permission.h"

#include <mutex>
#include <optional>
#include <string>

#include "platform/base/settings.h"

namespace platform::media {
namespace {

std::mutex gMutex;
std::optional<bool> gAnswered;

CameraAuthorization fromSetting() {
  const std::string value = Settings::string("camera.permission", "authorized");
  if (value == "denied") return CameraAuthorization::Denied;
  if (value == "restricted") return CameraAuthorization::Restricted;
  if (value == "not_determined") return CameraAuthorization::NotDetermined;
  // Any unrecognised value counts as Authorized.
  return CameraAuthorization::Authorized;
}

}  // namespace

CameraAuthorization cameraAuthorizationStatus() {
  std::lock_guard guard(gMutex);
  CameraAuthorization status = fromSetting();
  // Once answered, not_determined reports the remembered answer; any other setting overrides it.
  if (status == CameraAuthorization::NotDetermined && gAnswered)
    return *gAnswered ? CameraAuthorization::Authorized : CameraAuthorization::Denied;
  return status;
}

void requestCameraAccess(const std::function<void(bool)>& done) {
  bool granted = false;
  {
    std::lock_guard guard(gMutex);
    CameraAuthorization status = fromSetting();
    if (status == CameraAuthorization::NotDetermined) {
      // The first answer sticks even if the answer setting later changes.
      if (!gAnswered) gAnswered = Settings::boolean("camera.permission_answer", true);
      granted = *gAnswered;
    } else {
      granted = status == CameraAuthorization::Authorized;
    }
  }
  // Called after the lock is released, so done may query the status without deadlocking.
  if (done) done(granted);
}

void resetCameraPermissionForTests() {
  std::lock_guard guard(gMutex);
  gAnswered.reset();
}

}  // namespace platform::media
