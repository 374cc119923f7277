#pragma once
// The bounded message queue between the client's threads (receive loops, keep-alive) and the
// dispatcher thread.

#include <atomic>
#include <cstdint>

#include "protocol/danma_thread.h"

struct DanmaMessage {
  int code;
  char* payload;  // owned, released with free
  DanmaMessage* next;
};

struct DanmaMessageQueue {
  DanmaMessage* first;
  DanmaMessage* last;
  DanmaMutex mutex;
  DanmaCond cond;
  // The count of messages waiting or taken by the dispatcher and not yet delivered (low 32 bits)
  // and the number of stops so far (high 32 bits). Changed under the mutex, except that the
  // dispatcher counts a delivered message down without it; read without it to refuse a full
  // queue cheaply.
  std::atomic<uint64_t> state;
  std::atomic<int> stopped;
  int limit;  // pushes are refused while count >= limit ("danmaku.queue_limit", 101)
};

void danma_queue_init(DanmaMessageQueue* queue);
// -1 (message not taken) when the queue or message is missing or the queue is stopped.
int danma_queue_push(DanmaMessageQueue* queue, DanmaMessage* message);
// As push, and also -1 when `limit` messages wait already.
int danma_queue_push_bounded(DanmaMessageQueue* queue, DanmaMessage* message);
// Takes the first message, waiting while the queue is empty or stopped; -1 as soon as *abort
// is raised (checked under the queue's mutex, so stop/start/push wake it).
int danma_queue_pop(DanmaMessageQueue* queue, DanmaMessage** message, const std::atomic<int>* abort);
// As pop, but takes every waiting message at once (linked through `next`) together with the
// queue's stop count; they stay counted until each is passed to danma_queue_delivered, so the
// bound still covers them while the dispatcher works through the batch without the lock.
int danma_queue_pop_all(DanmaMessageQueue* queue, DanmaMessage** first, uint32_t* generation,
                        const std::atomic<int>* abort);
// One message of a batch taken in `generation` is done; nothing after a stop.
void danma_queue_delivered(DanmaMessageQueue* queue, uint32_t generation);
// True when a stop came after the batch of `generation` was taken.
bool danma_queue_is_stale(const DanmaMessageQueue* queue, uint32_t generation);
int danma_queue_count(const DanmaMessageQueue* queue);
// Sets stopped, frees every queued message and wakes waiters.
void danma_queue_stop(DanmaMessageQueue* queue);
void danma_queue_start(DanmaMessageQueue* queue);
void danma_queue_destroy(DanmaMessageQueue* queue);
void danma_message_free(DanmaMessage* message);
// Wakes a waiting pop so it re-reads its abort flag.
void danma_queue_wake(DanmaMessageQueue* queue);
