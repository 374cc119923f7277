/*
 * Keeps one Weibo token for the process and posts status text with it. A failed post whose error
 * code is a token error clears the token in memory and in the preferences. This happens only when
 * the held token is still the one the request was sent with.
 */
#include "account/share/zv_share_manager.h"

#include "foundation/app/zv_preferences.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/net/weibo_client.h"

bool ZVShareManager::isTokenError(int code) {
  return code == 21314 || code == 21315 || code == 21316 || code == 21317 || code == 21327;
}

ZVShareManager& ZVShareManager::sharedInstance() {
  static ZVShareManager instance;
  return instance;
}

void ZVShareManager::setWbToken(std::optional<std::string> token) {
  // An empty string is stored as no token, so later posts treat it like nullopt.
  if (token && token->empty()) token.reset();
  wbToken_ = std::move(token);
}

void ZVShareManager::sendWeiboMessage(const std::string& text) {
  // The method is static, so it reads the token through the single instance.
  const auto token = sharedInstance().wbToken();
  if (!token) return;
  const std::string url = platform::Settings::string("share.weibo_api_base") + "2/statuses/update.json";
  platform::net::WeiboClient::authorizedRequest(
      *token, url, platform::net::HttpRequest::Method::Post, {{"access_token", *token}, {"status", text}},
      [sent = *token](const std::optional<platform::Json>&, const std::optional<platform::net::WeiboError>& error) {
        if (!error) {
          platform::logf("[ZVShareManager] Weibo status posted");
          return;
        }
        platform::logf("[ZVShareManager] Weibo status not posted: error %d", error->code);
        if (!isTokenError(error->code)) return;
        // Only the token that was refused is forgotten: a newer authorisation keeps its own.
        auto& manager = sharedInstance();
        if (manager.wbToken() != sent) return;
        manager.setWbToken(std::nullopt);
        ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kSinaWeiboToken);
      });
}
