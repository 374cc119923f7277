#pragma once
// The application's queue wrapper: asynchronous, delayed, synchronous and barrier execution
// on one queue, plus the main and the four global queues as shared instances.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/dispatch/queue.h"

class ZVDispatchGroup;

class ZVDispatchQueue {
 public:
  using Block = std::function<void()>;

  // A new serial queue without label.
  ZVDispatchQueue();
  explicit ZVDispatchQueue(platform::dispatch::Queue queue) : dispatchQueue(std::move(queue)) {}

  static std::shared_ptr<ZVDispatchQueue> initSerial();
  static std::shared_ptr<ZVDispatchQueue> initSerialWithLabel(const std::string& label);
  static std::shared_ptr<ZVDispatchQueue> initConcurrent();
  static std::shared_ptr<ZVDispatchQueue> initConcurrentWithLabel(const std::string& label);

  static const std::shared_ptr<ZVDispatchQueue>& mainQueue();
  static const std::shared_ptr<ZVDispatchQueue>& globalQueue();
  static const std::shared_ptr<ZVDispatchQueue>& highPriorityQueue();
  static const std::shared_ptr<ZVDispatchQueue>& lowPriorityQueue();
  static const std::shared_ptr<ZVDispatchQueue>& backgroundQueue();

  // On the main thread the block runs at once, before the call returns; elsewhere it goes
  // to the main queue.
  static void executeOnMainQueue(Block block);
  static void executeOnGlobalQueue(Block block);
  static void executeOnHighPriorityQueue(Block block);
  static void executeOnLowPriorityQueue(Block block);
  static void executeOnBackgroundQueue(Block block);

  // After now + seconds (a zero delay still waits for the queue's next pass).
  static void executeOnMainQueueAfterDelaySeconds(Block block, double seconds);
  static void executeOnGlobalQueueAfterDelaySeconds(Block block, double seconds);
  static void executeOnHighPriorityQueueAfterDelaySeconds(Block block, double seconds);
  static void executeOnLowPriorityQueueAfterDelaySeconds(Block block, double seconds);
  static void executeOnBackgroundQueueAfterDelaySeconds(Block block, double seconds);

  void execute(Block block) const;
  void executeAfterDelay(Block block, int64_t nanoseconds) const;
  // The delay in seconds, turned into nanoseconds in single precision.
  void executeAfterDelaySeconds(Block block, float seconds) const;
  // Waits for the block. Never from this queue itself (that aborts: it would wait forever).
  void executeAndWait(const Block& block) const;
  void barrierExecute(Block block) const;
  void barrierExecuteAndWait(const Block& block) const;
  void suspend() const;
  // Resuming a queue that is not suspended is refused (logged) instead of unbalancing it.
  bool resume() const;
  void executeInGroup(Block block, const ZVDispatchGroup& group) const;
  void notify(Block block, const ZVDispatchGroup& group) const;

  platform::dispatch::Queue dispatchQueue;
};
