#include "platform/ui/url_cache.h"

#include <functional>

#include "platform/ui/web_view_engine.h"

namespace platform::ui {

URLCache& URLCache::shared() {
  static URLCache cache;
  return cache;
}

std::string URLCache::keyFor(const std::string& method, const std::string& url, const std::string& body) {
  // A digest, not the body: bodies carry session tokens.
  return method + " " + url + (body.empty() ? "" : " #" + std::to_string(std::hash<std::string>{}(body)));
}

void URLCache::storeCachedResponse(const std::string& key, CachedResponse response) { entries_[key] = std::move(response); }

std::optional<CachedResponse> URLCache::cachedResponse(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void URLCache::removeAllCachedResponses() {
  entries_.clear();
  ++removeAllCount_;
  // The web engine keeps the pages it loaded in caches of its own: they go too, so a page
  // opened again is fetched anew.
  web::clearCaches();
}

}  // namespace platform::ui
