#pragma once
// The bounded message queue between the client's threads (receive loops, keep-alive) and the
// dispatcher thread.

#include <atomic>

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
  int count;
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
// Sets stopped, frees every queued message and wakes waiters.
void danma_queue_stop(DanmaMessageQueue* queue);
void danma_queue_start(DanmaMessageQueue* queue);
void danma_queue_destroy(DanmaMessageQueue* queue);
void danma_message_free(DanmaMessage* message);
// Wakes a waiting pop so it re-reads its abort flag.
void danma_queue_wake(DanmaMessageQueue* queue);
