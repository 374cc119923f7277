#pragma once
// The danmaku protocol client as the application drives it, logged in to a danmaku main server,
// and what it delivered to its callback (link code: 100 main, 101 group; record text), awaited
// with a bound. One at a time: the client is the process's.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "protocol/danma_util.h"

namespace simtest {

class DanmakuClient {
 public:
  DanmakuClient() {
    _DanmaUtil::sharedUtil()->danma_set_callback([this](int code, const std::string& text) { add(code, text); });
  }
  ~DanmakuClient() { _DanmaUtil::sharedUtil()->danma_set_callback(nullptr); }
  DanmakuClient(const DanmakuClient&) = delete;
  DanmakuClient& operator=(const DanmakuClient&) = delete;

  // Logs in as `username` at the main server on loopback `port`; whether the client started.
  bool connect(const std::string& username, int port) {
    const auto* client = _DanmaUtil::sharedUtil();
    return client->danma_init(username, "0123456789abcdef0123456789abcdef", 12, "A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F90",
                              3, 0, 120) == 0 &&
           client->danma_connect("127.0.0.1", port) == 0;
  }
  int disconnect() { return _DanmaUtil::sharedUtil()->danma_disconnect(); }

  // A line on the link `code` that starts with `prefix`: its text, or "" once `bound` passed.
  std::string waitFor(int code, const std::string& prefix, std::chrono::seconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    std::string found;
    changed_.wait_for(lock, bound, [&] {
      for (auto& [c, t] : items_)
        if (c == code && t.rfind(prefix, 0) == 0) {
          found = t;
          return true;
        }
      return false;
    });
    return found;
  }

 private:
  void add(int code, const std::string& text) {
    std::lock_guard lock(mutex_);
    items_.emplace_back(code, text);
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int, std::string>> items_;
};

}  // namespace simtest
