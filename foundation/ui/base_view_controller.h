#pragma once
// The base of nearly every screen: a grey ground, a back button and an optional right button
// in the bar, whether the bar shows, the network status from "network_change_notification"
// with a hook for screens, pushing a screen by its registered class name, and the web-page
// callbacks shared by the screens that embed a page.

#include <memory>
#include <string>

#include "platform/store/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

inline constexpr const char* kNetworkChangeNotificationName = "network_change_notification";

class ZVBaseViewController : public platform::ui::ViewController,
                             public platform::ui::TextFieldDelegate,
                             public platform::ui::WebViewDelegate {
  PLATFORM_CLASS(ZVBaseViewController, ViewController)
 public:
  // The status starts from the network probe, not from an assumed cellular link.
  ZVBaseViewController();
  ~ZVBaseViewController() override;

  bool showNavigationBar = true;
  // 0 cellular, 1 Wi-Fi, 2 not reachable.
  unsigned networkStatus = 0;
  std::shared_ptr<platform::ui::Button> backButton;
  std::shared_ptr<platform::ui::Button> rightButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  virtual void backBtnPressed(platform::ui::Control* sender);
  virtual void rightBtnPressed(platform::ui::Control* sender);
  void networkStatusChanged(const platform::Notification& notification);
  virtual void networkChange(unsigned status);
  // The direct probe: 0 not reachable, 1 cellular, 2 Wi-Fi.
  int currentReachability() const;
  // Pushes a new screen of a registered class; false (and a log line) for any other name.
  bool pushControllerClass(const std::string& className, bool animated);
  void popBack();

  // The live screens answer whether they are laid out in portrait.
  virtual bool isPortrait() const { return false; }

  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  void webViewDidFailLoad(platform::ui::WebView& webView, const platform::ui::WebError& error) override;
};
