#pragma once
// A web page view without an engine: it records the requests it is asked to load and asks
// its delegate as a browser would; a test (or the services layer) ends each load with
// finishLoad() or failLoad(), and answers scripts through a handler.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"

namespace platform::ui {

struct WebError {
  int code = 0;  // -1009: offline, -1001: timed out
  std::string domain = "network";
  std::string description;
};

enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

class WebView;
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webViewShouldStartLoad(WebView&, const std::string& url, NavigationType) { (void)url; return true; }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void webViewDidFailLoad(WebView&, const WebError&) {}
};

class WebView : public View {
  PLATFORM_CLASS(WebView, View)
 public:
  explicit WebView(Rect frame = {});

  void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

  // Starts a load unless the delegate declines; returns whether it started.
  bool loadRequest(const std::string& url, NavigationType type = NavigationType::Other);
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  void reload();
  void stopLoading();
  bool canGoBack() const { return history_.size() > 1; }
  void goBack();

  const std::string& currentURL() const { return url_; }
  const std::string& html() const { return html_; }
  bool isLoading() const { return loading_; }
  const std::vector<std::string>& loadedURLs() const { return requests_; }
  ScrollView* scrollView() const { return scroll_.get(); }
  bool scalesPageToFit = false;

  // Ends the running load.
  void finishLoad();
  void failLoad(const WebError& error);
  // Scripts: the handler answers (empty text without one).
  std::function<std::string(const std::string& script)> scriptHandler;
  std::string evaluateJavaScript(const std::string& script);

 private:
  std::weak_ptr<WebViewDelegate> delegate_;
  std::shared_ptr<ScrollView> scroll_;
  std::string url_, html_;
  std::vector<std::string> requests_, history_;
  bool loading_ = false;
};

}  // namespace platform::ui
