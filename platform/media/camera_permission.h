#pragma once
// Camera permission. There is no system prompt here: the answer comes from "camera.permission"
// ("authorized", "denied", "restricted" or "not_determined"); a request in the last state is
// answered by "camera.permission_answer" and remembered for the process.

#include <functional>

namespace platform::media {

enum class CameraAuthorization { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

CameraAuthorization cameraAuthorizationStatus();
// Calls `done` with the answer on the calling thread.
void requestCameraAccess(const std::function<void(bool granted)>& done);
void resetCameraPermissionForTests();

}  // namespace platform::media
