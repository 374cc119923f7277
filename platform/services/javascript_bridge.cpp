/*
 * Wires a web view to a message handler. bridgeForWebView makes the bridge and installs it as the
 * view's delegate. It also routes the page's messages into receiveFromPage through a weak pointer.
 * Each load event is passed on to the forwardTo delegate while it still exists.
 */
#include "platform/services/javascript_bridge.h"

namespace platform::services {

std::shared_ptr<JavaScriptBridge> JavaScriptBridge::bridgeForWebView(const std::shared_ptr<ui::WebView>& webView,
                                                                     std::weak_ptr<ui::WebViewDelegate> forwardTo,
                                                                     Handler handler) {
  auto bridge = std::make_shared<JavaScriptBridge>();
  bridge->webView_ = webView;
  bridge->forwardTo_ = std::move(forwardTo);
  bridge->handler_ = std::move(handler);
  if (webView) {
    webView->setDelegate(bridge);
    // The view keeps the message handler, so the handler holds only a weak pointer and does not
    // keep the bridge alive. Once the bridge is released, page messages are ignored.
    std::weak_ptr<JavaScriptBridge> weak = bridge;
    webView->setMessageHandler([weak](const std::string& data, ui::WebView::Respond respond) {
      if (auto self = weak.lock()) self->receiveFromPage(data, std::move(respond));
    });
  }
  return bridge;
}

void JavaScriptBridge::receiveFromPage(const std::string& data, ResponseCallback pageCallback) {
  // With no handler the message is dropped, and pageCallback is never called.
  if (!handler_) return;
  std::weak_ptr<JavaScriptBridge> weak = weak_from_this();
  // An answer goes to the page and is kept nowhere: it may be the session token.
  handler_(data, [weak, pageCallback](const std::string& answer) {
    // A handler that answers after the bridge was released reaches nothing, because the lock fails
    // and the page is not called.
    if (weak.lock() && pageCallback) pageCallback(answer);
  });
}

bool JavaScriptBridge::webViewShouldStartLoad(ui::WebView& view, const std::string& url, ui::NavigationType type) {
  auto next = forwardTo_.lock();
  // With no forwarding delegate left, every load is allowed.
  return next ? next->webViewShouldStartLoad(view, url, type) : true;
}

void JavaScriptBridge::webViewDidStartLoad(ui::WebView& view) {
  if (auto next = forwardTo_.lock()) next->webViewDidStartLoad(view);
}

void JavaScriptBridge::webViewDidFinishLoad(ui::WebView& view) {
  if (auto next = forwardTo_.lock()) next->webViewDidFinishLoad(view);
}

void JavaScriptBridge::webViewDidFailLoad(ui::WebView& view, const ui::WebError& error) {
  if (auto next = forwardTo_.lock()) next->webViewDidFailLoad(view, error);
}

}  // namespace platform::services
