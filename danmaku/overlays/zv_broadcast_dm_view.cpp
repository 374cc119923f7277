/*
 * Runs broadcast lines through a queue and a ticking lane scheduler. The notification handler
 * queues a white copy of each broadcast line. After startReciveDanmu, each 0.2 s tick calls
 * refreshDanmu, which starts the head of the queue at the right edge of a lane with room and
 * animates it off the left edge. laneFinished then returns the item to the spare list. Lane
 * records cover two layers from the start, and layerNum_ says how many are in use.
 */
#include "danmaku/overlays/zv_broadcast_dm_view.h"

#include <algorithm>

#include "danmaku/notices/zv_danmaku_notices.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/store/notification_center.h"
#include "platform/ui/screen.h"

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::View;

ZVBroadcastDmView::ZVBroadcastDmView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clear());
  // Screens under 568 points high get 4 lanes per layer, others 5.
  lanesPerLayer_ = platform::ui::Screen::main().bounds().height() < 568 ? 4 : 5;
  queueLimit_ = static_cast<size_t>(platform::Settings::integer("danmaku.broadcast_queue_limit", kDefaultQueueLimit, 1));
  double now = platform::ui::runtime::now();
  ZVBroadcastDmLane lane;
  lane.startTime = now;
  // Sized for two layers at once, so addLayer needs no new records.
  channelsInfoArray_.assign(static_cast<size_t>(lanesPerLayer_ * 2), lane);
  auto first = std::make_shared<View>(bounds());
  first->setBackgroundColor(Color::clear());
  addSubview(first);
  layers_.push_back(first);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, zvnotice::kBroadcastDanmuDidRecive, [this](const platform::Notification& n) {
        auto model = n.userObject<ZVDanMuModel>(zvnotice::kModelKey);
        if (!model || !model->showAsBroadcast) return;
        // The chat list shows this very object: fly a white copy and leave its colour alone.
        auto copy = std::make_shared<ZVDanMuModel>(*model);
        copy->color = "ffffff";
        insertDmitem(copy);
      });
}

ZVBroadcastDmView::~ZVBroadcastDmView() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (refreshTimer_) refreshTimer_->invalidate();
}

void ZVBroadcastDmView::startReciveDanmu() {
  // Invalidates any earlier timer, so only one ticks.
  if (refreshTimer_) refreshTimer_->invalidate();
  std::weak_ptr<ZVBroadcastDmView> weakSelf = std::static_pointer_cast<ZVBroadcastDmView>(shared_from_this());
  // Weak, so the repeating timer does not keep the view alive; the destructor invalidates it.
  refreshTimer_ = platform::ui::runtime::scheduleTimer(kTickSeconds, true, [weakSelf] {
    if (auto self = weakSelf.lock()) self->refreshDanmu();
  });
}

void ZVBroadcastDmView::insertDmitem(const std::shared_ptr<ZVDanMuModel>& model) {
  if (!model) return;
  if (model->isSelf) {
    // The streamer's own line flies at the next tick with room, the latest of several first; it
    // still counts toward the bound.
    dmArray_.push_front(model);
  } else {
    // A bounded wait: at the bound the oldest waiting line of someone else makes room; the
    // streamer's own lines are never dropped.
    if (dmArray_.size() >= queueLimit_) {
      auto oldest = std::find_if(dmArray_.begin(), dmArray_.end(), [](const auto& m) { return !m->isSelf; });
      // When every waiting line is the streamer's own, none is dropped and the queue grows past
      // its bound.
      if (oldest != dmArray_.end()) {
        dmArray_.erase(oldest);
        ++dropped_;
        platform::logf("broadcast danmaku: queue at its bound of %zu, oldest waiting line dropped (%zu dropped so far)",
                       queueLimit_, dropped_);
      }
    }
    dmArray_.push_back(model);
  }
}

std::shared_ptr<ZVBroadcastDmItemView> ZVBroadcastDmView::currentDmItem() {
  // Hands out the first spare item without taking it off the list; refreshDanmu removes it once
  // the item moves.
  if (!dmItemReuseArray_.empty()) return dmItemReuseArray_.front();
  return std::make_shared<ZVBroadcastDmItemView>();
}

void ZVBroadcastDmView::addLayer() {
  if (layerNum_ >= 2) return;
  layerNum_ = 2;
  auto layer = std::make_shared<View>(bounds());
  layer->setBackgroundColor(Color::clear());
  addSubview(layer);
  layers_.push_back(layer);
}

void ZVBroadcastDmView::reduceLayer() {
  if (layerNum_ < 2) return;
  // The second layer goes only when no item is still flying on it.
  if (!layers_.back()->subviews().empty()) return;
  layerNum_ = 1;
  layers_.back()->removeFromSuperview();
  layers_.pop_back();
}

void ZVBroadcastDmView::refreshDanmu() {
  if (dmArray_.empty()) {
    reduceLayer();
    return;
  }
  double now = platform::ui::runtime::now();
  size_t L = static_cast<size_t>(lanesPerLayer_);
  size_t N = L * static_cast<size_t>(layerNum_);
  std::optional<size_t> chosen;
  // Keeps the last lane with room. A lane has room when it is empty or its last item's tail is
  // more than 40 points past the right edge: at 60 points a second, 2.5 s after a 100-point item
  // entered, 150 − 100 = 50 > 40.
  for (size_t n = 0; n < N; ++n) {
    const auto& lane = channelsInfoArray_[n];
    if (lane.dmNum == 0 || (now - lane.startTime) * lane.spead - lane.dmWidth > kLaneGap) chosen = n;
  }
  if (!chosen) {
    // No lane has room: the line stays queued and a second layer opens for the next tick.
    addLayer();
    return;
  }
  // k is the layer and j the lane in it: with 5 lanes, n = 7 is layer 1, lane 2.
  size_t n = *chosen, k = n / L, j = n % L;
  if (static_cast<int64_t>(k) < layerNum_ - 1) reduceLayer();

  auto model = dmArray_.front();
  auto item = currentDmItem();
  item->loadData(*model);
  double h = bounds().height() / static_cast<double>(L);
  double W = bounds().width();
  // Starts just off the right edge, centred in a lane one L-th of the view high.
  Rect start(W, static_cast<double>(j) * h + (h - item->frame().height()) / 2, item->frame().width(), item->frame().height());
  item->setFrame(start);
  layers_[k]->addSubview(item);

  auto& lane = channelsInfoArray_[n];
  // A moving lane keeps its speed, so a new item cannot catch the one ahead. An empty lane takes
  // 52 + 18k plus −8 to 7, that is 44 to 59 points a second in layer 0 and 62 to 77 in layer 1.
  double speed = lane.dmNum >= 1 ? lane.spead
                                 : 52 + 18 * static_cast<double>(k) + std::uniform_int_distribution<int>(-8, 7)(random_);
  // The item crosses W plus its own width: 375 + 125 points at 50 a second takes 10 s.
  double duration = (start.width() + W) / speed;
  lane.dmNum += 1;
  lane.startTime = now;
  lane.spead = speed;
  lane.dmWidth = start.width();

  dmArray_.pop_front();
  dmItemArray_.push_back(item);
  dmItemReuseArray_.erase(std::remove(dmItemReuseArray_.begin(), dmItemReuseArray_.end(), item), dmItemReuseArray_.end());

  std::weak_ptr<ZVBroadcastDmView> weakSelf = std::static_pointer_cast<ZVBroadcastDmView>(shared_from_this());
  View::animate(
      duration, 0, View::CurveLinear,
      [&] { item->setFrame(Rect(-start.width(), start.y(), start.width(), start.height())); },
      // The item is held by the moving list, not by its own animation.
      [weakSelf, n, weakItem = std::weak_ptr<ZVBroadcastDmItemView>(item)](bool) {
        auto self = weakSelf.lock();
        auto item = weakItem.lock();
        if (self && item) self->laneFinished(n, item);
      });
}

// When the last item leaves a lane, the lane's speed and width are cleared so the next item draws
// a new speed; startTime is kept.
void ZVBroadcastDmView::laneFinished(size_t n, const std::shared_ptr<ZVBroadcastDmItemView>& item) {
  auto& lane = channelsInfoArray_[n];
  if (lane.dmNum > 1) {
    lane.dmNum -= 1;
  } else {
    lane.spead = 0;
    lane.dmWidth = 0;
    lane.dmNum = 0;
  }
  dmItemReuseArray_.push_back(item);
  dmItemArray_.erase(std::remove(dmItemArray_.begin(), dmItemArray_.end(), item), dmItemArray_.end());
  item->removeFromSuperview();
}
