#pragma once
// An encoder's failures in a row: a success ends the streak, and the streak that reaches the
// limit (about a second of input: a broken encoder, not a hiccup) is told to the node's failure
// handler, once for the node's life. Safe on any thread; the handler runs outside its lock.

#include <mutex>
#include <string>
#include <utility>

#include "engine/graph/interfaces.h"
#include "platform/base/log.h"

namespace avgraph {

class FailureStreak {
 public:
  explicit FailureStreak(int limit) : limit_(limit > 0 ? limit : 1) {}

  void setHandler(ITransform::FailureHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  int limit() const { return limit_; }

  void succeeded() {
    std::lock_guard lock(mutex_);
    streak_ = 0;
  }
  // One more failure; `cause` names the node and what failed. True when this one reached the limit.
  bool failed(const std::string& cause) {
    ITransform::FailureHandler handler;
    {
      std::lock_guard lock(mutex_);
      if (told_ || ++streak_ < limit_) return false;
      told_ = true;
      handler = handler_;
    }
    platform::logLevelf(platform::LogLevel::Error, "[engine] %s", cause.c_str());
    if (handler) handler(cause);
    return true;
  }

 private:
  std::mutex mutex_;
  ITransform::FailureHandler handler_;
  const int limit_;
  int streak_ = 0;
  bool told_ = false;
};

}  // namespace avgraph
