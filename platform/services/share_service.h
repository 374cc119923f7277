#pragma once
// The social share and login service with its WeChat, Weibo and QQ clients. Nothing is sent
// from here: the service keeps its configuration, the platforms it hides, and the URLs handed
// back to it, and records each call in the journal (secrets masked).
//
// Which URL schemes belong to the hand-back of the three clients is configuration
// ("services.url_schemes"); handBackSchemesFromIds() derives them from the configured ids the
// way the clients form them, so the two can be checked against each other.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image.h"

namespace platform::ui {
class ViewController;
}

namespace platform::services {

class ShareService {
 public:
  static ShareService& shared();

  void setAppKey(const std::string& appKey);
  void setWeChat(const std::string& appId, const std::string& appSecret, const std::string& redirectURL);
  void openWeiboSSO(const std::string& appKey, const std::string& appSecret, const std::string& redirectURL);
  void setQQ(const std::string& appId, const std::string& appKey, const std::string& redirectURL);
  // Platforms ("qq", "qzone", "wxsession", "wxtimeline") left out of share panels while their
  // application is not installed ("services.installed_apps" lists the installed ones).
  void hideNotInstalledPlatforms(const std::vector<std::string>& platforms);
  // The platforms hidden now, in the order they were given.
  std::vector<std::string> hiddenPlatforms() const;

  // A login or share result coming back: true when one of the configured clients owns the
  // URL's scheme.
  bool handleOpenURL(const std::string& url);
  void applicationDidBecomeActive();

  struct Configuration {
    std::string appKey;
    std::string weChatAppId, weChatAppSecret, weChatRedirect;
    std::string weiboAppKey, weiboAppSecret, weiboRedirect;
    std::string qqAppId, qqAppKey, qqRedirect;
    bool weiboSSOOpen = false;
  };
  Configuration configuration() const;
  std::vector<std::string> handledURLs() const;
  int becameActiveCount() const;

  // "services.url_schemes".
  static std::vector<std::string> handBackSchemes();
  // True when the URL's scheme is one of handBackSchemes() (schemes compare without case).
  static bool isHandBackURL(const std::string& url);
  // The schemes the clients answer to: the WeChat id, "tencent" + QQ id, "QQ" + the QQ id as
  // eight upper-case hexadecimal digits, "wb" + Weibo key. Empty ids give none.
  static std::vector<std::string> handBackSchemesFromIds(const std::string& weChatAppId,
                                                         const std::string& qqAppId,
                                                         const std::string& weiboAppKey);
  // The scheme of a URL ("wx0123://..." -> "wx0123"); empty when it has none.
  static std::string schemeOf(const std::string& url);

  // ---- Login half (share_service_login.cpp) ----
  // The three login platforms are "sina", "qq" and "wxsession". Their clients' presence comes
  // from "services.installed_apps"; an installed client supports single sign-on (Weibo, QQ)
  // or its API (WeChat) unless it is listed in "services.sso_unsupported_apps". What a login
  // action answers comes from "services.login.<platform>": {"code", "access_token", "usid",
  // "openId"}; a platform without an entry answers the cancel code.
  struct Account {
    std::string accessToken;
    std::string usid;    // Weibo user id
    std::string openId;  // WeChat open id
  };
  static constexpr int kLoginSuccess = 200;
  static constexpr int kLoginCancelled = 5010;

  static bool isLoginPlatform(const std::string& platform);
  static bool isClientInstalled(const std::string& platform);
  static bool supportsSingleSignOn(const std::string& platform);
  // Runs the platform's login; the response code arrives later on the main queue. An unknown
  // platform answers the cancel code too.
  void login(const std::string& platform, bool presentInController, std::function<void(int code)> completion);
  // The account record the last successful login of that platform left, if any.
  std::optional<Account> account(const std::string& platform) const;

  // ---- Share half (share_service_share.cpp) ----
  // The share platforms are "wxtimeline", "wxsession", "qzone" and "qq". Which applications
  // are installed comes from "services.installed_apps": WeChat ("wxsession"), QQ ("qq"), Qzone
  // ("qzone") and Weibo ("sina").
  static bool isWeChatInstalled();
  static bool isQQInstalled();
  static bool isQzoneInstalled();
  static bool isWeiboInstalled();
  static bool isSharePlatform(const std::string& platform);

  static constexpr int kShareSuccess = 200;
  // Hears the end of an interactive share, on the main queue.
  class InterfaceDelegate {
   public:
    virtual ~InterfaceDelegate() = default;
    virtual void didFinishShare(int responseCode) = 0;
  };
  struct UrlResource {
    int type = 0;  // 1: image
    std::string url;
  };
  // What the next interactive share sends.
  struct ShareContent {
    std::vector<std::pair<std::string, std::string>> links;  // platform -> link
    int weChatTimelineMessageType = 0;
    std::string title;
    std::optional<UrlResource> urlResource;
    std::string text;
    ui::ImagePtr image;
  };
  // The link of one share platform; false for any other name.
  bool setPlatformLink(const std::string& platform, const std::string& url);
  void setWeChatTimelineMessageType(int type);
  void setShareTitle(const std::string& title);
  void setUrlResource(int type, const std::string& url);
  void setShareText(const std::string& text);
  void setShareImage(ui::ImagePtr image);
  void setInterfaceDelegate(std::weak_ptr<InterfaceDelegate> delegate);
  ShareContent shareContent() const;
  // The interactive share of a platform over the presenting screen. The end-of-share report
  // goes to the interface delegate on the main queue with the code of
  // "services.share.<platform>" ({"code": N, "delay_seconds": S}, S on the run loop's clock;
  // {"report": false}: the service never reports); without an entry the cancel code.
  void share(const std::string& platform, ui::ViewController* presenter, bool presentInController);
  // The interface orientations the service's own screens allow (a mask of orientation bits).
  void setSupportedInterfaceOrientations(unsigned mask);
  unsigned supportedInterfaceOrientations() const;

  void resetForTests();

 private:
  std::vector<std::pair<std::string, Account>> accounts_;
  ShareContent content_;
  std::weak_ptr<InterfaceDelegate> interfaceDelegate_;
  unsigned orientations_ = 0;
  ShareService() = default;
  mutable std::mutex mutex_;
  Configuration config_;
  std::vector<std::string> hidden_;
  std::vector<std::string> urls_;
  int becameActive_ = 0;
};

}  // namespace platform::services
