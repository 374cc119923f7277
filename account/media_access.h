#pragma once
// What the sign-in asks of the camera and microphone permissions. The system's answers by
// default; tests put in their own to decide when a microphone answer comes.

#include <functional>

#include "platform/media/camera_permission.h"

namespace zv::account {

struct MediaAccess {
  std::function<platform::media::CameraAuthorization()> cameraStatus;
  std::function<bool()> answersRecordPermission;
  // The answer may come on any thread, before or after the call returns.
  std::function<void(std::function<void(bool granted)>)> requestRecordPermission;
};

const MediaAccess& mediaAccess();
void setMediaAccessForTests(MediaAccess access);
void resetMediaAccessForTests();

}  // namespace zv::account
