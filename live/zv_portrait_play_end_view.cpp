/*
 * Builds and animates the end-of-broadcast card. initWithAudienceNumberText loads the layout from
 * the constructor and stores the figures, then calls setUp. setUp picks spacing for the screen
 * height, adds a blur or a background picture, wires the done button and calls loadData.
 * layoutSubviews stacks the title, avatar, name and three figure columns from the top and pins the
 * done button above the bottom. showOnView and dissmiss animate scale and fade; dismissal also
 * closes the owning navigation controller.
 */
#include "live/zv_portrait_play_end_view.h"

#include <algorithm>
#include <cstdio>

#include "foundation/ui/received_label.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/screen.h"
#include "platform/ui/visual_effect_view.h"

using namespace platform::ui;

namespace {

const Color kBorderGrey(0.6, 0.6, 0.6, 1.0);

std::shared_ptr<Label> makeLabel(const std::string& text, double size, Color color) {
  auto l = std::make_shared<Label>();
  l->setText(text);
  l->setFont(Font::system(size));
  l->setTextColor(color);
  l->setTextAlignment(TextAlignment::Center);
  return l;
}

}  // namespace

// The layout resource: title, avatar, name, the three figures with their captions, done button.
ZVPortraitPlayEndView::ZVPortraitPlayEndView(FromNib) : View(Rect(0, 0, 375, 667)) {
  setBackgroundColor(Color::clear());
  auto bg = std::make_shared<ImageView>();
  // The picture stays hidden unless setUp falls back to it instead of the blur.
  bg->setHidden(true);
  addSubview(bg);
  bgImgView = bg;
  titleLb_ = makeLabel("直播已结束", 22, Color::white());
  addSubview(titleLb_);
  auto avatar = std::make_shared<ImageView>(Rect(0, 0, 86, 86));
  // A radius of half the 86-point side, with clipping, makes the avatar round.
  avatar->setCornerRadius(43);
  avatar->setClipsToBounds(true);
  avatar->setBackgroundColor(Color(1, 1, 1, 0.15));
  addSubview(avatar);
  avatarImgView = avatar;
  auto name = makeLabel("", 18, Color::white());
  addSubview(name);
  nameLb = name;
  const Color grey = zv::colorWithHexString("aaaaaa");
  viewerCaption_ = makeLabel("观看人数", 13, grey);
  likeCaption_ = makeLabel("获得点赞", 13, grey);
  timeCaption_ = makeLabel("直播时长", 13, grey);
  for (auto& c : {viewerCaption_, likeCaption_, timeCaption_}) addSubview(c);
  auto viewers = makeLabel("0", 22, Color::white());
  auto likes = makeLabel("0", 22, Color::white());
  auto time = makeLabel("00:00:00", 22, Color::white());
  for (auto& l : {viewers, likes, time}) addSubview(l);
  viewerNumLb = viewers;
  likeNumLb = likes;
  timeLb = time;
  auto done = Button::make(Rect(0, 0, 200, 40));
  done->setTitle(std::string("完成"));
  done->setTitleColor(Color::white());
  done->setTitleFont(Font::system(16));
  addSubview(done);
  doneBtn = done;
}

ZVPortraitPlayEndView::~ZVPortraitPlayEndView() {
  // Unregisters the highlight observer that setUp registered under this view.
  if (auto done = doneBtn.lock()) done->removeHighlightObservers(this);
}

std::shared_ptr<ZVPortraitPlayEndView> ZVPortraitPlayEndView::initWithAudienceNumberText(
    const std::optional<std::string>& audience, double duration, const zv::received::Text& nickname,
    const std::optional<std::string>& avatarURL) {
  auto view = loadFromNib<ZVPortraitPlayEndView>();
  // The fields are set before setUp because setUp calls loadData, which reads them; missing
  // audience text shows "0".
  view->audienceNumberText = audience ? *audience : "0";
  view->recorderTime = duration;
  view->anchorNickname = nickname;
  view->anchorAvatarURL = avatarURL;
  view->setUp();
  return view;
}

std::string ZVPortraitPlayEndView::backgroundImageName() {
  // Other devices take the name from the pixel height: 667 points at scale 2 gives "ms_yao_1334".
  if (Device::current().idiom() == Idiom::Pad) return "ms_yao_2208";
  char buf[48];
  std::snprintf(buf, sizeof buf, "ms_yao_%.0f", Screen::main().bounds().height() * Screen::main().scale());
  return buf;
}

void ZVPortraitPlayEndView::setUp() {
  const Rect screen = Screen::main().bounds();
  const double H = std::max(screen.width(), screen.height());
  // Screens under 568 use fixed gaps and are the only ones that set the name gap. Otherwise values
  // scale from 667: H = 736 gives title top ≈ 92.7 and bottom ≈ 66.2.
  if (H < 568) {
    titleTopConstraint = 20;
    bottomConstraint = 50;
    nameBtoomConstraint = 10;
  } else {
    titleTopConstraint = 84 * H / 667;
    bottomConstraint = 60 * H / 667;
  }
  if (Device::current().systemVersionNumber() >= 8.0) {
    blur_ = std::make_shared<VisualEffectView>(BlurEffectStyle::Dark, bounds());
    // Index 0 puts the blur beneath every label and the button.
    insertSubview(blur_, 0);
  } else if (auto bg = bgImgView.lock()) {
    bg->setHidden(false);
    bg->setImage(Image::named(backgroundImageName()));
  }
  if (auto done = doneBtn.lock()) {
    done->setCornerRadius(6);
    // The border is one physical pixel: 0.5 points at scale 2.
    done->setBorderWidth(1.0 / Screen::main().scale());
    done->setBorderColor(kBorderGrey);
    auto self = std::static_pointer_cast<ZVPortraitPlayEndView>(shared_from_this());
    std::weak_ptr<ZVPortraitPlayEndView> weak = self;
    // The weak capture avoids a cycle from the button through its observer closure back to the
    // view.
    done->addHighlightObserver(self, [weak](bool h) {
      if (auto s = weak.lock()) s->highlightChanged(h);
    });
    done->addTarget<ZVPortraitPlayEndView>(self, TouchUpInside,
                                           [](ZVPortraitPlayEndView& v, Control& c) { v.doneBtnClick(&c); });
  }
  loadData();
  setNeedsDisplay();
  setNeedsLayout();
}

void ZVPortraitPlayEndView::highlightChanged(bool highlighted) {
  if (auto done = doneBtn.lock()) done->setBorderColor(highlighted ? zv::zv_orangeHLColor() : kBorderGrey);
}

std::string ZVPortraitPlayEndView::durationText(double seconds) {
  // Fractions are dropped and hours are not capped: 3725.9 gives 01:02:05, and 100 hours gives
  // 100:00:00.
  const long long t = static_cast<long long>(seconds);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", t / 3600, (t % 3600) / 60, t % 60);
  return buf;
}

void ZVPortraitPlayEndView::loadData() {
  // A missing or empty URL leaves the translucent placeholder.
  if (auto avatar = avatarImgView.lock(); avatar && anchorAvatarURL && !anchorAvatarURL->empty())
    RemoteImageLoader::shared().loadInto(avatar, *anchorAvatarURL, nullptr);
  if (auto l = nameLb.lock()) zv::setReceivedText(*l, anchorNickname);
  if (auto l = viewerNumLb.lock()) l->setText(audienceNumberText);
  if (auto l = timeLb.lock()) l->setText(durationText(recorderTime));
}

void ZVPortraitPlayEndView::layoutSubviews() {
  View::layoutSubviews();
  const double W = bounds().width(), H = bounds().height();
  if (blur_) blur_->setFrame(bounds());
  if (auto bg = bgImgView.lock()) bg->setFrame(bounds());
  auto fit = [&](const std::shared_ptr<Label>& l, double cx, double top) {
    Size s = l->sizeThatFits({0, 0});
    l->setFrame(Rect(cx - s.width / 2, top, s.width, s.height));
  };
  fit(titleLb_, W / 2, titleTopConstraint);
  // Each row starts below the previous one: the title, then 30 points, the 86-point avatar, then
  // 12, the name, then the name gap plus 20.
  double y = titleLb_->frame().maxY() + 30;
  if (auto avatar = avatarImgView.lock()) {
    avatar->setFrame(Rect(W / 2 - 43, y, 86, 86));
    y = avatar->frame().maxY() + 12;
  }
  if (auto name = nameLb.lock()) {
    fit(name, W / 2, y);
    y = name->frame().maxY() + nameBtoomConstraint + 20;
  }
  // Columns centre on sixths of the width: 62.5, 187.5 and 312.5 at W = 375.
  const double columns[3] = {W / 6, W / 2, W * 5 / 6};
  std::shared_ptr<Label> figures[3] = {viewerNumLb.lock(), likeNumLb.lock(), timeLb.lock()};
  std::shared_ptr<Label> captions[3] = {viewerCaption_, likeCaption_, timeCaption_};
  for (int i = 0; i < 3; ++i) {
    if (!figures[i]) continue;
    fit(figures[i], columns[i], y);
    // Each caption sits below its figure by a third of timeLbTopConstraint.
    fit(captions[i], columns[i], figures[i]->frame().maxY() + timeLbTopConstraint / 3);
  }
  // At H = 667 with a bottom gap of 60, the 200×40 button's top is 567.
  if (auto done = doneBtn.lock()) done->setFrame(Rect(W / 2 - 100, H - bottomConstraint - 40, 200, 40));
}

void ZVPortraitPlayEndView::showOnView(View& view) {
  view.addSubview(shared_from_this());
  // The card starts at 1.3× and transparent, then animates to normal over 0.3 s.
  setTransform(transform().concat(Transform::scale(1.3, 1.3)));
  setAlpha(0);
  View::animate(0.3, [this] {
    setTransform(Transform::identity());
    setAlpha(1);
  });
}

void ZVPortraitPlayEndView::dissmiss(bool animated) {
  // The closures hold this strong reference, so the card survives until the completion removes it.
  auto self = std::static_pointer_cast<ZVPortraitPlayEndView>(shared_from_this());
  if (!animated) {
    // Without animation the card is only removed and the navigation controller stays.
    removeFromSuperview();
    return;
  }
  View::animate(
      0.3,
      [self] {
        self->setTransform(self->transform().concat(Transform::scale(1.3, 1.3)));
        self->setAlpha(0);
      },
      [self](bool) {
        self->removeFromSuperview();
        auto screen = self->vc.lock();
        // After removal, if the owning screen still exists, its navigation controller is dismissed
        // with animation.
        if (auto nav = screen ? screen->navigationController() : nullptr) nav->dismissViewController(true);
      });
}

void ZVPortraitPlayEndView::doneBtnClick(Control*) { dissmiss(true); }
