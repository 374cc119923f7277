#pragma once
// A node's one output, replaced atomically with respect to deliveries: a delivery sees either
// the old or the new output, never a half-written one.

#include <memory>
#include <mutex>

namespace avgraph {

template <typename T>
class OutputSlot {
 public:
  void set(const std::shared_ptr<T>& output) {
    std::lock_guard<std::mutex> l(mutex_);
    output_ = output;
  }
  std::shared_ptr<T> lock() const {
    std::lock_guard<std::mutex> l(mutex_);
    return output_.lock();
  }
  std::weak_ptr<T> weak() const {
    std::lock_guard<std::mutex> l(mutex_);
    return output_;
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<T> output_;
};

}  // namespace avgraph
