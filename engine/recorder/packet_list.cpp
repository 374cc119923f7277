/*
 * Keeps a mutex-guarded first-in first-out list of encoded frames, where producer threads append
 * packets and one consumer takes them from the front. Every change happens under the list's mutex,
 * with videoCount kept equal to the number of non-audio packets, and the condition variable is
 * notified after the lock is released. wf_push_videolist and wf_push_audiolist copy the caller's
 * bytes and refuse frames past the limits, while packet_list_put appends with no limit.
 */
#include "engine/recorder/packet_list.h"

#include "engine/recorder/recorder_utils.h"

#include "engine/recorder/recorder_log.h"

PacketList* packet_list_create() { return new (std::nothrow) PacketList(); }

int packet_list_put(PacketList* list, std::unique_ptr<Packet> packet) {
  if (!list || !packet) return -1;
  {
    std::lock_guard lock(list->mutex);
    if (!packet->isAudio) ++list->videoCount;
    list->packets.push_back(std::move(packet));
  }
  list->cond.notify_all();
  return 0;
}

// Never blocks: an empty list and a missing list both give null, so the caller waits on cond
// itself.
std::unique_ptr<Packet> packet_list_get(PacketList* list) {
  if (!list) return nullptr;
  std::lock_guard lock(list->mutex);
  if (list->packets.empty()) return nullptr;
  auto p = std::move(list->packets.front());
  list->packets.pop_front();
  if (!p->isAudio) --list->videoCount;
  return p;
}

int packet_list_count(PacketList* list) {
  if (!list) return -1;
  std::lock_guard lock(list->mutex);
  return static_cast<int>(list->packets.size());
}

int packet_list_videoCount(PacketList* list) {
  if (!list) return -1;
  std::lock_guard lock(list->mutex);
  return list->videoCount;
}

void packet_list_flush(PacketList* list) {
  if (!list) return;
  {
    std::lock_guard lock(list->mutex);
    list->packets.clear();
    list->videoCount = 0;
  }
  list->cond.notify_all();
}

void packet_list_destroy(PacketList* list) { delete list; }

void packet_list_broadcast(PacketList* list) {
  if (!list) return;
  { std::lock_guard lock(list->mutex); }
  list->cond.notify_all();
}

namespace {
int pushChecked(PacketList* list, const uint8_t* data, int size, int64_t timestamp, int flag, bool audio) {
  if (!list || !data || size < 1) return -1;
  // The copy is made before locking, so producers hold the mutex only for the limit check and the
  // append.
  auto p = std::make_unique<Packet>();
  p->data.assign(data, data + size);
  p->isAudio = audio ? 1 : 0;
  p->timestamp = timestamp;
  p->queuedMs = x_utils_nowMs();
  p->flag = audio ? 0 : flag;
  {
    std::lock_guard lock(list->mutex);
    if (audio) {
      int count = static_cast<int>(list->packets.size());
      // The check is made before the append, so the list can reach 1,201 packets (and 401 video
      // ones below).
      if (count > kMaxQueuedPackets) {
        XREC_FAIL("wf_push_audio3 list count:%d more than %d, bandon frame", count, kMaxQueuedPackets);
        return -2;
      }
    } else if (list->videoCount > kMaxQueuedVideo) {
      XREC_FAIL("wf_push_video2 list count:%d more than %d, bandon frame", list->videoCount, kMaxQueuedVideo);
      return -2;
    } else {
      ++list->videoCount;
    }
    list->packets.push_back(std::move(p));
  }
  list->cond.notify_all();
  return 0;
}
}  // namespace

int wf_push_videolist(PacketList* list, const uint8_t* data, int size, int64_t timestamp, int flag) {
  return pushChecked(list, data, size, timestamp, flag, false);
}

int wf_push_audiolist(PacketList* list, const uint8_t* data, int size, int64_t timestamp) {
  return pushChecked(list, data, size, timestamp, 0, true);
}
