#pragma once
// A bounded hand-over of work from one thread to another: the sender takes a token for every
// piece it passes on (taking never waits), and the token comes back when the piece has run or
// was dropped. A sender that must not run ahead waits for room first, so the bound of
// "danmaku.queue_limit" holds from the library's reader to the screen: when the screen is slow,
// the work queue waits, the library's dispatcher waits behind it, and the reader behind that.
//
// Every wait ends: when there is room, when the hand-over is closed, or when the caller's
// `ended` answers true (asked again at every wake() and at least every 100 ms).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

class ZVDanmuHandOver : public std::enable_shared_from_this<ZVDanmuHandOver> {
 public:
  using Token = std::shared_ptr<void>;

  // The hop from the danmaku managers' work queues to the main queue, shared by every manager
  // and chat view (there is one main queue).
  static const std::shared_ptr<ZVDanmuHandOver>& toMain();

  Token take();
  // True once fewer pieces than the limit are out; false when closed or `ended` first.
  bool waitForRoom(const std::function<bool()>& ended = nullptr);
  // A closed hand-over lets every waiter go at once (false) until it is opened again.
  void close();
  void open();
  void wake();

  size_t outstanding() const;
  // The most pieces out at once since the last reset; tests check the bound with it.
  size_t highWater() const;
  void resetHighWater();
  // "danmaku.queue_limit", read at every wait so tests and settings changes take effect.
  static size_t limit();

 private:
  void give();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  size_t outstanding_ = 0;
  size_t highWater_ = 0;
  bool closed_ = false;
};
