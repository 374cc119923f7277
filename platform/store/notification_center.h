#pragma once
// Named notifications between parts of the application. A post is delivered synchronously,
// on the posting thread, to every observer of its name (and of its sender, when the observer
// asked for one sender only), in the order the observers were added.
//
// Observers belong to an owner. Held weakly (a shared_ptr owner), an observer whose owner is
// gone is never called and is dropped; with a plain pointer owner, removeObserver(owner) in
// the owner's destructor ends it. While a callback runs its weakly held owner is kept alive.

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/value.h"

namespace platform {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by identity only
  Value userInfo;                // plain data
  // Objects that are not plain data (models), by key.
  std::map<std::string, std::any> userObjects;

  template <class T>
  std::shared_ptr<T> userObject(const std::string& key) const {
    auto it = userObjects.find(key);
    if (it == userObjects.end()) return nullptr;
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&it->second)) return *p;
    return nullptr;
  }
};

class NotificationCenter {
 public:
  using Callback = std::function<void(const Notification&)>;
  using ObserverId = uint64_t;

  static NotificationCenter& defaultCenter();

  // `object` non-null: only posts from that sender.
  template <class Owner>
  ObserverId addObserver(const std::shared_ptr<Owner>& owner, std::string name, Callback callback,
                         const void* object = nullptr) {
    return add(owner.get(), std::weak_ptr<const void>(owner), true, std::move(name), std::move(callback), object);
  }
  ObserverId addObserver(const void* owner, std::string name, Callback callback, const void* object = nullptr) {
    return add(owner, {}, false, std::move(name), std::move(callback), object);
  }

  void removeObserver(ObserverId id);
  void removeObserver(const void* owner);
  void removeObserver(const void* owner, std::string_view name);

  void post(const Notification& notification);
  void post(std::string name, const void* object = nullptr, Value userInfo = Value());

  size_t observerCount();

 private:
  struct Observer {
    ObserverId id;
    const void* owner;
    std::weak_ptr<const void> weakOwner;
    bool weak;
    std::string name;
    const void* object;
    std::shared_ptr<const Callback> callback;
    std::shared_ptr<std::atomic<bool>> alive;
  };
  ObserverId add(const void* owner, std::weak_ptr<const void> weakOwner, bool weak, std::string name,
                 Callback callback, const void* object);

  std::mutex mutex_;
  std::vector<Observer> observers_;
  ObserverId nextId_ = 1;
};

}  // namespace platform
