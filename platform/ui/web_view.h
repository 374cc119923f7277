#pragma once
// A web page view drawn by the web engine (platform/ui/web_view_engine.h): it loads http and
// https pages and pages given as text, runs their styles and scripts, draws them into the view
// tree and passes touches, the wheel and typed text to them. It asks its delegate before a
// page goes somewhere and tells it when a load starts, finishes or fails. Every load has a
// bound ("web.load_timeout_seconds" on the run loop's clock): a page that has not finished by
// then fails with -1001. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view_engine.h"
#include "platform/ui/web_view_types.h"

namespace platform::ui {

class ActivityIndicator;
class Image;
class OptionListView;

class WebView;
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webViewShouldStartLoad(WebView&, const std::string& url, NavigationType) { (void)url; return true; }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void webViewDidFailLoad(WebView&, const WebError&) {}
};

class WebView : public View, private web::PageSink {
  PLATFORM_CLASS(WebView, View)
 public:
  explicit WebView(Rect frame = {});
  ~WebView() override;

  void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

  // Starts a load (method, headers and body as given) unless the address is not http or https
  // or the delegate declines; returns whether it started. A newer load, or stopLoading(), ends
  // an older one without a word.
  bool loadRequest(const WebRequest& request);
  bool loadRequest(const std::string& url) { return loadRequest(WebRequest{url}); }
  // The page given as text; relative addresses in it resolve against `baseURL` (http or https,
  // or empty for none).
  void loadHTMLString(const std::string& html, const std::string& baseURL);
  void reload();
  void stopLoading();
  bool canGoBack() const { return canGoBack_; }
  void goBack();

  // The address the main frame has committed last: never one only asked for, one that failed,
  // was refused or became a download, nor one of a frame inside the page.
  const std::string& currentURL() const { return url_; }
  // "scheme://host:port" of currentURL() (see net::originOf); empty before the first page.
  std::string committedOrigin() const;
  bool isLoading() const { return loading_; }
  // The addresses loads were started for, in order: the latest kLoadedURLsKept of them (a view
  // kept open for a long time loads again and again).
  static constexpr size_t kLoadedURLsKept = 64;
  const std::vector<std::string>& loadedURLs() const { return requests_; }
  const WebRequest& lastRequest() const { return lastRequest_; }
  // The page's visible text as it was when its load finished.
  const std::string& pageText() const { return pageText_; }

  // Runs a script in the page; `done` gets its value as text, nothing when it failed.
  void evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> done = {});
  // Messages the page sends with zvBridge.send(data, callback) reach the handler with a way to
  // answer; an answer to a page that has been left since is dropped. Only the main frame's
  // page is heard, and only while its committed origin is the one given to setMessageOrigin()
  // (none: no page is heard).
  using Respond = std::function<void(const std::string& answer)>;
  using MessageHandler = std::function<void(const std::string& data, Respond respond)>;
  void setMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }
  const MessageHandler& messageHandler() const { return messageHandler_; }
  void setMessageOrigin(std::string origin) { messageOrigin_ = std::move(origin); }

  // The page as drawn last (no pixels before the first drawing).
  web::PageFrame pagePixels() const;
  // How many times the page was drawn so far.
  uint64_t drawCount() const { return drawCount_; }

  // Typing into the page's focused field, and the wheel at a point of the view.
  void insertText(const std::string& text);
  void pressKey(web::Key key);
  void scrollWheel(Point at, double dx, double dy);

  // A key of the desktop keyboard: it moves in an open option list (Up, Down, Return; Tab leaves
  // the list), else it goes to the page.
  void typeKey(web::Key key);
  // The option list a page's <select> opened, shown over the page; nullptr when none is open.
  OptionListView* optionList() const { return optionList_.get(); }
  // Leaves an open option list with nothing chosen; false when none was open.
  bool dismissOptionList();
  // The sign shown over the view while a page loads.
  bool showsLoadingSign() const;

  bool canBecomeFirstResponder() const override { return true; }
  // The keyboard is up while the view holds the focus and the page's focus is in a field that
  // takes typing (put there by a click or by the page's script); its keys type into that field.
  bool showsKeyboard() const override { return pageEditing_; }
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;

 protected:
  void boundsSizeChanged(Size oldSize) override;

 private:
  void pageAsksNavigation(uint64_t decision, const std::string& url, NavigationType type, bool redirect) override;
  void pageStartedLoad(uint64_t after, uint64_t generation, const std::string& url) override;
  void pageAddressChanged(uint64_t generation, uint64_t document, const std::string& url) override;
  void pageFinished(uint64_t generation, const std::string& text) override;
  void pageFailed(uint64_t generation, const WebError& error) override;
  void pageDrawn() override;
  void pageHistoryChanged(bool canGoBack) override;
  void pageMessage(uint64_t generation, uint64_t document, const std::string& data, uint64_t callback) override;
  void pageEditingChanged(bool editing) override;
  void pageShowsOptionMenu(const std::vector<web::OptionItem>& items, double x, double y, double width,
                           double height) override;
  void pageOptionMenuClosed() override;
  void removeOptionList();
  void updateLoadingSign();

  web::EnginePage& page();
  bool shouldStart(const std::string& url, NavigationType type);
  // A new load of `url`: told to the delegate, bounded in time; returns its generation (a new
  // one of the view's unless the engine named it).
  uint64_t beginLoad(const std::string& url, uint64_t generation = 0);
  void postPage(uint64_t generation, const WebRequest& request);
  void finish(uint64_t generation);
  void fail(uint64_t generation, const WebError& error);

  std::weak_ptr<WebViewDelegate> delegate_;
  std::shared_ptr<web::EnginePage> page_;
  std::string url_;
  uint64_t document_ = 0;  // the engine's name of the committed document at url_
  std::string messageOrigin_;
  std::vector<std::string> requests_;
  WebRequest lastRequest_;
  std::string pageText_;
  bool loading_ = false;
  bool canGoBack_ = false;
  std::vector<std::string> history_;  // committed addresses, oldest first
  uint64_t generation_ = 0;
  uint64_t ownLoads_ = 0;
  dispatch::Timer loadTimer_;
  // While a load runs, a manual clock waits for it instead of jumping ahead to its bound.
  std::optional<dispatch::ExternalWork> inFlight_;
  MessageHandler messageHandler_;
  bool pageEditing_ = false;
  uint64_t drawCount_ = 0;
  mutable std::shared_ptr<Image> drawn_;
  mutable uint64_t drawnSequence_ = 0;
  // A touch that moved further than a tap scrolls the page instead of clicking.
  Point touchStart_, touchLast_;
  bool dragging_ = false;
  std::shared_ptr<OptionListView> optionList_;
  std::shared_ptr<ActivityIndicator> loadingSign_;
};

}  // namespace platform::ui
