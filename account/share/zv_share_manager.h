#pragma once
// The process-wide holder of the Weibo access token and the sender of the Weibo status post.
// The token is a secret: it is kept in memory here and stored only through ZVPreferences,
// which puts "SinaWeiboToken" in the secure file; it is never logged or shown. Main thread.

#include <optional>
#include <string>

class ZVShareManager {
 public:
  // The Weibo open API's token errors: the token is forgotten on any of them.
  static bool isTokenError(int code);

  static ZVShareManager& sharedInstance();

  const std::optional<std::string>& wbToken() const { return wbToken_; }
  void setWbToken(std::optional<std::string> token);

  // Posts the status text to Weibo with the held token ("share.weibo_api_base" +
  // "2/statuses/update.json"); nothing without a token. Reports nothing to the caller.
  static void sendWeiboMessage(const std::string& text);

  void resetForTests() { wbToken_.reset(); }

 private:
  ZVShareManager() = default;
  std::optional<std::string> wbToken_;
};
