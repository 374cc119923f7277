#pragma once
// The account screens' talk with the platform about the signed-in user: the "my_info" refresh
// merged into the session's user, the avatar upload, and where the room entry leads.
// Main thread only; each request holds the controller weakly and always completes once.

#include <memory>
#include <string>

#include "foundation/api/api_result.h"
#include "foundation/api/models.h"
#include "platform/ui/image.h"

class ZVPersonCenterDataController : public std::enable_shared_from_this<ZVPersonCenterDataController> {
 public:
  static std::shared_ptr<ZVPersonCenterDataController> make() {
    return std::make_shared<ZVPersonCenterDataController>();
  }

  // The user as this controller last saw it.
  std::shared_ptr<ZVUserModel> userModel;

  // Completes with the request's success flag, never a message or payload.
  void refreshUserInfo(ZVAPIResponseBlock completion);
  // Merges the fetched user's profile fields into the session's user.
  void updateUsermodel(const ZVUserModel& fetched);
  // JPEG at 0.65 as the file part "Filedata"; on success the avatar's addresses are purged
  // from the picture cache before the completion runs.
  void uploadUserHeadImage(const std::string& key, const platform::ui::ImagePtr& image,
                           ZVAPIResponseBlock completion);
  // Success: the payload names the screen class to open.
  void toLiveRoomOrApplyRoom(ZVAPIResponseBlock completion);

  static constexpr const char* kRoomSettingsScreen = "ZvApplyRoomInfoViewController";
  static constexpr const char* kRoomApplicationScreen = "ZVApplyRoomPhoneViewController";

 private:
  void purgeAvatar();
};
