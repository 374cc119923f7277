/*
 * Counts the pieces handed from one thread to another under one mutex. take() raises the count and
 * the high-water mark and returns a token whose deleter lowers the count again through give(),
 * which wakes every waiter. waitForRoom() checks the count against limit(), the closed flag and
 * the caller's `ended`, sleeping on the condition variable between checks.
 */
#include "danmaku/core/danmu_manager_handover.h"

#include <chrono>

#include "platform/base/settings.h"

const std::shared_ptr<ZVDanmuHandOver>& ZVDanmuHandOver::toMain() {
  // Never destroyed: tokens may still come back from blocks freed while the process ends.
  static const auto* hop = new std::shared_ptr<ZVDanmuHandOver>(std::make_shared<ZVDanmuHandOver>());
  return *hop;
}

size_t ZVDanmuHandOver::limit() {
  return static_cast<size_t>(platform::Settings::integer("danmaku.queue_limit", 101, 1, 100000));
}

ZVDanmuHandOver::Token ZVDanmuHandOver::take() {
  {
    std::lock_guard lock(mutex_);
    ++outstanding_;
    if (outstanding_ > highWater_) highWater_ = outstanding_;
  }
  // The token holds the hand-over only weakly, so a token that comes back after the hand-over is
  // gone does nothing and never keeps it alive.
  std::weak_ptr<ZVDanmuHandOver> weak = weak_from_this();
  // The deleter runs wherever the piece ends: after it ran, or when its block was dropped.
  return Token(static_cast<void*>(nullptr), [weak](void*) {
    if (auto self = weak.lock()) self->give();
  });
}

void ZVDanmuHandOver::give() {
  {
    std::lock_guard lock(mutex_);
    // A give() with nothing out leaves the count at zero instead of wrapping around.
    if (outstanding_ > 0) --outstanding_;
  }
  changed_.notify_all();
}

bool ZVDanmuHandOver::waitForRoom(const std::function<bool()>& ended) {
  const size_t bound = limit();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) return false;
    if (outstanding_ < bound) return true;
    if (ended) {
      // `ended` runs without the lock, so it may call back into the hand-over; after relocking,
      // the flag and the count are checked again because either may have changed meanwhile.
      lock.unlock();
      bool over = ended();
      lock.lock();
      if (over) return false;
      if (closed_) return false;
      if (outstanding_ < bound) return true;
    }
    // The timed wait makes `ended` be asked again at least every 100 ms even when no give(),
    // close() or wake() notifies.
    changed_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

void ZVDanmuHandOver::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void ZVDanmuHandOver::open() {
  std::lock_guard lock(mutex_);
  // No notify here: close() already let every waiter go, and later waiters read the flag
  // themselves.
  closed_ = false;
}

void ZVDanmuHandOver::wake() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

size_t ZVDanmuHandOver::outstanding() const {
  std::lock_guard lock(mutex_);
  return outstanding_;
}

size_t ZVDanmuHandOver::highWater() const {
  std::lock_guard lock(mutex_);
  return highWater_;
}

void ZVDanmuHandOver::resetHighWater() {
  std::lock_guard lock(mutex_);
  // The mark restarts at the pieces still out, not at zero, so pieces already out keep counting
  // toward it.
  highWater_ = outstanding_;
}
