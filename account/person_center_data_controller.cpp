/*
 * Runs the person centre's requests to the platform and shapes their answers. A profile refresh is
 * stored here and merged into the session's user. An avatar upload purges the old pictures from
 * the cache, and a chain of level and white-list checks picks which room screen to open. Each
 * callback holds the controller weakly, so a controller freed during a request skips its own
 * updates while the completion still runs.
 */
#include "account/person_center_data_controller.h"

#include <vector>

#include "account/remote_pictures.h"
#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "platform/base/value.h"

namespace {

// Gives back a shared empty JSON when the answer carries none, so callers always have a value to
// read.
const platform::Json& payloadJson(const ZVAPIData& data) {
  static const platform::Json none;
  const platform::Json* json = data.json();
  return json ? *json : none;
}

}  // namespace

void ZVPersonCenterDataController::refreshUserInfo(ZVAPIResponseBlock completion) {
  std::weak_ptr<ZVPersonCenterDataController> weak = weak_from_this();
  ZVAPIService::getMyInfo([weak, completion](bool ok, const std::string&, const ZVAPIData& data) {
    auto fetched = data.model<ZVUserModel>();
    // A request that succeeds but whose payload does not decode as a user still counts as a
    // failure.
    bool success = ok && fetched;
    if (success) {
      if (auto self = weak.lock()) {
        self->userModel = fetched;
        self->updateUsermodel(*fetched);
      }
    }
    if (completion) completion(success, "", {});
  });
}

void ZVPersonCenterDataController::updateUsermodel(const ZVUserModel& fetched) {
  auto& session = ZVSessionStore::sharedInstance();
  auto user = session.userModel();
  // With no signed-in user in the session there is nothing to merge into, and the fetched profile
  // goes no further than this controller.
  if (!user) return;
  user->mergeProfile(fetched);
  session.setUserModel(user);
}

void ZVPersonCenterDataController::uploadUserHeadImage(const std::string& key, const platform::ui::ImagePtr& image,
                                                       ZVAPIResponseBlock completion) {
  std::string jpeg;
  // A null image sends an empty file part; the request is still made.
  if (image) {
    auto bytes = image->jpegData(0.65);
    jpeg.assign(bytes.begin(), bytes.end());
  }
  std::weak_ptr<ZVPersonCenterDataController> weak = weak_from_this();
  ZVAPIService::uploadUserHeadImage(key, jpeg, [weak, completion](bool ok, const std::string& message,
                                                                  const ZVAPIData& data) {
    if (ok) {
      if (auto self = weak.lock()) self->purgeAvatar();
    }
    if (completion) completion(ok, message, data);
  });
}

void ZVPersonCenterDataController::purgeAvatar() {
  // The avatar is read as an object of addresses, such as its "middle" entry; only its string
  // members are purged and anything else is skipped.
  if (!userModel || !userModel->avatar || !userModel->avatar->is_object()) return;
  std::vector<std::string> urls;
  for (const auto& value : *userModel->avatar) {
    if (value.is_string()) urls.push_back(value.get<std::string>());
  }
  zv::account::purgeRemotePictures(urls);
}

void ZVPersonCenterDataController::toLiveRoomOrApplyRoom(ZVAPIResponseBlock completion) {
  if (!completion) completion = [](bool, const std::string&, const ZVAPIData&) {};
  auto user = userModel;
  // A user who already has a room goes straight to the room settings screen with no further
  // checks.
  if (user && boolValueOf(user->has_room)) {
    completion(true, "", ZVAPIData(platform::Json(kRoomSettingsScreen)));
    return;
  }
  // Only a real-name status of "2" may go on to apply; a missing user or status, or any other
  // value, stops here.
  if (!user || !user->ident_status || platform::intValue(std::string_view(*user->ident_status)) != 2) {
    completion(false, "请先完成实名认证", {});
    return;
  }
  int level = 0;
  // The level is the "lv" member of userlevel, or 0 when userlevel is absent.
  if (user->userlevel) level = static_cast<int>(platform::intValue(platform::member(*user->userlevel, "lv")));
  ZVAPIService::getLiveUserLevel([level, completion](bool ok, const std::string& message, const ZVAPIData& data) {
    if (!ok) {
      completion(false, message, {});
      return;
    }
    const int required = static_cast<int>(platform::intValue(payloadJson(data)));
    // Worked case: level 3 against a required 5 fails here and falls through to the white-list
    // check; a listed user (answer 1) may still apply, and anyone else gets the message naming
    // Lv5.
    if (level >= required) {
      completion(true, "", ZVAPIData(platform::Json(kRoomApplicationScreen)));
      return;
    }
    ZVAPIService::checkUserIsOnWhiteList([required, completion](bool listedOk, const std::string& why,
                                                               const ZVAPIData& answer) {
      if (!listedOk) {
        completion(false, why, {});
      } else if (platform::intValue(payloadJson(answer)) == 1) {
        completion(true, "", ZVAPIData(platform::Json(kRoomApplicationScreen)));
      } else {
        completion(false, "申请直播间需要用户等级达到Lv" + std::to_string(required), {});
      }
    });
  });
}
