/*
 * Runs the broadcast strip: two notifications deliver models, each laid out as one unbounded 12 pt
 * line and queued, and the queue's front travels as a pill from beyond the right edge to beyond
 * the left. A one-shot timer starts the next line once the pill has moved its own width plus
 * kSpacing, and only then is the front popped.
 */
#include "danmaku/overlays/zv_system_broadcast_view.h"

#include "danmaku/notices/zv_danmaku_notices.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/store/notification_center.h"

using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::View;

ZVSystemBroadcastView::ZVSystemBroadcastView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clear());
  queueLimit_ = static_cast<size_t>(
      platform::Settings::integer("danmaku.system_broadcast_queue_limit", kDefaultQueueLimit, 1));
  auto& center = platform::NotificationCenter::defaultCenter();
  auto onModel = [this](const platform::Notification& n) {
    if (auto model = n.userObject<ZVDanMuModel>(zvnotice::kModelKey)) receivedBroadcastDamuModel(*model);
  };
  center.addObserver(this, zvnotice::kSocketWeekRankLvlUp, onModel);
  center.addObserver(this, zvnotice::kAchieveMedal, onModel);
}

ZVSystemBroadcastView::~ZVSystemBroadcastView() {
  // Both observers capture this, so they are removed before the view goes.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (timerNext_) timerNext_->invalidate();
}

void ZVSystemBroadcastView::receivedBroadcastDamuModel(const ZVDanMuModel& model) {
  ZVFrameParserConfig config;
  config.showType = 1;
  config.fontSize = 12;
  auto data = ZVFrameParser::layoutDataForDanmu(model, config);
  if (!data) return;
  data->isRocketBroadcast = model.type == kZVDanMuGiftAiring;
  receivedBroadcastDanmuModel(data);
}

void ZVSystemBroadcastView::receivedBroadcastDanmuModel(const ZVCoreTextDataPtr& data) {
  if (!data) return;
  if (isHidden()) setHidden(false);
  bool wasEmpty = broadcastArray_.empty();
  // A bounded wait: at the bound the oldest waiting line makes room (entry 0 is on its way).
  if (broadcastArray_.size() > queueLimit_) {
    // The check is size > limit: with a limit of 100 the queue holds the travelling line plus 100
    // waiting ones, and the 102nd arrival erases entry 1 before it is pushed.
    broadcastArray_.erase(broadcastArray_.begin() + 1);
    ++dropped_;
    platform::logf("system broadcast: queue at its bound of %zu, oldest waiting line dropped (%zu dropped so far)",
                   queueLimit_, dropped_);
  }
  broadcastArray_.push_back(data);
  // Only an idle strip starts at once; otherwise the timer chain reaches this line in turn.
  if (wasEmpty) createBroadcastDisplayView(data);
}

void ZVSystemBroadcastView::createBroadcastDisplayView(const ZVCoreTextDataPtr& data) {
  double W = bounds().width(), H = bounds().height(), L = data->width;
  auto text = std::make_shared<ZVRichTextView>(Rect(8, -2, L, H));
  text->setBackgroundColor(Color::clear());
  text->setData(data);
  auto pill = std::make_shared<View>(Rect(W, 0, L + 16, H));
  pill->setBackgroundColor(Color(0, 0, 0, 0.4));
  pill->setCornerRadius(H / 2);
  pill->addSubview(text);
  addSubview(pill);

  // The pill starts at x = W and ends at -(L + 16): with W 375 and L 200 the run lasts 575 / 70 ≈
  // 8.2 s.
  double duration = (W + L) / kSpeed;
  std::weak_ptr<ZVSystemBroadcastView> weakSelf = std::static_pointer_cast<ZVSystemBroadcastView>(shared_from_this());
  std::weak_ptr<View> weakPill = pill;
  View::animate(
      duration, 0, View::CurveLinear,
      [&] { pill->setFrame(Rect(-(L + 16), 0, L + 16, H)); },
      [weakSelf, weakPill](bool) {
        if (auto p = weakPill.lock()) p->removeFromSuperview();
        if (auto self = weakSelf.lock(); self && self->subviews().empty()) self->setHidden(true);
      });

  if (timerNext_) timerNext_->invalidate();
  // The share of the run that covers the pill's width plus kSpacing: 8.21 × 316 / 591 ≈ 4.4 s for
  // the same numbers.
  double next = duration * (L + 16 + kSpacing) / (W + L + 16);
  timerNext_ = platform::ui::runtime::scheduleTimer(next, false, [weakSelf] {
    if (auto self = weakSelf.lock()) self->executeNextBroadcast();
  });
}

void ZVSystemBroadcastView::executeNextBroadcast() {
  // If nothing waits after the pop, the chain stops and the next arrival starts at once.
  if (!broadcastArray_.empty()) broadcastArray_.pop_front();
  if (!broadcastArray_.empty()) createBroadcastDisplayView(broadcastArray_.front());
}
