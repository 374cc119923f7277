/*
 * Supplies the one MediaAccess the sign-in reads: a set of calls into the shared system
 * permissions, built on first use, unless tests have put in their own set, which wins until it is
 * reset.
 */
#include "account/media_access.h"

#include <optional>

#include "platform/services/permissions.h"

namespace zv::account {
namespace {

MediaAccess systemAccess() {
  using platform::services::Permissions;
  return MediaAccess{
      [] { return Permissions::shared().cameraAuthorizationStatus(); },
      [] { return Permissions::shared().answersRecordPermission(); },
      [](std::function<void(bool)> answer) { Permissions::shared().requestRecordPermission(std::move(answer)); },
  };
}

std::optional<MediaAccess>& overridden() {
  static std::optional<MediaAccess> access;
  return access;
}

}  // namespace

const MediaAccess& mediaAccess() {
  static const MediaAccess system = systemAccess();
  // The override is checked on every call, so a test's set takes effect at once and a reset
  // returns to the system calls.
  return overridden() ? *overridden() : system;
}

void setMediaAccessForTests(MediaAccess access) { overridden() = std::move(access); }
void resetMediaAccessForTests() { overridden().reset(); }

}  // namespace zv::account
