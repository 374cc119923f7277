// The login half of the share service: which clients are there, the login action with its
// response code, and the account records it leaves. Tokens go to the journal masked.

#include <algorithm>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/value.h"
#include "platform/dispatch/queue.h"
#include "platform/services/journal.h"
#include "platform/services/share_service.h"

namespace platform::services {
namespace {

// Reads the setting on every call, so a change to the list is seen at once.
bool listed(const char* setting, const std::string& platform) {
  const auto names = Settings::strings(setting);
  return std::find(names.begin(), names.end(), platform) != names.end();
}

}  // namespace

bool ShareService::isLoginPlatform(const std::string& platform) {
  return platform == "sina" || platform == "qq" || platform == "wxsession";
}

bool ShareService::isClientInstalled(const std::string& platform) {
  return isLoginPlatform(platform) && listed("services.installed_apps", platform);
}

bool ShareService::supportsSingleSignOn(const std::string& platform) {
  return isClientInstalled(platform) && !listed("services.sso_unsupported_apps", platform);
}

// The response code comes from the platform's settings entry. A name outside the three login
// platforms, or one whose entry is not an object, keeps the cancel code. Only a success code
// stores the account, replacing any earlier record for the same platform, so each platform has at
// most one.
void ShareService::login(const std::string& platform, bool presentInController,
                         std::function<void(int)> completion) {
  int code = kLoginCancelled;
  Account account;
  if (isLoginPlatform(platform)) {
    const Json answer = Settings::value("services.login." + platform);
    if (answer.is_object()) {
      code = static_cast<int>(intValue(member(answer, "code")));
      account.accessToken = stringValue(member(answer, "access_token"));
      account.usid = stringValue(member(answer, "usid"));
      account.openId = stringValue(member(answer, "openId"));
    }
  }
  if (code == kLoginSuccess) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const auto& e) { return e.first == platform; });
    if (it != accounts_.end()) {
      it->second = account;
    } else {
      accounts_.emplace_back(platform, account);
    }
  }
  // The token is logged masked and only on success. The journal entry is written before the
  // completion is queued.
  record("share", "login",
         platform + (presentInController ? " in controller" : "") + " code " + std::to_string(code) +
             (code == kLoginSuccess ? " token " + maskSecret(account.accessToken) : ""));
  // The completion always runs later on the main queue, never inside login, even for the cancel
  // code.
  dispatch::mainQueue().async([completion = std::move(completion), code] {
    if (completion) completion(code);
  });
}

// Returns a copy of the record. Records change only on a successful login and are cleared only by
// resetForTests.
std::optional<ShareService::Account> ShareService::account(const std::string& platform) const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, account] : accounts_) {
    if (name == platform) return account;
  }
  return std::nullopt;
}

}  // namespace platform::services
