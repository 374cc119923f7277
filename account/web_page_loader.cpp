/*
 * Completes a web view's load either from the in-memory URL cache or from an HTTP fetch, and
 * always goes through finish. Each load takes a new generation number and records it against the
 * view. finish acts only while the view is alive and its recorded number still matches, so an
 * answer to an older load is dropped. Successful bodies fill both the URL cache and the per-view
 * page map that pageOf reads.
 */
#include "account/web_page_loader.h"

#include "platform/dispatch/queue.h"
#include "platform/net/http_client.h"

namespace zv::account {

using platform::ui::WebView;

WebPageLoader& WebPageLoader::shared() {
  static WebPageLoader loader;
  return loader;
}

void WebPageLoader::load(const std::shared_ptr<WebView>& view, const std::string& url) {
  // With a null view, or a loadRequest that refuses, nothing is recorded and finish never runs.
  if (!view || !view->loadRequest(url)) return;
  const uint64_t generation = ++nextGeneration_;
  generations_[view.get()] = generation;
  std::weak_ptr<WebView> weak = view;
  if (auto it = cache_.find(url); it != cache_.end()) {
    std::string body = it->second;
    // A cache hit is still delivered on a later main-queue turn, so the load never completes
    // before load returns.
    platform::dispatch::mainQueue().async([this, weak, generation, url, body] { finish(weak, generation, url, true, body, 0); });
    return;
  }
  platform::net::HttpRequest request;
  request.url = url;
  request.timeoutSeconds = 30;
  platform::net::HttpClient::shared().send(std::move(request), [this, weak, generation, url](
                                                                   const platform::net::HttpResponse& r) {
    // An incomplete response reports -1009 as the error code; a completed one reports its HTTP
    // status.
    finish(weak, generation, url, r.statusOk(), r.body, r.completed ? r.status : -1009);
  });
}

void WebPageLoader::finish(const std::weak_ptr<WebView>& weak, uint64_t generation, const std::string& url, bool ok,
                           const std::string& body, int errorCode) {
  auto view = weak.lock();
  if (!view) return;
  auto it = generations_.find(view.get());
  if (it == generations_.end() || it->second != generation) return;
  // The entry is erased so a repeated finish for the same load does nothing.
  generations_.erase(it);
  if (!ok) {
    view->failLoad(platform::ui::WebError{errorCode, "network", "the page could not be loaded"});
    return;
  }
  // Only successful bodies are cached; a failure leaves any earlier entry for the address as it
  // was.
  cache_[url] = body;
  pages_[view.get()] = body;
  view->finishLoad();
}

void WebPageLoader::removeAllCachedResponses() { cache_.clear(); }

std::string WebPageLoader::pageOf(const WebView& view) const {
  auto it = pages_.find(&view);
  return it == pages_.end() ? std::string() : it->second;
}

}  // namespace zv::account
