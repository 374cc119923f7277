#pragma once
// A first-in first-out list of encoded frames, shared by producers and one consumer.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct Packet {
  std::vector<uint8_t> data;
  int32_t isAudio = 0;
  int64_t timestamp = 0;  // milliseconds
  int32_t flag = 0;       // 2 configuration, 16 IDR picture, 0 other
  int64_t queuedMs = 0;   // steady clock, when it was handed over
  int32_t size() const { return static_cast<int32_t>(data.size()); }
};

struct PacketList {
  std::mutex mutex;
  std::condition_variable cond;
  std::deque<std::unique_ptr<Packet>> packets;
  int32_t videoCount = 0;
};

inline constexpr int kMaxQueuedVideo = 400;
inline constexpr int kMaxQueuedPackets = 1200;

PacketList* packet_list_create();
int packet_list_put(PacketList* list, std::unique_ptr<Packet> packet);
std::unique_ptr<Packet> packet_list_get(PacketList* list);
int packet_list_count(PacketList* list);
int packet_list_videoCount(PacketList* list);
void packet_list_flush(PacketList* list);
void packet_list_destroy(PacketList* list);
// Wakes every waiter of the list.
void packet_list_broadcast(PacketList* list);

// Copies a frame into a new packet and appends it, within the limits of 400 video packets and
// 1,200 packets in all: 0, -1 without a list or data, -2 when full.
int wf_push_videolist(PacketList* list, const uint8_t* data, int size, int64_t timestamp, int flag);
int wf_push_audiolist(PacketList* list, const uint8_t* data, int size, int64_t timestamp);
