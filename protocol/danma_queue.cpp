#include "protocol/danma_queue.h"

#include <cstdlib>

#include "platform/base/settings.h"

void danma_message_free(DanmaMessage* message) {
  if (!message) return;
  free(message->payload);
  free(message);
}

static void freeAll(DanmaMessageQueue* queue) {
  DanmaMessage* m = queue->first;
  while (m) {
    DanmaMessage* next = m->next;
    danma_message_free(m);
    m = next;
  }
  queue->first = queue->last = nullptr;
}

void danma_queue_init(DanmaMessageQueue* queue) {
  queue->first = queue->last = nullptr;
  danma_mutex_init(&queue->mutex);
  danma_cond_init(&queue->cond);
  queue->state.store(0);
  queue->stopped.store(1);
  int64_t limit = platform::Settings::integer("danmaku.queue_limit", 101);
  queue->limit = limit > 0 && limit < (1 << 24) ? static_cast<int>(limit) : 101;
}

static int pushLocked(DanmaMessageQueue* queue, DanmaMessage* message, bool bounded) {
  if (!queue || !message || queue->stopped.load()) return -1;
  // A full queue refuses without taking the lock, so a fast sender cannot starve the
  // dispatcher of it.
  if (bounded && danma_queue_count(queue) >= queue->limit) {
    danma_cond_signal(&queue->cond);
    return -1;
  }
  DanmaLock lock(&queue->mutex);
  if (queue->stopped.load()) return -1;
  if (bounded && danma_queue_count(queue) >= queue->limit) {
    danma_cond_signal(&queue->cond);
    return -1;
  }
  message->next = nullptr;
  if (queue->last)
    queue->last->next = message;
  else
    queue->first = message;
  queue->last = message;
  queue->state.fetch_add(1);
  danma_cond_signal(&queue->cond);
  return 0;
}

int danma_queue_push(DanmaMessageQueue* queue, DanmaMessage* message) { return pushLocked(queue, message, false); }

int danma_queue_push_bounded(DanmaMessageQueue* queue, DanmaMessage* message) {
  return pushLocked(queue, message, true);
}

int danma_queue_pop(DanmaMessageQueue* queue, DanmaMessage** message, const std::atomic<int>* abort) {
  if (!queue || !message) return -1;
  *message = nullptr;
  DanmaLock lock(&queue->mutex);
  for (;;) {
    if (abort && abort->load()) return -1;
    if (!queue->stopped.load() && queue->first) break;
    danma_cond_wait(&queue->cond, &queue->mutex);
  }
  DanmaMessage* m = queue->first;
  queue->first = m->next;
  if (!queue->first) queue->last = nullptr;
  queue->state.fetch_sub(1);
  m->next = nullptr;
  *message = m;
  return 0;
}

int danma_queue_count(const DanmaMessageQueue* queue) {
  return static_cast<int>(queue->state.load(std::memory_order_relaxed) & 0xffffffffu);
}

bool danma_queue_is_stale(const DanmaMessageQueue* queue, uint32_t generation) {
  return static_cast<uint32_t>(queue->state.load() >> 32) != generation;
}

int danma_queue_pop_all(DanmaMessageQueue* queue, DanmaMessage** first, uint32_t* generation,
                        const std::atomic<int>* abort) {
  if (!queue || !first) return -1;
  *first = nullptr;
  DanmaLock lock(&queue->mutex);
  for (;;) {
    if (abort && abort->load()) return -1;
    if (!queue->stopped.load() && queue->first) break;
    danma_cond_wait(&queue->cond, &queue->mutex);
  }
  *first = queue->first;
  queue->first = queue->last = nullptr;
  if (generation) *generation = static_cast<uint32_t>(queue->state.load() >> 32);
  return 0;
}

void danma_queue_delivered(DanmaMessageQueue* queue, uint32_t generation) {
  uint64_t state = queue->state.load();
  while (static_cast<uint32_t>(state >> 32) == generation && (state & 0xffffffffu) != 0) {
    if (queue->state.compare_exchange_weak(state, state - 1)) return;
  }
}

void danma_queue_stop(DanmaMessageQueue* queue) {
  DanmaLock lock(&queue->mutex);
  queue->stopped.store(1);
  freeAll(queue);
  // A new stop count and no messages: what the dispatcher still holds is stale.
  uint64_t stops = (queue->state.load() >> 32) + 1;
  queue->state.store((stops & 0xffffffffu) << 32);
  danma_cond_broadcast(&queue->cond);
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
  freeAll(queue);
  danma_mutex_unlock(&queue->mutex);
  danma_mutex_destroy(&queue->mutex);
  danma_cond_destroy(&queue->cond);
}
