/*
 * Holds the share service's configuration, hidden platforms, handed-back URLs and activation count
 * in one process-wide instance behind one mutex, and decides which URL schemes belong to the
 * configured clients. Setters store under the lock and then record to the journal, with each
 * secret passed through maskSecret. handleOpenURL keeps every URL it is given and compares its
 * scheme, without case, against the schemes derived from the ids configured at that moment.
 * isHandBackURL compares against the settings list instead.
 */
#include "platform/services/share_service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/services/journal.h"

namespace platform::services {

ShareService& ShareService::shared() {
  static ShareService instance;
  return instance;
}

void ShareService::setAppKey(const std::string& appKey) {
  {
    std::lock_guard lock(mutex_);
    config_.appKey = appKey;
  }
  record("share", "set_app_key", maskSecret(appKey));
}

void ShareService::setWeChat(const std::string& appId, const std::string& appSecret, const std::string& redirectURL) {
  {
    std::lock_guard lock(mutex_);
    config_.weChatAppId = appId;
    config_.weChatAppSecret = appSecret;
    config_.weChatRedirect = redirectURL;
  }
  record("share", "set_wechat", appId + " " + maskSecret(appSecret) + " " + redirectURL);
}

void ShareService::openWeiboSSO(const std::string& appKey, const std::string& appSecret, const std::string& redirectURL) {
  {
    std::lock_guard lock(mutex_);
    config_.weiboAppKey = appKey;
    config_.weiboAppSecret = appSecret;
    config_.weiboRedirect = redirectURL;
    config_.weiboSSOOpen = true;
  }
  record("share", "open_weibo_sso", appKey + " " + maskSecret(appSecret) + " " + redirectURL);
}

void ShareService::setQQ(const std::string& appId, const std::string& appKey, const std::string& redirectURL) {
  {
    std::lock_guard lock(mutex_);
    config_.qqAppId = appId;
    config_.qqAppKey = appKey;
    config_.qqRedirect = redirectURL;
  }
  record("share", "set_qq", appId + " " + maskSecret(appKey) + " " + redirectURL);
}

// Each call replaces the hidden list rather than adding to it. A platform is hidden when it is
// missing from the installed list, and the journal detail names every platform given, hidden or
// not.
void ShareService::hideNotInstalledPlatforms(const std::vector<std::string>& platforms) {
  const auto installed = Settings::strings("services.installed_apps");
  std::string detail;
  {
    std::lock_guard lock(mutex_);
    hidden_.clear();
    for (const auto& p : platforms) {
      detail += (detail.empty() ? "" : ",") + p;
      if (std::find(installed.begin(), installed.end(), p) == installed.end()) hidden_.push_back(p);
    }
  }
  record("share", "hide_not_installed", detail);
}

std::vector<std::string> ShareService::hiddenPlatforms() const {
  std::lock_guard lock(mutex_);
  return hidden_;
}

// Follows the URL scheme grammar: a letter, then letters, digits, '+', '-' or '.', up to the first
// colon. "wx01:x" gives "wx01"; "1ab:x", ":x" and "a b:x" give empty.
std::string ShareService::schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return url.substr(0, colon);
}

std::vector<std::string> ShareService::handBackSchemesFromIds(const std::string& weChatAppId,
                                                              const std::string& qqAppId,
                                                              const std::string& weiboAppKey) {
  std::vector<std::string> out;
  if (!weChatAppId.empty()) out.push_back(weChatAppId);
  if (!qqAppId.empty()) {
    out.push_back("tencent" + qqAppId);
    char* end = nullptr;
    // The hexadecimal form is added only when the whole id parses as a decimal number: "100" adds
    // "tencent100" and "QQ00000064", while "10a" adds only "tencent10a". An empty id never reaches
    // strtoull because of the check above.
    unsigned long long id = std::strtoull(qqAppId.c_str(), &end, 10);
    if (end && *end == '\0') {
      char hex[32];
      std::snprintf(hex, sizeof hex, "QQ%08llX", id);
      out.push_back(hex);
    }
  }
  if (!weiboAppKey.empty()) out.push_back("wb" + weiboAppKey);
  return out;
}

std::vector<std::string> ShareService::handBackSchemes() { return Settings::strings("services.url_schemes"); }

namespace {

bool sameScheme(const std::string& a, const std::string& b) {
  // The empty check on a keeps an empty settings entry from matching the empty scheme that
  // schemeOf gives for a URL without one.
  return !a.empty() && a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

}  // namespace

bool ShareService::isHandBackURL(const std::string& url) {
  const std::string scheme = schemeOf(url);
  for (const auto& s : handBackSchemes())
    if (sameScheme(s, scheme)) return true;
  return false;
}

bool ShareService::handleOpenURL(const std::string& url) {
  const std::string scheme = schemeOf(url);
  bool owned = false;
  {
    std::lock_guard lock(mutex_);
    // The URL is kept whether or not a client owns it. The schemes are derived inside the lock so
    // that they match the configuration of this moment.
    urls_.push_back(url);
    auto schemes = handBackSchemesFromIds(config_.weChatAppId, config_.qqAppId, config_.weiboAppKey);
    for (const auto& s : schemes) owned = owned || sameScheme(s, scheme);
  }
  record("share", "open_url", scheme + (owned ? " handled" : " not handled"));
  return owned;
}

void ShareService::applicationDidBecomeActive() {
  {
    std::lock_guard lock(mutex_);
    ++becameActive_;
  }
  record("share", "did_become_active");
}

ShareService::Configuration ShareService::configuration() const {
  std::lock_guard lock(mutex_);
  return config_;
}

std::vector<std::string> ShareService::handledURLs() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

int ShareService::becameActiveCount() const {
  std::lock_guard lock(mutex_);
  return becameActive_;
}

// Clears the login and share halves' state too, since all of it lives under this mutex.
void ShareService::resetForTests() {
  std::lock_guard lock(mutex_);
  config_ = {};
  hidden_.clear();
  urls_.clear();
  accounts_.clear();
  content_ = {};
  interfaceDelegate_.reset();
  orientations_ = 0;
  becameActive_ = 0;
}

}  // namespace platform::services
