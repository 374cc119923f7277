/*
 * Checks a new user's nickname locally and creates the account for it. The create request's answer
 * carries a digest under "pp". That digest signs the nickname in, is kept as the session user's
 * pwd, and is followed by a user refresh. Every step reports through the one completion, so the
 * caller gets a single (success, message) result for the whole chain.
 */
#include "account/account_bind_data_controller.h"

#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "foundation/strings/zv_string_additions.h"
#include "platform/base/value.h"

namespace {

// Length as the platform counts it: UTF-16 code units.
size_t utf16Length(const std::string& text) {
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx); a four-byte lead (0xF0 and
  // up) counts twice, as for a surrogate pair. "ab中" gives 1+1+1 = 3, and one emoji gives 2.
  size_t units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace

std::shared_ptr<ZVPersonCenterDataController> ZVPersonCenterAccountBindDataController::dataController() {
  if (!dataController_) dataController_ = ZVPersonCenterDataController::make();
  return dataController_;
}

void ZVPersonCenterAccountBindDataController::checkValidAccount(const std::optional<std::string>& nickname,
                                                                bool protocolAgreed, ZVAPIResponseBlock completion) {
  // With no completion there is no one to tell, so nothing is checked.
  if (!completion) return;
  // Rules are checked in this order and only the first broken one is reported: a 4-character name
  // fails on length even when the agreement is also unticked.
  if (!nickname || utf16Length(*nickname) < 5 || utf16Length(*nickname) > 30) {
    completion(false, "请输入正确用户名,长度为5-30个文字", {});
  } else if (zv::isContainSpecialCharacter(*nickname)) {
    completion(false, "请输入正确用户名,不支持特殊字符", {});
  } else if (!protocolAgreed) {
    completion(false, "请先同意岚舟协议及版权声明", {});
  } else {
    completion(true, "", {});
  }
}

void ZVPersonCenterAccountBindDataController::createUserWithAccount(const std::string& nickname,
                                                                    ZVAPIResponseBlock completion) {
  // A no-op stands in for an empty completion so every later step can call it without a check.
  if (!completion) completion = [](bool, const std::string&, const ZVAPIData&) {};
  std::weak_ptr<ZVPersonCenterAccountBindDataController> weak = weak_from_this();
  ZVAPIService::userCreateAccount(nickname, [weak, nickname, completion](bool ok, const std::string& message,
                                                                         const ZVAPIData& data) {
    if (!ok) {
      completion(false, message, {});
      return;
    }
    // A missing JSON body gives an empty digest, and the sign-in is still sent with it.
    const std::string pp = data.json() ? platform::stringValue(platform::member(*data.json(), "pp")) : "";
    ZVAPIService::loginWithUsername(nickname, pp, true, [weak, pp, completion](bool signedIn,
                                                                              const std::string& why,
                                                                              const ZVAPIData& answer) {
      auto user = signedIn ? answer.model<ZVUserModel>() : nullptr;
      if (!user) {
        completion(false, signedIn ? std::string(kZVParseErrorText) : why, {});
        return;
      }
      // The danmaku login sends the session user's pwd: keep the digest this account signed
      // in with, as the outside sign-in does.
      user->pwd = pp;
      ZVSessionStore::sharedInstance().setUserModel(user);
      auto self = weak.lock();
      // The session user is already stored at this point; only the refresh is skipped, and the
      // caller hears failure with no message.
      if (!self) {
        completion(false, "", {});
        return;
      }
      self->dataController()->refreshUserInfo([completion](bool refreshed, const std::string&, const ZVAPIData&) {
        completion(refreshed, "", {});
      });
    });
  });
}
