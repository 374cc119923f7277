#pragma once
// The strip on which room-wide broadcasts (week-rank rises, new fan badges) travel from right
// to left, one line each on a dark pill. Lines wait in a first-in, first-out queue; the next
// one starts when the pill before it has its trailing edge 100 points inside the right edge; at
// the queue's bound the oldest waiting line is dropped and logged.
// Main thread only.

#include <deque>
#include <memory>

#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/richtext/zv_core_text_data.h"
#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

class ZVSystemBroadcastView : public platform::ui::View {
  PLATFORM_CLASS(ZVSystemBroadcastView, View)
 public:
  // Speed of a pill in points per second, and the room kept behind it before the next starts.
  static constexpr double kSpeed = 70;
  static constexpr double kSpacing = 100;
  // Lines that may wait behind the travelling one ("danmaku.system_broadcast_queue_limit").
  static constexpr size_t kDefaultQueueLimit = 100;

  explicit ZVSystemBroadcastView(platform::ui::Rect frame = {});
  ~ZVSystemBroadcastView() override;

  // Entry 0 is the line that started last; the rest wait.
  const std::deque<ZVCoreTextDataPtr>& broadcastArray() const { return broadcastArray_; }
  const platform::ui::TimerPtr& timerNext() const { return timerNext_; }

  void receivedBroadcastDamuModel(const ZVDanMuModel& model);
  void receivedBroadcastDanmuModel(const ZVCoreTextDataPtr& data);
  void createBroadcastDisplayView(const ZVCoreTextDataPtr& data);
  void executeNextBroadcast();
  // Lines dropped at the queue bound so far.
  size_t droppedCount() const { return dropped_; }

 private:
  size_t queueLimit_ = kDefaultQueueLimit;
  size_t dropped_ = 0;
  std::deque<ZVCoreTextDataPtr> broadcastArray_;
  platform::ui::TimerPtr timerNext_;
};
