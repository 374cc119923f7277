/*
 * Wraps platform dispatch queues. Instances made by the init factories, or the shared instances,
 * forward asynchronous, delayed, synchronous, barrier, suspend, resume and group calls to their
 * single dispatchQueue. The main queue and the four global queues are built together on the first
 * use of any of them and are never freed. The delayed calls that take seconds turn them into a
 * clamped nanosecond duration before handing the block to the queue.
 */
#include "foundation/dispatch/zv_dispatch_queue.h"

#include "foundation/dispatch/zv_dispatch_group.h"
#include "platform/base/log.h"

namespace {

using platform::dispatch::Nanos;
using platform::dispatch::Priority;
using platform::dispatch::Queue;

// Every factory and shared instance is made here, so callers always get a shared_ptr.
std::shared_ptr<ZVDispatchQueue> shared(Queue queue) { return std::make_shared<ZVDispatchQueue>(std::move(queue)); }

// Made once, with the first use of any shared instance.
struct SharedQueues {
  // All five members are built in one construction, so the first call to any shared accessor
  // creates all of them.
  std::shared_ptr<ZVDispatchQueue> main = shared(platform::dispatch::mainQueue());
  std::shared_ptr<ZVDispatchQueue> global = shared(platform::dispatch::globalQueue(Priority::Default));
  std::shared_ptr<ZVDispatchQueue> high = shared(platform::dispatch::globalQueue(Priority::High));
  std::shared_ptr<ZVDispatchQueue> low = shared(platform::dispatch::globalQueue(Priority::Low));
  std::shared_ptr<ZVDispatchQueue> background = shared(platform::dispatch::globalQueue(Priority::Background));
};

const SharedQueues& sharedQueues() {
  // The function-local static makes the first construction thread-safe; the object is never freed,
  // so the references returned stay valid during static destruction at process end.
  static const SharedQueues* queues = new SharedQueues();
  return *queues;
}

// Example: 1.5 s gives 1500000000 ns. Zero, negative values and NaN give zero, and 9.2e18 ns or
// more gives Nanos::max(), which keeps the cast in range.
Nanos secondsToDelay(double seconds) {
  double nanoseconds = seconds * 1e9;
  if (!(nanoseconds > 0)) return Nanos::zero();
  if (nanoseconds >= 9.2e18) return Nanos::max();
  return Nanos(static_cast<int64_t>(nanoseconds));
}

}  // namespace

ZVDispatchQueue::ZVDispatchQueue() : dispatchQueue(Queue::serial()) {}

std::shared_ptr<ZVDispatchQueue> ZVDispatchQueue::initSerial() { return shared(Queue::serial()); }
std::shared_ptr<ZVDispatchQueue> ZVDispatchQueue::initSerialWithLabel(const std::string& label) {
  return shared(Queue::serial(label));
}
std::shared_ptr<ZVDispatchQueue> ZVDispatchQueue::initConcurrent() { return shared(Queue::concurrent()); }
std::shared_ptr<ZVDispatchQueue> ZVDispatchQueue::initConcurrentWithLabel(const std::string& label) {
  return shared(Queue::concurrent(label));
}

const std::shared_ptr<ZVDispatchQueue>& ZVDispatchQueue::mainQueue() { return sharedQueues().main; }
const std::shared_ptr<ZVDispatchQueue>& ZVDispatchQueue::globalQueue() { return sharedQueues().global; }
const std::shared_ptr<ZVDispatchQueue>& ZVDispatchQueue::highPriorityQueue() { return sharedQueues().high; }
const std::shared_ptr<ZVDispatchQueue>& ZVDispatchQueue::lowPriorityQueue() { return sharedQueues().low; }
const std::shared_ptr<ZVDispatchQueue>& ZVDispatchQueue::backgroundQueue() { return sharedQueues().background; }

void ZVDispatchQueue::executeOnMainQueue(Block block) {
  // A null block is ignored.
  if (!block) return;
  if (platform::dispatch::isMainThread()) {
    // On the main thread the block runs synchronously, ahead of any work already queued on the
    // main queue.
    block();
    return;
  }
  // From other threads the block is queued asynchronously, behind the main queue's earlier work.
  mainQueue()->execute(std::move(block));
}

void ZVDispatchQueue::executeOnGlobalQueue(Block block) { globalQueue()->execute(std::move(block)); }
void ZVDispatchQueue::executeOnHighPriorityQueue(Block block) { highPriorityQueue()->execute(std::move(block)); }
void ZVDispatchQueue::executeOnLowPriorityQueue(Block block) { lowPriorityQueue()->execute(std::move(block)); }
void ZVDispatchQueue::executeOnBackgroundQueue(Block block) { backgroundQueue()->execute(std::move(block)); }

void ZVDispatchQueue::executeOnMainQueueAfterDelaySeconds(Block block, double seconds) {
  // The delayed variants always queue, even when called on the main thread.
  mainQueue()->dispatchQueue.after(secondsToDelay(seconds), std::move(block));
}
void ZVDispatchQueue::executeOnGlobalQueueAfterDelaySeconds(Block block, double seconds) {
  globalQueue()->dispatchQueue.after(secondsToDelay(seconds), std::move(block));
}
void ZVDispatchQueue::executeOnHighPriorityQueueAfterDelaySeconds(Block block, double seconds) {
  highPriorityQueue()->dispatchQueue.after(secondsToDelay(seconds), std::move(block));
}
void ZVDispatchQueue::executeOnLowPriorityQueueAfterDelaySeconds(Block block, double seconds) {
  lowPriorityQueue()->dispatchQueue.after(secondsToDelay(seconds), std::move(block));
}
void ZVDispatchQueue::executeOnBackgroundQueueAfterDelaySeconds(Block block, double seconds) {
  backgroundQueue()->dispatchQueue.after(secondsToDelay(seconds), std::move(block));
}

void ZVDispatchQueue::execute(Block block) const { dispatchQueue.async(std::move(block)); }

void ZVDispatchQueue::executeAfterDelay(Block block, int64_t nanoseconds) const {
  // The nanosecond count is handed on as it is, without the clamp the seconds variants apply.
  dispatchQueue.after(Nanos(nanoseconds), std::move(block));
}

void ZVDispatchQueue::executeAfterDelaySeconds(Block block, float seconds) const {
  float nanoseconds = seconds * 1000000000.0f;
  // The same clamp as secondsToDelay, but in float: 0.25f s gives 250000000 ns.
  Nanos delay = !(nanoseconds > 0) ? Nanos::zero() : nanoseconds >= 9.2e18f ? Nanos::max() : Nanos(static_cast<int64_t>(nanoseconds));
  dispatchQueue.after(delay, std::move(block));
}

void ZVDispatchQueue::executeAndWait(const Block& block) const { dispatchQueue.sync(block); }

void ZVDispatchQueue::barrierExecute(Block block) const { dispatchQueue.barrierAsync(std::move(block)); }

void ZVDispatchQueue::barrierExecuteAndWait(const Block& block) const { dispatchQueue.barrierSync(block); }

void ZVDispatchQueue::suspend() const { dispatchQueue.suspend(); }

bool ZVDispatchQueue::resume() const {
  // The platform's resume returns false when the queue is not suspended; nothing changes then, and
  // the queue's label is logged to show which queue it was.
  if (dispatchQueue.resume()) return true;
  platform::logf("[ZVDispatchQueue resume] queue \"%s\" is not suspended", dispatchQueue.label().c_str());
  return false;
}

void ZVDispatchQueue::executeInGroup(Block block, const ZVDispatchGroup& group) const {
  // The group counts the block until it has finished, so wait and notify on the group cover it.
  group.group.async(dispatchQueue, std::move(block));
}

void ZVDispatchQueue::notify(Block block, const ZVDispatchGroup& group) const {
  // The block runs on this queue once the group's work has finished.
  group.group.notify(dispatchQueue, std::move(block));
}
