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

// A page request as a screen builds it: method, headers and body travel as given.
struct WebRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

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

  // Fetches the request through the HTTP client and ends the load itself: a good answer
  // becomes the page (its text is what the view draws) and is kept in the shared URL cache, a
  // failure fails the load. A GET answered before comes from that cache. A newer load or
  // stopLoading() drops an older answer still on its way.
  bool load(const WebRequest& request);
  const WebRequest& lastRequest() const { return lastRequest_; }
  // The page's text without its markup.
  const std::string& pageText() const { return pageText_; }
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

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
  WebRequest lastRequest_;
  std::string pageText_;
  uint64_t loadGeneration_ = 0;
  void pageArrived(uint64_t generation, bool ok, int errorCode, const std::string& body);
};

}  // namespace platform::ui
