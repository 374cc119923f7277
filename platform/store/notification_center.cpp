/*
 * Keeps the observers in a vector under one mutex. Each observer holds its callback and an alive
 * flag through shared_ptrs, so post can copy what it needs under the lock and then call the
 * callbacks after releasing it. A callback can therefore add or remove observers, or post again,
 * without deadlocking. Removal clears the alive flag, so deliveries already copied skip that
 * observer. Weak observers whose owner has expired are pruned on each post and each observerCount.
 */
#include "platform/store/notification_center.h"

#include <algorithm>

namespace platform {

// Allocated once and never deleted, so the center stays usable while the program exits.
NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

NotificationCenter::ObserverId NotificationCenter::add(const void* owner, std::weak_ptr<const void> weakOwner,
                                                       bool weak, std::string name, Callback callback,
                                                       const void* object) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only increase, so an id is never reused for another observer.
  ObserverId id = nextId_++;
  observers_.push_back({id, owner, std::move(weakOwner), weak, std::move(name), object,
                        std::make_shared<const Callback>(std::move(callback)),
                        std::make_shared<std::atomic<bool>>(true)});
  return id;
}

namespace {
template <class Vec, class Pred>
void eraseIf(Vec& observers, Pred pred) {
  // The flag is cleared before the entry is erased, so a post that already copied this observer
  // skips it.
  auto it = std::remove_if(observers.begin(), observers.end(), [&](auto& o) {
    if (!pred(o)) return false;
    o.alive->store(false);
    return true;
  });
  observers.erase(it, observers.end());
}
}  // namespace

void NotificationCenter::removeObserver(ObserverId id) {
  std::lock_guard lock(mutex_);
  eraseIf(observers_, [&](const Observer& o) { return o.id == id; });
}

void NotificationCenter::removeObserver(const void* owner) {
  std::lock_guard lock(mutex_);
  eraseIf(observers_, [&](const Observer& o) { return o.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name) {
  std::lock_guard lock(mutex_);
  eraseIf(observers_, [&](const Observer& o) { return o.owner == owner && o.name == name; });
}

size_t NotificationCenter::observerCount() {
  std::lock_guard lock(mutex_);
  // Expired weak owners are pruned first, so the count includes only observers that could still be
  // called.
  eraseIf(observers_, [](const Observer& o) { return o.weak && o.weakOwner.expired(); });
  return observers_.size();
}

void NotificationCenter::post(std::string name, const void* object, Value userInfo) {
  Notification n;
  n.name = std::move(name);
  n.object = object;
  n.userInfo = std::move(userInfo);
  post(n);
}

void NotificationCenter::post(const Notification& notification) {
  struct Delivery {
    std::shared_ptr<const Callback> callback;
    std::shared_ptr<std::atomic<bool>> alive;
    std::weak_ptr<const void> weakOwner;
    bool weak;
  };
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    eraseIf(observers_, [](const Observer& o) { return o.weak && o.weakOwner.expired(); });
    for (const auto& o : observers_) {
      if (o.name != notification.name) continue;
      // An observer with a null object matches every sender; one with an object matches only that
      // identical pointer.
      if (o.object && o.object != notification.object) continue;
      deliveries.push_back({o.callback, o.alive, o.weakOwner, o.weak});
    }
  }
  for (const auto& d : deliveries) {
    // Removed by an earlier observer of this same post: not called.
    if (!d.alive->load()) continue;
    std::shared_ptr<const void> keep;
    if (d.weak) {
      // The lock keeps the owner alive until the callback returns; an owner that expired after the
      // copy is skipped.
      keep = d.weakOwner.lock();
      if (!keep) continue;
    }
    // An empty std::function is skipped rather than called.
    if (*d.callback) (*d.callback)(notification);
  }
}

}  // namespace platform
