#pragma once
// The transparent overlay over the camera picture on which the lines of the anchor, super
// managers and paying viewers fly from right to left in lanes. One or two layers of 4 or 5
// lanes; at most one line starts per 0.2 s tick, into the last lane with room. Main thread
// only.

#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/overlays/zv_broadcast_dm_item_view.h"
#include "platform/ui/runtime.h"
#include "platform/ui/view.h"

// What a lane knows of the item that entered it last.
struct ZVBroadcastDmLane {
  double startTime = 0;  // when the last item entered
  double spead = 0;      // points per second of the lane's items
  double dmWidth = 0;    // width of the last item
  int64_t dmNum = 0;     // items now moving in the lane
};

class ZVBroadcastDmView : public platform::ui::View {
  PLATFORM_CLASS(ZVBroadcastDmView, View)
 public:
  static constexpr double kTickSeconds = 0.2;
  static constexpr double kLaneGap = 40;
  static constexpr size_t kDefaultQueueLimit = 100;

  explicit ZVBroadcastDmView(platform::ui::Rect frame = {});
  ~ZVBroadcastDmView() override;

  int64_t layerNum() const { return layerNum_; }
  int64_t lanesPerLayer() const { return lanesPerLayer_; }
  const std::vector<ZVBroadcastDmLane>& channelsInfoArray() const { return channelsInfoArray_; }
  const std::deque<std::shared_ptr<ZVDanMuModel>>& dmArray() const { return dmArray_; }
  const std::vector<std::shared_ptr<ZVBroadcastDmItemView>>& dmItemArray() const { return dmItemArray_; }
  const std::vector<std::shared_ptr<ZVBroadcastDmItemView>>& dmItemReuseArray() const { return dmItemReuseArray_; }
  const platform::ui::TimerPtr& refreshTimer() const { return refreshTimer_; }
  // The layer containers, bottom first.
  const std::vector<platform::ui::ViewPtr>& layers() const { return layers_; }
  // Lines dropped at the queue bound so far.
  size_t droppedCount() const { return dropped_; }

  void startReciveDanmu();
  void insertDmitem(const std::shared_ptr<ZVDanMuModel>& model);
  std::shared_ptr<ZVBroadcastDmItemView> currentDmItem();
  void addLayer();
  void reduceLayer();
  void refreshDanmu();

 private:
  void laneFinished(size_t lane, const std::shared_ptr<ZVBroadcastDmItemView>& item);

  int64_t layerNum_ = 1;
  int64_t lanesPerLayer_ = 5;
  size_t queueLimit_ = kDefaultQueueLimit;
  size_t dropped_ = 0;
  std::vector<ZVBroadcastDmLane> channelsInfoArray_;
  std::deque<std::shared_ptr<ZVDanMuModel>> dmArray_;
  std::vector<std::shared_ptr<ZVBroadcastDmItemView>> dmItemArray_;
  std::vector<std::shared_ptr<ZVBroadcastDmItemView>> dmItemReuseArray_;
  std::vector<platform::ui::ViewPtr> layers_;
  platform::ui::TimerPtr refreshTimer_;
  std::mt19937 random_{std::random_device{}()};
};
