#pragma once
// The message bridge between a web page and its screen. The bridge becomes the web view's
// delegate and passes every page event on to the screen's delegate; messages the page sends
// go to one default handler with their data and a callback that answers the page: a page sends
// them with zvBridge.send(data, callback), and receiveFromPage() takes them the same way.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/web_view.h"

namespace platform::services {

class JavaScriptBridge : public ui::WebViewDelegate, public std::enable_shared_from_this<JavaScriptBridge> {
 public:
  using ResponseCallback = std::function<void(const std::string& responseData)>;
  using Handler = std::function<void(const std::string& data, ResponseCallback respond)>;

  // Takes the web view's delegate place; page events go on to `forwardTo`.
  static std::shared_ptr<JavaScriptBridge> bridgeForWebView(const std::shared_ptr<ui::WebView>& webView,
                                                            std::weak_ptr<ui::WebViewDelegate> forwardTo, Handler handler);

  // The page sends a message; `pageCallback` gets the answer if the handler gives one.
  void receiveFromPage(const std::string& data, ResponseCallback pageCallback = {});
  std::shared_ptr<ui::WebView> webView() const { return webView_.lock(); }

  bool webViewShouldStartLoad(ui::WebView& view, const std::string& url, ui::NavigationType type) override;
  void webViewDidStartLoad(ui::WebView& view) override;
  void webViewDidFinishLoad(ui::WebView& view) override;
  void webViewDidFailLoad(ui::WebView& view, const ui::WebError& error) override;

 private:
  std::weak_ptr<ui::WebView> webView_;
  std::weak_ptr<ui::WebViewDelegate> forwardTo_;
  Handler handler_;
};

}  // namespace platform::services
