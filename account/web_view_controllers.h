#pragma once
// The platform's pages inside the application: any page by address and title with a reload
// button, and the real-name verification page with its signed address. Leaving either empties
// the shared URL cache, so a page opened again is fetched anew.

#include <memory>
#include <optional>
#include <string>

#include "foundation/ui/base_view_controller.h"
#include "platform/ui/web_view.h"

class ZVPersonCenterWebViewController : public ZVBaseViewController {
  PLATFORM_CLASS(ZVPersonCenterWebViewController, ZVBaseViewController)
 public:
  static constexpr int64_t kRefreshButtonTag = 120;

  // Set both before the view loads.
  std::string urlstr;
  std::optional<std::string> titleStr;
  std::shared_ptr<platform::ui::WebView> webView;

  void viewDidLoad() override;
  void refreshWeb();
  void backBtnPressed(platform::ui::Control* sender) override;
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  void webViewDidFailLoad(platform::ui::WebView& webView, const platform::ui::WebError& error) override;
};

class ZVPersonCenterAuthViewController : public ZVBaseViewController {
  PLATFORM_CLASS(ZVPersonCenterAuthViewController, ZVBaseViewController)
 public:
  std::shared_ptr<platform::ui::WebView> webView;

  void viewDidLoad() override;
  void backBtnPressed(platform::ui::Control* sender) override;
  // The signed page address for the session's user at the current minute.
  static std::string realNameAddress();
};
