#pragma once
// The process's shared cache of web answers, keyed by method, address and a digest of the
// body; screens empty it as a whole ("remove all"), which empties the web engine's memory and
// disk caches as well. In memory only, main thread only.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace platform::ui {

struct CachedResponse {
  std::string contentType;
  std::string body;
};

class URLCache {
 public:
  static URLCache& shared();

  static std::string keyFor(const std::string& method, const std::string& url, const std::string& body);
  void storeCachedResponse(const std::string& key, CachedResponse response);
  std::optional<CachedResponse> cachedResponse(const std::string& key) const;
  void removeAllCachedResponses();
  size_t count() const { return entries_.size(); }
  // Counts the "remove all" calls (for tests and diagnostics).
  size_t removeAllCount() const { return removeAllCount_; }

 private:
  std::map<std::string, CachedResponse> entries_;
  size_t removeAllCount_ = 0;
};

}  // namespace platform::ui
