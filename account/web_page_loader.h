#pragma once
// Loads the pages of the embedded web views over the HTTP client and keeps the answers in one
// shared URL cache, which the web screens empty when they are left. It stands in for the web
// engine until that lands: it only fetches the page and ends the view's load with the answer.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/web_view.h"

namespace zv::account {

class WebPageLoader {
 public:
  static WebPageLoader& shared();

  // Starts the view's load of the address (its delegate is asked as usual) and finishes or
  // fails it when the answer comes; a cached page finishes on the next main-queue turn. A
  // newer load of the same view supersedes an older one.
  void load(const std::shared_ptr<platform::ui::WebView>& view, const std::string& url);
  void removeAllCachedResponses();
  size_t cachedResponseCount() const { return cache_.size(); }
  // The page body of the view's last finished load ("" when none).
  std::string pageOf(const platform::ui::WebView& view) const;

 private:
  void finish(const std::weak_ptr<platform::ui::WebView>& view, uint64_t generation, const std::string& url,
              bool ok, const std::string& body, int errorCode);
  std::map<std::string, std::string> cache_;
  std::map<const platform::ui::WebView*, uint64_t> generations_;
  std::map<const platform::ui::WebView*, std::string> pages_;
  uint64_t nextGeneration_ = 0;
};

}  // namespace zv::account
