#include "platform/ui/web_view.h"

#include <cctype>

#include "platform/net/http_client.h"
#include "platform/ui/graphics.h"
#include "platform/ui/runtime.h"
#include "platform/ui/url_cache.h"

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

void WebView::stopLoading() {
  loading_ = false;
  ++loadGeneration_;
}

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The visible text of a page: no head, scripts or styles, block ends as line breaks, the
// common entities decoded, blank runs folded.
std::string textOfPage(const std::string& html) {
  std::string out;
  std::string low = lower(html);
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      if (html[i] == '&') {
        static const std::pair<const char*, const char*> kEntities[] = {
            {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
        bool done = false;
        for (auto [name, text] : kEntities) {
          if (low.compare(i, std::char_traits<char>::length(name), name) == 0) {
            out += text;
            i += std::char_traits<char>::length(name);
            done = true;
            break;
          }
        }
        if (done) continue;
      }
      bool blank = std::isspace(static_cast<unsigned char>(html[i]));
      if (!blank) out += html[i];
      else if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      ++i;
      continue;
    }
    size_t end = html.find('>', i);
    if (end == std::string::npos) break;
    std::string tag = low.substr(i + 1, end - i - 1);
    std::string name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    if (name.empty() && tag.size() > 1 && tag[0] == '/') name = tag.substr(0, tag.find_first_of(" \t\r\n", 1));
    for (const char* skipped : {"head", "script", "style"}) {
      if (name == skipped) {
        size_t close = low.find(std::string("</") + skipped, end);
        end = close == std::string::npos ? html.size() - 1 : low.find('>', close);
        if (end == std::string::npos) end = html.size() - 1;
      }
    }
    for (const char* block : {"br", "/p", "/div", "/li", "/tr", "/h1", "/h2", "/h3", "/h4", "/table", "/ul"}) {
      if (name == block) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty() && out.back() != '\n') out += '\n';
      }
    }
    i = end + 1;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out;
}

}  // namespace

bool WebView::load(const WebRequest& request) {
  if (!loadRequest(request.url)) return false;
  lastRequest_ = request;
  const uint64_t generation = ++loadGeneration_;
  std::weak_ptr<View> weak = weak_from_this();
  auto arrived = [weak, generation](bool ok, int code, const std::string& body) {
    if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->pageArrived(generation, ok, code, body);
  };
  const std::string key = URLCache::keyFor(request.method, request.url, request.body);
  if (request.method == "GET") {
    if (auto cached = URLCache::shared().cachedResponse(key)) {
      std::string body = cached->body;
      runtime::async([arrived, body] { arrived(true, 200, body); });
      return true;
    }
  }
  net::HttpRequest http;
  http.url = request.url;
  http.headers = request.headers;
  http.timeoutSeconds = 30;
  if (request.method == "POST") {
    http.method = net::HttpRequest::Method::Post;
    http.body = net::HttpRequest::Body::Raw;
    http.rawBody = request.body;
  }
  net::HttpClient::shared().send(std::move(http), [arrived, key](const net::HttpResponse& r) {
    if (r.statusOk()) URLCache::shared().storeCachedResponse(key, CachedResponse{r.contentType, r.body});
    arrived(r.statusOk(), r.completed ? r.status : -1009, r.body);
  });
  return true;
}

void WebView::pageArrived(uint64_t generation, bool ok, int errorCode, const std::string& body) {
  if (generation != loadGeneration_ || !loading_) return;
  if (!ok) {
    failLoad(WebError{errorCode, "network", "the page could not be loaded"});
    return;
  }
  html_ = body;
  pageText_ = textOfPage(body);
  setNeedsDisplay();
  finishLoad();
}

void WebView::drawRect(GraphicsContext& ctx, const Rect& rect) {
  View::drawRect(ctx, rect);
  if (pageText_.empty()) return;
  TextStyle style;
  style.font = Font::system(15);
  style.numberOfLines = 0;
  Rect area = bounds().inset({12, 12, 12, 12});
  ctx.drawText(pageText_, style, area, Color(0.2, 0.2, 0.2), false);
}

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
