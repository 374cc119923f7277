#include "protocol/danma_queue.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <sched.h>

#include "platform/base/run_clock.h"
#include "platform/base/settings.h"
#include "protocol/danma_socket.h"

namespace {

// Messages of this size are kept for reuse; most room messages fit.
constexpr size_t kReusedSize = 512;
constexpr uint32_t kReusedCapacity = kReusedSize - sizeof(DanmaMessage) - 1;

DanmaMessage* allocate(size_t capacity) {
  auto* m = static_cast<DanmaMessage*>(malloc(sizeof(DanmaMessage) + capacity + 1));
  if (!m) return nullptr;
  m->next = nullptr;
  m->capacity = static_cast<uint32_t>(capacity);
  m->payload = reinterpret_cast<char*>(m + 1);
  return m;
}

void freeList(DanmaMessage* m) {
  while (m) {
    DanmaMessage* next = m->next;
    free(m);
    m = next;
  }
}

// Under the mutex: keeps up to the bound's worth of small messages, frees the rest.
void recycleLocked(DanmaMessageQueue* queue, DanmaMessage* m) {
  while (m) {
    DanmaMessage* next = m->next;
    if (m->capacity == kReusedCapacity && queue->spareCount < queue->limit) {
      m->next = queue->spare;
      queue->spare = m;
      ++queue->spareCount;
    } else {
      free(m);
    }
    m = next;
  }
}

// How long a pop that has just worked through several messages watches for more before it
// sleeps: in a burst the next message is usually microseconds away, and a sleep costs the
// sender a wake-up call and the dispatcher a wake-up delay in which the bound fills up. It
// yields while it watches, so a sender on the same processor goes on.
constexpr int64_t kWatchNs = 50 * 1000;

// Under the mutex: waits until a message is there and the queue runs, or *abort is raised.
bool waitForMessage(DanmaMessageQueue* queue, const std::atomic<int>* abort, bool watch) {
  for (;;) {
    if (abort && abort->load()) return false;
    if (!queue->stopped.load() && queue->first) return true;
    if (watch && !queue->stopped.load()) {
      watch = false;
      danma_mutex_unlock(&queue->mutex);
      int64_t deadline = danma_monotonic_ns() + kWatchNs;
      while (danma_queue_count(queue) == 0 && !(abort && abort->load()) && !queue->stopped.load() &&
             danma_monotonic_ns() < deadline)
        sched_yield();
      danma_mutex_lock(&queue->mutex);
      continue;
    }
    ++queue->popWaiters;
    danma_cond_wait(&queue->cond, &queue->mutex);
    --queue->popWaiters;
  }
}

int pushCopy(DanmaMessageQueue* queue, int code, const char* text, size_t length, bool bounded) {
  if (!queue || !text || queue->stopped.load() || length >= UINT32_MAX) return DANMA_QUEUE_REFUSED;
  // A full queue refuses without taking the lock (and without copying), and the sender gives
  // way: a receive loop that has the processor the dispatcher was woken on would otherwise keep
  // it and drop everything until its time slice ends.
  if (bounded && danma_queue_count(queue) >= queue->limit) {
    sched_yield();
    return DANMA_QUEUE_FULL;
  }
  DanmaMessage* large = nullptr;
  if (length > kReusedCapacity && !(large = allocate(length))) return DANMA_QUEUE_REFUSED;
  DanmaLock lock(&queue->mutex);
  if (queue->stopped.load()) {
    free(large);
    return DANMA_QUEUE_REFUSED;
  }
  if (bounded && danma_queue_count(queue) >= queue->limit) {
    free(large);
    return DANMA_QUEUE_FULL;
  }
  DanmaMessage* m = large;
  if (!m && queue->spare) {
    m = queue->spare;
    queue->spare = m->next;
    --queue->spareCount;
  }
  if (!m && !(m = allocate(kReusedCapacity))) return DANMA_QUEUE_REFUSED;
  m->next = nullptr;
  m->code = code;
  m->length = static_cast<uint32_t>(length);
  memcpy(m->payload, text, length);
  m->payload[length] = '\0';
  if (queue->last)
    queue->last->next = m;
  else
    queue->first = m;
  queue->last = m;
  queue->state.fetch_add(1);
  // Nobody to wake while the dispatcher works through a batch.
  if (queue->popWaiters) danma_cond_signal(&queue->cond);
  return 0;
}

// Wakes pushers waiting for room; called after the count went down.
void wakeSpaceWaiters(DanmaMessageQueue* queue) {
  if (queue->spaceWaiters.load() == 0) return;
  DanmaLock lock(&queue->mutex);
  danma_cond_broadcast(&queue->space);
}

// A waiting pusher looks at its abort flags at least this often.
constexpr int64_t kSpaceSliceNs = 20 * 1000 * 1000;

}  // namespace

void danma_queue_init(DanmaMessageQueue* queue) {
  queue->first = queue->last = nullptr;
  queue->spare = nullptr;
  queue->spareCount = 0;
  queue->popWaiters = 0;
  danma_mutex_init(&queue->mutex);
  danma_cond_init(&queue->cond);
  danma_cond_init(&queue->space);
  queue->spaceWaiters.store(0);
  queue->held.store(0);
  queue->state.store(0);
  queue->stopped.store(1);
  int64_t limit = platform::Settings::integer("danmaku.queue_limit", 101);
  queue->limit = limit > 0 && limit < (1 << 24) ? static_cast<int>(limit) : 101;
}

int danma_queue_push(DanmaMessageQueue* queue, int code, const char* text, size_t length) {
  return pushCopy(queue, code, text, length, false);
}

int danma_queue_push_bounded(DanmaMessageQueue* queue, int code, const char* text, size_t length) {
  return pushCopy(queue, code, text, length, true);
}

int danma_queue_push_waiting(DanmaMessageQueue* queue, int code, const char* text, size_t length, int64_t waitNs,
                             const DanmaAbort* abort) {
  // The wait counts only the time this thread could run: a process stopped while the queue was
  // full is no dispatcher that stopped taking messages.
  std::optional<platform::RunDeadline> bound;
  for (;;) {
    int rc = pushCopy(queue, code, text, length, true);
    if (rc != DANMA_QUEUE_FULL) return rc;
    if (!bound) bound.emplace(std::chrono::milliseconds(waitNs > 0 ? (waitNs + 999999) / 1000000 : 0));
    const int64_t leftNs = bound->nextWaitMs() * 1000000;
    if (leftNs <= 0) return DANMA_QUEUE_FULL;
    const int64_t now = danma_monotonic_ns();
    // The count is read again under the mutex after the waiter is counted, so a delivery in
    // between either shows here or finds the waiter and wakes it.
    DanmaLock lock(&queue->mutex);
    queue->spaceWaiters.fetch_add(1);
    bool full = static_cast<int>(queue->state.load() & 0xffffffffu) >= queue->limit;
    if (!queue->stopped.load() && full && !(abort && abort->raised()))
      danma_cond_timedwait(&queue->space, &queue->mutex, now + (leftNs < kSpaceSliceNs ? leftNs : kSpaceSliceNs));
    queue->spaceWaiters.fetch_sub(1);
    if (queue->stopped.load() || (abort && abort->raised())) return DANMA_QUEUE_REFUSED;
  }
}

int danma_queue_pop(DanmaMessageQueue* queue, DanmaMessage** message, const std::atomic<int>* abort) {
  if (!queue || !message) return -1;
  *message = nullptr;
  DanmaLock lock(&queue->mutex);
  if (!waitForMessage(queue, abort, false)) return -1;
  DanmaMessage* m = queue->first;
  queue->first = m->next;
  if (!queue->first) queue->last = nullptr;
  queue->state.fetch_sub(1);
  if (queue->spaceWaiters.load()) danma_cond_broadcast(&queue->space);
  m->next = nullptr;
  *message = m;
  return 0;
}

int danma_queue_count(const DanmaMessageQueue* queue) {
  return static_cast<int>(queue->state.load(std::memory_order_relaxed) & 0xffffffffu);
}

uint32_t danma_queue_generation(const DanmaMessageQueue* queue) {
  return static_cast<uint32_t>(queue->state.load() >> 32);
}

bool danma_queue_is_stale(const DanmaMessageQueue* queue, uint32_t generation) {
  return danma_queue_generation(queue) != generation;
}

int danma_queue_pop_all(DanmaMessageQueue* queue, DanmaMessage** first, uint32_t* generation,
                        const std::atomic<int>* abort, DanmaMessage* finished) {
  if (!queue || !first) return -1;
  *first = nullptr;
  DanmaLock lock(&queue->mutex);
  bool busy = finished && finished->next;
  recycleLocked(queue, finished);
  if (!waitForMessage(queue, abort, busy)) return -1;
  *first = queue->first;
  queue->first = queue->last = nullptr;
  if (generation) *generation = static_cast<uint32_t>(queue->state.load() >> 32);
  return 0;
}

void danma_queue_delivered(DanmaMessageQueue* queue, uint32_t generation) {
  uint64_t state = queue->state.load();
  while (static_cast<uint32_t>(state >> 32) == generation && (state & 0xffffffffu) != 0) {
    if (queue->state.compare_exchange_weak(state, state - 1)) {
      wakeSpaceWaiters(queue);
      return;
    }
  }
}

void danma_queue_release(DanmaMessageQueue* queue, DanmaMessage* messages) {
  if (!queue || !messages) return;
  DanmaLock lock(&queue->mutex);
  recycleLocked(queue, messages);
}

void danma_queue_stop(DanmaMessageQueue* queue) {
  DanmaLock lock(&queue->mutex);
  queue->stopped.store(1);
  recycleLocked(queue, queue->first);
  queue->first = queue->last = nullptr;
  // A new stop count and no messages: what the dispatcher still holds is stale.
  uint64_t stops = (queue->state.load() >> 32) + 1;
  queue->state.store((stops & 0xffffffffu) << 32);
  danma_cond_broadcast(&queue->cond);
  danma_cond_broadcast(&queue->space);
}

void danma_queue_start(DanmaMessageQueue* queue) {
  DanmaLock lock(&queue->mutex);
  queue->stopped.store(0);
  danma_cond_broadcast(&queue->cond);
}

void danma_queue_wake(DanmaMessageQueue* queue) {
  DanmaLock lock(&queue->mutex);
  danma_cond_broadcast(&queue->cond);
}

void danma_queue_destroy(DanmaMessageQueue* queue) {
  danma_mutex_lock(&queue->mutex);
  freeList(queue->first);
  freeList(queue->spare);
  queue->first = queue->last = queue->spare = nullptr;
  queue->spareCount = 0;
  danma_mutex_unlock(&queue->mutex);
  danma_mutex_destroy(&queue->mutex);
  danma_cond_destroy(&queue->cond);
  danma_cond_destroy(&queue->space);
}
