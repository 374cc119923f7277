#include "platform/ui/web_view.h"

namespace platform::ui {

WebView::WebView(Rect frame) : View(frame) {
  scroll_ = std::make_shared<ScrollView>(bounds());
  scroll_->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  addSubview(scroll_);
  setBackgroundColor(Color::white());
}

bool WebView::loadRequest(const std::string& url, NavigationType type) {
  auto keep = weak_from_this().lock();
  if (auto d = delegate(); d && !d->webViewShouldStartLoad(*this, url, type)) return false;
  url_ = url;
  html_.clear();
  requests_.push_back(url);
  if (type != NavigationType::BackForward && type != NavigationType::Reload) history_.push_back(url);
  loading_ = true;
  if (auto d = delegate()) d->webViewDidStartLoad(*this);
  return true;
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  if (loadRequest(baseURL.empty() ? "about:blank" : baseURL)) html_ = html;
}

void WebView::reload() {
  if (!url_.empty()) loadRequest(url_, NavigationType::Reload);
}

void WebView::stopLoading() { loading_ = false; }

void WebView::goBack() {
  if (!canGoBack()) return;
  history_.pop_back();
  loadRequest(history_.back(), NavigationType::BackForward);
}

void WebView::finishLoad() {
  if (!loading_) return;
  loading_ = false;
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::failLoad(const WebError& error) {
  if (!loading_) return;
  loading_ = false;
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->webViewDidFailLoad(*this, error);
}

std::string WebView::evaluateJavaScript(const std::string& script) {
  return scriptHandler ? scriptHandler(script) : std::string();
}

}  // namespace platform::ui
