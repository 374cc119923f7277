/*
 * Shows web pages drawn by an engine page that is created on first use and sees the view only
 * through a weak pointer. Each load gets a generation number, either the engine's or one counted
 * here, and stored in generation_. Engine reports, HTTP answers and timers that carry an older
 * generation are dropped. finish() and fail() end the current load once, stop its timer and tell
 * the delegate. The view also copies the engine's frames into a cairo image, turns touches into
 * clicks or scrolls, and shows the engine's option menus as an OptionListView.
 */
#include "platform/ui/web_view.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "platform/base/settings.h"
#include "platform/base/value.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/option_list_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/simple_controls.h"

namespace platform::ui {

namespace {

bool isWebAddress(const std::string& url) {
  auto starts = [&](const char* p) {
    const size_t n = std::strlen(p);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

bool offline() { return net::Reachability::current() == net::ReachabilityStatus::NotReachable; }

// Pages with a body go out through an HTTP client of their own: no cookies of the application
// go along, and none of the page's come back into its jar.
net::HttpClient& pageClient() {
  // Created on first use and shared by every web view in the process.
  static net::HttpClient client;
  return client;
}

// Offline is checked first, so it wins over any message text. Later tests run in order: "connect
// timed out" gives -1001, not -1004, and text matching nothing gives -1005.
WebError transportError(const std::string& why) {
  if (offline()) return {-1009, "network", why};
  if (why.find("Timeout") != std::string::npos || why.find("timed out") != std::string::npos) return {-1001, "network", why};
  if (why.find("resolve") != std::string::npos) return {-1003, "network", why};
  if (why.find("connect") != std::string::npos) return {-1004, "network", why};
  return {-1005, "network", why};
}

// A touch that stays within this distance of where it began remains a tap; beyond it, it becomes a
// scroll.
constexpr double kTapSlop = 8;

// The fields of a request that a page's form could send as it is: a POST with no header but a
// form Content-Type, and a form-encoded body.
std::optional<std::vector<std::pair<std::string, std::string>>> formFields(const WebRequest& request) {
  if (request.method != "POST") return std::nullopt;
  // Any header other than a form Content-Type rules the request out. A request with no headers
  // passes. The type is compared as a lowercase prefix, so "application/x-www-form-urlencoded;
  // charset=utf-8" also qualifies.
  for (const auto& [name, value] : request.headers) {
    auto lower = [](std::string t) {
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    if (lower(name) != "content-type" || lower(value).rfind("application/x-www-form-urlencoded", 0) != 0)
      return std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  // Splits on '&' and on the first '=': "a=1&&b&x=c=d" gives (a,1), (b,""), (x,"c=d"). Empty
  // pieces are skipped, and each side is percent-decoded.
  while (start < request.body.size()) {
    size_t end = request.body.find('&', start);
    if (end == std::string::npos) end = request.body.size();
    std::string_view pair(request.body.data() + start, end - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      fields.emplace_back(net::percentDecode(pair.substr(0, eq)),
                          eq == std::string_view::npos ? std::string() : net::percentDecode(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return fields;
}

}  // namespace

WebView::WebView(Rect frame) : View(frame) { setBackgroundColor(Color::white()); }

WebView::~WebView() { loadTimer_.invalidate(); }

web::EnginePage& WebView::page() {
  if (!page_) {
    // An aliasing pointer that shares the view's ownership while pointing at its PageSink part.
    // The page holds it only weakly, so it never keeps the view alive. shared_from_this requires
    // the view to be owned by a shared_ptr already.
    std::shared_ptr<web::PageSink> self(shared_from_this(), static_cast<web::PageSink*>(this));
    std::weak_ptr<web::PageSink> sink = self;
    page_ = web::EnginePage::create(sink, static_cast<int>(std::lround(bounds().width())),
                                    static_cast<int>(std::lround(bounds().height())), Screen::main().scale());
  }
  return *page_;
}

bool WebView::shouldStart(const std::string& url, NavigationType type) {
  // Only web pages: other schemes (files, application links, scripts) are refused outright.
  if (!isWebAddress(url)) return false;
  // Holds the view alive while the delegate runs, in case the delegate drops its last reference.
  // With no delegate, every web address is allowed.
  auto keep = weak_from_this().lock();
  auto d = delegate();
  return !d || d->webViewShouldStartLoad(*this, url, type);
}

uint64_t WebView::beginLoad(const std::string& url, uint64_t engineGeneration) {
  // A nonzero engineGeneration (a load the engine began) is adopted as is; otherwise the view's
  // own counter advances. Both kinds land in generation_, which later reports are compared
  // against.
  const uint64_t generation = generation_ = engineGeneration ? engineGeneration : ++ownLoads_;
  // Keeps only the most recent kLoadedURLsKept URLs by dropping the oldest.
  if (requests_.size() >= kLoadedURLsKept) requests_.erase(requests_.begin());
  requests_.push_back(url);
  loading_ = true;
  updateLoadingSign();
  inFlight_.emplace();
  loadTimer_.invalidate();
  const double bound = Settings::number("web.load_timeout_seconds", 30.0, 0.1, 3600.0);
  std::weak_ptr<View> weak = weak_from_this();
  // Fires once. It acts only if the same load is still running, then stops the page and fails it
  // with -1001, as a client timeout would.
  loadTimer_ = dispatch::RunLoop::main().scheduleTimer(
      std::chrono::duration<double>(bound), false, shared_from_this(), [weak, generation] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || generation != self->generation_ || !self->loading_) return;
        self->page().stop();
        self->fail(generation, WebError{-1001, "network", "the page did not finish in time"});
      });
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->webViewDidStartLoad(*this);
  if (offline()) {
    // Without a network no load goes out; the failure comes on the next turn, after the start.
    dispatch::mainQueue().async([weak, generation] {
      if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
        self->fail(generation, WebError{-1009, "network", "the device is offline"});
    });
  }
  return generation;
}

bool WebView::loadRequest(const WebRequest& request) {
  // Returns false only when the load was refused; an offline load still returns true because
  // beginLoad reports its failure.
  if (!shouldStart(request.url, NavigationType::Other)) return false;
  lastRequest_ = request;
  const uint64_t generation = beginLoad(request.url);
  if (offline()) return true;
  // A plain GET goes to the engine, and a form-shaped POST goes to the engine as a form.
  // Everything else, including a GET with a body, is sent by postPage.
  if (request.method == "GET" && request.body.empty()) page().load(generation, request);
  else if (auto fields = formFields(request)) page().postForm(generation, request.url, *fields);
  else postPage(generation, request);
  return true;
}

// Whatever a form can send goes out as a form from the engine itself; anything else is sent
// here and only an HTML answer from the same site is shown.
void WebView::postPage(uint64_t generation, const WebRequest& request) {
  net::HttpRequest http;
  http.carriesCredentials = true;
  http.url = request.url;
  http.headers = request.headers;
  // Any method other than GET is sent as a POST.
  http.method = request.method == "GET" ? net::HttpRequest::Method::Get : net::HttpRequest::Method::Post;
  http.body = net::HttpRequest::Body::Raw;
  http.rawBody = request.body;
  // Uses the same setting as the load timer started in beginLoad.
  http.timeoutSeconds = Settings::number("web.load_timeout_seconds", 30.0, 0.1, 3600.0);
  std::weak_ptr<View> weak = weak_from_this();
  pageClient().send(std::move(http), [weak, generation](const net::HttpResponse& r) {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    // An answer for a load that was stopped, ended or replaced is dropped.
    if (!self || generation != self->generation_ || !self->loading_) return;
    if (!r.completed) return self->fail(generation, transportError(r.error));
    if (!r.statusOk()) return self->fail(generation, WebError{-1011, "network", "HTTP status " + std::to_string(r.status)});
    if (r.contentType != "text/html")
      return self->fail(generation, WebError{102, "page", "the answer is not a page (" + r.contentType + ")"});
    // The final URL after redirects becomes the base, so relative links in the answer resolve
    // against where the request ended up.
    self->page().loadHTML(generation, r.body, r.finalURL);
  });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  // about:blank is not a web address, so it skips the scheme check, but the delegate is still
  // asked about it below. The engine receives an empty base when none was given.
  const std::string base = baseURL.empty() ? "about:blank" : baseURL;
  if (base != "about:blank" && !shouldStart(base, NavigationType::Other)) return;
  if (base == "about:blank") {
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->webViewShouldStartLoad(*this, base, NavigationType::Other)) return;
  }
  lastRequest_ = WebRequest{base};
  const uint64_t generation = beginLoad(base);
  page().loadHTML(generation, html, baseURL.empty() ? std::string() : baseURL);
}

void WebView::reload() {
  // Does nothing before any address has been committed. When offline, beginLoad reports the
  // failure and the page is not asked.
  if (url_.empty() || !shouldStart(url_, NavigationType::Reload)) return;
  const uint64_t generation = beginLoad(url_);
  if (!offline()) page().reload(generation);
}

void WebView::stopLoading() {
  // Ends the load without any delegate callback; later finish or fail reports for its generation
  // are ignored because loading_ is now false.
  if (!loading_) return;
  loading_ = false;
  updateLoadingSign();
  inFlight_.reset();
  loadTimer_.invalidate();
  if (page_) page_->stop();
}

void WebView::goBack() {
  // The last history entry is the current page. For [a,b,c], previous is b and the history becomes
  // [a]; b is appended again when the engine commits it.
  if (!canGoBack_ || history_.size() < 2) return;
  const std::string previous = history_[history_.size() - 2];
  if (!shouldStart(previous, NavigationType::BackForward)) return;
  history_.pop_back();
  history_.pop_back();  // committed again when it comes back
  const uint64_t generation = beginLoad(previous);
  if (!offline()) page().goBack(generation);
}

void WebView::finish(uint64_t generation) {
  // Only the first end of the current load counts; a late or repeated report does nothing.
  if (generation != generation_ || !loading_) return;
  loading_ = false;
  updateLoadingSign();
  inFlight_.reset();
  loadTimer_.invalidate();
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::fail(uint64_t generation, const WebError& error) {
  if (generation != generation_ || !loading_) return;
  loading_ = false;
  updateLoadingSign();
  inFlight_.reset();
  loadTimer_.invalidate();
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->webViewDidFailLoad(*this, error);
}

// ---- what the engine tells ----

void WebView::pageAsksNavigation(uint64_t decision, const std::string& url, NavigationType type, bool redirect) {
  // With no page nothing can have asked, so no decision is sent.
  if (!page_) return;
  const bool allowed = shouldStart(url, type);
  // The engine still gets a refusal while offline, so it never starts a request.
  page_->decideNavigation(decision, allowed && !offline());
  // Without a network the page goes nowhere, and says so as a load of its own would.
  if (allowed && offline() && !redirect) beginLoad(url);
}

void WebView::pageStartedLoad(uint64_t after, uint64_t generation, const std::string& url) {
  // after is the generation the engine knew when it began; the engine's own generation is then
  // adopted for this load (a link or script navigation).
  if (after != generation_) return;  // the view has started a load of its own since
  lastRequest_ = WebRequest{url};
  beginLoad(url, generation);
}

void WebView::pageAddressChanged(uint64_t generation, uint64_t document, const std::string& url) {
  if (generation != generation_) return;
  url_ = url;
  document_ = document;
  // A commit that repeats the current address adds no history entry; document_ identifies the page
  // that bridge messages and answers must match.
  if (history_.empty() || history_.back() != url) history_.push_back(url);
}

void WebView::pageFinished(uint64_t generation, const std::string& text) {
  if (generation != generation_ || !loading_) return;
  // The page text is kept only for the load that is still current.
  pageText_ = text;
  finish(generation);
}

void WebView::pageFailed(uint64_t generation, const WebError& error) { fail(generation, error); }

void WebView::pageDrawn() {
  // Only marks the view for redrawing; drawRect pulls the latest frame.
  ++drawCount_;
  setNeedsDisplay();
}

void WebView::pageHistoryChanged(bool canGoBack) { canGoBack_ = canGoBack; }

std::string WebView::committedOrigin() const { return net::originOf(url_); }

void WebView::pageMessage(uint64_t generation, uint64_t document, const std::string& data, uint64_t callback) {
  if (generation != generation_ || document != document_ || !messageHandler_) return;
  // Trust goes by what the main frame committed, never by what was asked for.
  if (messageOrigin_.empty() || committedOrigin() != messageOrigin_) return;
  std::weak_ptr<View> weak = weak_from_this();
  messageHandler_(data, [weak, generation, document, callback](const std::string& answer) {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    // The answer is sent only if the same document is still shown; one that arrives after a
    // navigation is dropped.
    if (!self || generation != self->generation_ || document != self->document_ || !self->page_) return;
    // The answer goes in as a JSON string literal, so no answer can become script.
    std::string literal = Json(answer).dump(-1, ' ', true);
    self->page_->answer(document, "window.zvBridge && zvBridge._answer(" + std::to_string(callback) + ", " + literal + ")");
  });
}

void WebView::pageEditingChanged(bool editing) {
  if (editing == pageEditing_) return;
  pageEditing_ = editing;
  // The state is kept even when the view is not focused, so the keyboard can follow it later.
  if (!isFirstResponder()) return;
  auto keep = weak_from_this().lock();
  Keyboard::shared().focusChanged(editing, this);
}

// ---- scripts, drawing, input ----

void WebView::evaluateJavaScript(const std::string& script, std::function<void(std::optional<std::string>)> done) {
  page().evaluate(script, std::move(done));
}

// Returns an empty frame rather than creating a page.
web::PageFrame WebView::pagePixels() const { return page_ ? page_->frame() : web::PageFrame{}; }

void WebView::drawRect(GraphicsContext& ctx, const Rect& rect) {
  View::drawRect(ctx, rect);
  if (!page_) return;
  web::PageFrame frame = page_->frame();
  if (frame.pixels.empty()) return;
  // The image is rebuilt only when the engine's frame sequence changes; repeated redraws of the
  // same frame reuse it.
  if (!drawn_ || drawnSequence_ != frame.sequence) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
    cairo_surface_flush(surface);
    auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied one by one because the cairo stride can be wider than width*4 bytes.
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(data + static_cast<size_t>(y) * stride, &frame.pixels[static_cast<size_t>(y) * frame.width],
                  static_cast<size_t>(frame.width) * 4);
    cairo_surface_mark_dirty(surface);
    // The scale is pixels per point: a 750-pixel frame in a 375-point view gives 2. The max()
    // prevents division by zero when the view has no width.
    drawn_ = std::make_shared<Image>(surface, frame.width / std::max(1.0, bounds().width()));
    drawnSequence_ = frame.sequence;
  }
  ctx.drawImage(*drawn_, bounds());
}

void WebView::boundsSizeChanged(Size oldSize) {
  View::boundsSizeChanged(oldSize);
  // Without a page, nothing is sent; the page picks up the current size when it is created.
  if (page_)
    page_->resize(static_cast<int>(std::lround(bounds().width())), static_cast<int>(std::lround(bounds().height())),
                  Screen::main().scale());
}

void WebView::insertText(const std::string& text) { page().insertText(text); }

void WebView::pressKey(web::Key key) { page().pressKey(key); }

void WebView::scrollWheel(Point at, double dx, double dy) { page().scroll(at.x, at.y, dx, dy); }

void WebView::touchesBegan(const Touches& t) {
  if (t.empty()) return;
  becomeFirstResponder();
  touchStart_ = touchLast_ = t.front().locationIn(this);
  dragging_ = false;
}

void WebView::touchesMoved(const Touches& t) {
  if (t.empty()) return;
  Point p = t.front().locationIn(this);
  // Once the slop is passed, dragging_ stays set until the touch ends, so small later moves still
  // scroll.
  if (!dragging_ && std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) < kTapSlop) return;
  dragging_ = true;
  // The page follows the finger: moving up shows what is below.
  page().scroll(p.x, p.y, p.x - touchLast_.x, p.y - touchLast_.y);
  touchLast_ = p;
}

void WebView::touchesEnded(const Touches& t) {
  if (t.empty()) return;
  // A touch that never became a drag is a tap, and it is sent as a click where it ended.
  if (!dragging_) {
    Point p = t.front().locationIn(this);
    page().click(p.x, p.y);
  }
  dragging_ = false;
}

// A cancelled touch produces no click.
void WebView::touchesCancelled(const Touches&) { dragging_ = false; }

// ---- option lists and the loading sign ----

void WebView::pageShowsOptionMenu(const std::vector<web::OptionItem>& items, double x, double y, double width,
                                  double height) {
  // Any list already open is removed first, so only one is ever shown.
  removeOptionList();
  if (!page_ || items.empty()) {
    // An empty menu is closed at once so the engine does not wait for a choice.
    if (page_) page_->closeOptionMenu();
    return;
  }
  std::vector<OptionListView::Entry> entries;
  for (const auto& item : items) entries.push_back({item.label, item.enabled, item.groupLabel, item.selected});
  optionList_ = OptionListView::make(bounds(), std::move(entries), Rect(x, y, width, height));
  optionList_->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  std::weak_ptr<View> weak = weak_from_this();
  optionList_->onChoose = [weak](int index) {
    if (auto self = std::static_pointer_cast<WebView>(weak.lock())) {
      // The list is removed before the engine is told, so a pageOptionMenuClosed that follows
      // finds nothing left to remove.
      self->removeOptionList();
      if (self->page_) self->page_->chooseOption(index);
    }
  };
  optionList_->onCancel = [weak] {
    if (auto self = std::static_pointer_cast<WebView>(weak.lock())) {
      self->removeOptionList();
      if (self->page_) self->page_->closeOptionMenu();
    }
  };
  addSubview(optionList_);
}

void WebView::pageOptionMenuClosed() { removeOptionList(); }

void WebView::removeOptionList() {
  // Safe to call repeatedly; it does nothing once the list is gone.
  if (!optionList_) return;
  optionList_->removeFromSuperview();
  optionList_.reset();
}

bool WebView::dismissOptionList() {
  if (!optionList_) return false;
  // Goes through onCancel, which also tells the engine the menu closed.
  optionList_->cancel();
  return true;
}

void WebView::typeKey(web::Key key) {
  // While a list is open, keys drive the list instead of the page, and keys other than these four
  // are dropped.
  if (!optionList_) {
    pressKey(key);
    return;
  }
  switch (key) {
    case web::Key::Up: optionList_->moveHighlight(-1); break;
    case web::Key::Down: optionList_->moveHighlight(1); break;
    case web::Key::Return: optionList_->chooseHighlighted(); break;
    case web::Key::Tab: optionList_->cancel(); break;
    default: break;
  }
}

bool WebView::showsLoadingSign() const { return loadingSign_ && !loadingSign_->isHidden(); }

void WebView::updateLoadingSign() {
  // When loading ends, the sign only stops animating and remains a subview.
  if (!loading_) {
    if (loadingSign_) loadingSign_->stopAnimating();
    return;
  }
  // Created on the first load and reused afterwards.
  if (!loadingSign_) {
    loadingSign_ = std::make_shared<ActivityIndicator>();
    loadingSign_->color = Color::gray();
    loadingSign_->setIdentifier("webLoadingSign");
    loadingSign_->setAutoresizingMask(autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin |
                                      autoresizing::FlexibleTopMargin | autoresizing::FlexibleBottomMargin);
  }
  // Recentred on each load, since the view may have changed size since it was last shown.
  loadingSign_->setCenter(Point{bounds().midX(), bounds().midY()});
  if (loadingSign_->superview() != this) addSubview(loadingSign_);
  loadingSign_->startAnimating();
}

}  // namespace platform::ui
