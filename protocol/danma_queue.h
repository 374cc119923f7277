#pragma once
// The bounded message queue between the client's threads (receive loops, keep-alive) and the
// dispatcher thread. A push copies the text into a message of the queue's own; messages come
// back to the queue when delivered, and small ones are kept for reuse, so a steady stream
// allocates nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/danma_thread.h"

struct DanmaMessage {
  DanmaMessage* next;
  int code;
  uint32_t length;    // text bytes before its terminating zero
  uint32_t capacity;  // text bytes the message can hold
  char* payload;      // the text, zero-terminated; lies right behind the message
};

struct DanmaMessageQueue {
  DanmaMessage* first;
  DanmaMessage* last;
  DanmaMessage* spare;  // delivered messages kept for reuse
  int spareCount;
  int popWaiters;  // pops sleeping on the condition: only then does a push signal
  DanmaMutex mutex;
  DanmaCond cond;
  // The count of messages waiting or taken by the dispatcher and not yet delivered (low 32 bits)
  // and the number of stops so far (high 32 bits). Changed under the mutex, except that the
  // dispatcher counts a delivered message down without it; read without it to refuse a full
  // queue cheaply.
  std::atomic<uint64_t> state;
  std::atomic<int> stopped;
  int limit;  // pushes are refused while count >= limit ("danmaku.queue_limit", 101)
  // Pushers waiting for room (danma_queue_push_waiting); a delivery wakes them only then.
  std::atomic<int> spaceWaiters;
  // Raised while the dispatcher is inside the app's callback: a full queue is then the app
  // holding its deliveries back, not a dispatcher that stopped.
  std::atomic<int> held;
  DanmaCond space;
};

struct DanmaAbort;

enum {
  DANMA_QUEUE_REFUSED = -1,
  DANMA_QUEUE_FULL = -2,  // a bounded push found `limit` messages waiting (after waiting, if it did)
};

void danma_queue_init(DanmaMessageQueue* queue);
// Queues a copy of `length` bytes of text with the link code; -1 (nothing queued) when the
// queue or text is missing, the queue is stopped or memory runs out.
int danma_queue_push(DanmaMessageQueue* queue, int code, const char* text, size_t length);
// As push, and also DANMA_QUEUE_FULL when `limit` messages wait already.
int danma_queue_push_bounded(DanmaMessageQueue* queue, int code, const char* text, size_t length);
// As the bounded push, but while the queue is full it waits for room, for at most `waitNs` of the
// time the calling thread could run:
// 0 once queued, DANMA_QUEUE_FULL when the wait ran out, DANMA_QUEUE_REFUSED when the queue
// was stopped, a flag of `abort` (may be null) was raised, or memory ran out.
int danma_queue_push_waiting(DanmaMessageQueue* queue, int code, const char* text, size_t length, int64_t waitNs,
                             const DanmaAbort* abort);
// Takes the first message, waiting while the queue is empty or stopped; -1 as soon as *abort
// is raised (checked under the queue's mutex, so stop/start/push wake it). Give the message
// back with danma_queue_release.
int danma_queue_pop(DanmaMessageQueue* queue, DanmaMessage** message, const std::atomic<int>* abort);
// As pop, but takes every waiting message at once (linked through `next`) together with the
// queue's stop count; they stay counted until each is passed to danma_queue_delivered, so the
// bound still covers them while the dispatcher works through the batch without the lock.
// `finished` (may be null) is the previous batch, given back under the same lock.
int danma_queue_pop_all(DanmaMessageQueue* queue, DanmaMessage** first, uint32_t* generation,
                        const std::atomic<int>* abort, DanmaMessage* finished);
// One message of a batch taken in `generation` is done; nothing after a stop.
void danma_queue_delivered(DanmaMessageQueue* queue, uint32_t generation);
// The number of stops so far.
uint32_t danma_queue_generation(const DanmaMessageQueue* queue);
// True when a stop came after the batch of `generation` was taken.
bool danma_queue_is_stale(const DanmaMessageQueue* queue, uint32_t generation);
// Gives popped messages (a list linked through `next`) back to the queue.
void danma_queue_release(DanmaMessageQueue* queue, DanmaMessage* messages);
int danma_queue_count(const DanmaMessageQueue* queue);
// Sets stopped, drops every queued message and wakes waiters.
void danma_queue_stop(DanmaMessageQueue* queue);
void danma_queue_start(DanmaMessageQueue* queue);
void danma_queue_destroy(DanmaMessageQueue* queue);
// Wakes a waiting pop so it re-reads its abort flag.
void danma_queue_wake(DanmaMessageQueue* queue);
