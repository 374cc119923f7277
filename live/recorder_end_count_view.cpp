/*
 * Builds the end-of-broadcast summary in three steps: initWithFrame creates the subviews, styles
 * them and wires the confirm button, then asks for layout. layoutSubviews places everything by
 * hand from offsets scaled against 667 x 375, each label sized to its text.
 * configWithAudienceNumberText fills the texts and the avatar and asks for layout again, since
 * label widths follow the text.
 */
#include "live/recorder_end_count_view.h"

#include <cstdio>

#include "foundation/ui/received_label.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/image.h"
#include "platform/ui/remote_image_loader.h"

using namespace platform::ui;

RecorderEndCountView::RecorderEndCountView(Rect frame) : View(frame) {}

// Construction goes through here because configViews calls shared_from_this, so the view must
// already be owned by a shared_ptr, which the constructor alone cannot give.
std::shared_ptr<RecorderEndCountView> RecorderEndCountView::initWithFrame(Rect frame) {
  auto view = std::make_shared<RecorderEndCountView>(frame);
  view->initViews();
  view->configViews();
  view->setNeedsLayout();
  return view;
}

void RecorderEndCountView::initViews() {
  auto label = [] { return std::make_shared<Label>(); };
  igvRecorderEndBG = std::make_shared<ImageView>();
  addSubview(igvRecorderEndBG);
  // The dim layer starts at the frame's size; layoutSubviews resizes it together with the
  // background on each pass.
  dimView_ = std::make_shared<View>(Rect(0, 0, bounds().width(), bounds().height()));
  dimView_->setBackgroundColor(Color(0, 0, 0, 0.7));
  addSubview(dimView_);
  igvAnchorAvatar = std::make_shared<ImageView>();
  addSubview(igvAnchorAvatar);
  // The four labels are made and added in one loop; only the end title then gets fixed text.
  for (auto* l : {&labelAnchorNickname, &labelAudienceNumber, &labelLiveDuration, &labelLiveEnd}) {
    *l = label();
    addSubview(*l);
  }
  labelLiveEnd->setText("直播已结束");
  buttonConfirm = Button::make();
  addSubview(buttonConfirm);
  labelWatchNum = label();
  labelWatchNum->setText("观看人数");
  addSubview(labelWatchNum);
  labelLiveTime = label();
  labelLiveTime->setText("直播时长");
  addSubview(labelLiveTime);
}

void RecorderEndCountView::configViews() {
  igvRecorderEndBG->setImage(Image::named("直播结束背景图"));
  igvAnchorAvatar->setFrame(Rect(0, 0, 80, 80));
  igvAnchorAvatar->setCornerRadius(40);
  igvAnchorAvatar->setClipsToBounds(true);
  buttonConfirm->setTitle(std::string("确定"));
  buttonConfirm->setBackgroundColor(zv::colorWithHexString("208CF1"));
  buttonConfirm->setTitleColor(Color::white());
  buttonConfirm->setTitleColor(zv::colorWithHexString("1A70CE"), control_state::Highlighted);
  buttonConfirm->setCornerRadius(6);
  buttonConfirm->setClipsToBounds(true);
  buttonConfirm->setTitleFont(Font::system(16));
  buttonConfirm->addTarget<RecorderEndCountView>(std::static_pointer_cast<RecorderEndCountView>(shared_from_this()),
                                                 TouchUpInside,
                                                 [](RecorderEndCountView& v, Control& c) { v.btnConfirmClick(&c); });
  const Color white = zv::colorWithHexString("FFFFFF"), grey = zv::colorWithHexString("999999");
  for (auto& l : {labelAnchorNickname, labelAudienceNumber, labelLiveDuration}) l->setTextColor(white);
  for (auto& l : {labelLiveEnd, labelWatchNum, labelLiveTime}) l->setTextColor(grey);
  labelLiveEnd->setFont(Font::system(22));
  labelAnchorNickname->setFont(Font::system(16));
  labelWatchNum->setFont(Font::system(14));
  labelLiveTime->setFont(Font::system(14));
  labelAudienceNumber->setFont(Font::system(26));
  labelLiveDuration->setFont(Font::system(26));
}

void RecorderEndCountView::layoutSubviews() {
  View::layoutSubviews();
  const double W = bounds().width(), H = bounds().height();
  // These are the horizontal and vertical scales against the 667 x 375 design: on 736 x 414 both
  // are about 1.10, so the avatar sits at about 174, 73.
  const float sw = float(W / 667.0), sh = float(H / 375.0);
  auto natural = [](const std::shared_ptr<Label>& l) { return l->sizeThatFits({0, 0}); };
  auto centreXAt = [&](const std::shared_ptr<Label>& l, double cx, double top) {
    Size s = natural(l);
    l->setFrame(Rect(cx - s.width / 2, top, s.width, s.height));
  };
  igvRecorderEndBG->setFrame(Rect(0, 0, W, H));
  dimView_->setFrame(Rect(0, 0, W, H));
  igvAnchorAvatar->setFrame(Rect(sw * 158.0, sh * 66.0, 80, 80));
  const Rect avatar = igvAnchorAvatar->frame();
  // The nickname is centred under the avatar; the captions sit 20 points left and right of the
  // avatar, and each figure centres under its caption, 14 points lower.
  centreXAt(labelAnchorNickname, avatar.midX(), avatar.maxY() + 20);
  const double captionTop = labelAnchorNickname->frame().maxY() + sh * 53.0;
  Size watch = natural(labelWatchNum);
  labelWatchNum->setFrame(Rect(avatar.x() - 20 - watch.width, captionTop, watch.width, watch.height));
  Size time = natural(labelLiveTime);
  labelLiveTime->setFrame(Rect(avatar.maxX() + 20, captionTop, time.width, time.height));
  centreXAt(labelAudienceNumber, labelWatchNum->frame().midX(), labelWatchNum->frame().maxY() + 14);
  centreXAt(labelLiveDuration, labelLiveTime->frame().midX(), labelLiveTime->frame().maxY() + 14);
  const double bw = sw * 170.0, bh = sh * 40.0;
  // The button is 170 x 40 scaled, with its right edge 78 scaled points from the right and its
  // bottom 20 scaled points above the duration figure's bottom.
  buttonConfirm->setFrame(Rect(W - sw * 78.0 - bw, labelLiveDuration->frame().maxY() - sh * 20.0 - bh, bw, bh));
  // The title is laid out last because it centres on the button's final position, at a top of 112
  // scaled points.
  centreXAt(labelLiveEnd, buttonConfirm->frame().midX(), sh * 112.0);
}

void RecorderEndCountView::configWithAudienceNumberText(const std::optional<std::string>& audience, double duration,
                                                        const zv::received::Text& nickname,
                                                        const std::optional<std::string>& avatarURL) {
  zv::setReceivedText(*labelAnchorNickname, nickname);
  // A missing audience count shows 0; the avatar loads only for a non-empty address, retrying
  // earlier failures.
  labelAudienceNumber->setText(audience ? *audience : "0");
  labelLiveDuration->setText(liveDurationFromInterval(duration));
  if (avatarURL && !avatarURL->empty())
    RemoteImageLoader::shared().loadInto(igvAnchorAvatar, *avatarURL, nullptr, {.retryFailed = true});
  setNeedsLayout();
}

std::string RecorderEndCountView::liveDurationFromInterval(double t) {
  // Zero or negative shows all zeros, and fractions are cut off. Example: 3725.9 s becomes 3725,
  // which is 1 h, 2 min and 5 s, so 01:02:05.
  if (t <= 0) return "00:00:00";
  const long long n = static_cast<long long>(t);
  const long long h = n / 3600, m = (n - h * 3600) / 60, s = n - (n / 60) * 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, s);
  return buf;
}

void RecorderEndCountView::btnConfirmClick(Control*) {
  // The action may release the screen that holds this summary.
  auto keep = std::static_pointer_cast<RecorderEndCountView>(shared_from_this());
  if (liveEndAction) liveEndAction();
  // This runs after the action, whatever the action did to the summary; keep holds the view alive
  // until it returns.
  removeFromSuperview();
}
