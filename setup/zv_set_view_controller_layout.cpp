// The set-up screen's interface: the red header band (avatar, names, room number, title, fans,
// weight, sign-out and room settings), the settings row, the panel container in a scroll view
// on the tiled ground, and the bottom bar with the assistant and start buttons.

#include "foundation/ui/zv_color.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "setup/zv_set_view_controller.h"

using namespace platform::ui;

namespace {

// Builds a white label with the requested size, weight and alignment and adds it to parent. The
// shared pointer is returned so the caller can also keep the label as a member.
std::shared_ptr<Label> addLabel(View& parent, double size, bool bold, TextAlignment alignment) {
  auto label = std::make_shared<Label>();
  label->setFont(bold ? Font::boldSystem(size) : Font::system(size));
  label->setTextColor(Color::white());
  label->setTextAlignment(alignment);
  parent.addSubview(label);
  return label;
}

// loadView turns these heights into height constraints. viewWillLayoutSubviews reads the
// settings-row and bottom-bar heights back from those constraints rather than from these values,
// so a changed constraint constant also moves the frames inside the band.
constexpr double kHeaderHeight = 196, kSettingsRowHeight = 64, kBottomBarHeight = 88;

// Builds a button with a white title in the system font at the given size and adds it to parent.
std::shared_ptr<Button> addTextButton(View& parent, const std::string& title, double size) {
  auto button = Button::make();
  button->setTitle(title);
  button->setTitleFont(Font::system(size));
  button->setTitleColor(Color::white());
  parent.addSubview(button);
  return button;
}

}  // namespace

void zvSetViewController::loadView() {
  // The base loadView has to run first so that view() returns the root view that everything below
  // is added to.
  ZVBaseViewController::loadView();
  View& root = *view();
  using Self = zvSetViewController;
  auto self = selfAs<Self>();
  // Wires a button's touch-up-inside to a member function of this controller. The inner lambda
  // captures only the member pointer and calls it on the target with the control's address.
  auto on = [&](Button& button, void (Self::*action)(Control*)) {
    button.addTarget<Self>(self, TouchUpInside, [action](Self& s, Control& c) { (s.*action)(&c); });
  };

  // The ground is added to the root first so that every band added afterwards is drawn above it.
  downBgv = std::make_shared<View>();
  root.addSubview(downBgv);

  upBgv = std::make_shared<View>();
  root.addSubview(upBgv);
  backBtn = addTextButton(*upBgv, "退出", 14);
  on(*backBtn, &Self::backBtnClick);
  configBtn = addTextButton(*upBgv, "房间设置", 14);
  on(*configBtn, &Self::configBtnClick);
  userIgv = std::make_shared<ImageView>(Image::named("avatar_placeholder"));
  userIgv->setContentMode(ContentMode::ScaleAspectFill);
  upBgv->addSubview(userIgv);
  // An untitled button with the avatar's frame (copied in viewWillLayoutSubviews) over the avatar,
  // so a tap on the picture reaches pushToPersonCenter. It is added after the image view so it
  // lies on top.
  personCenterBtn = Button::make();
  upBgv->addSubview(personCenterBtn);
  on(*personCenterBtn, &Self::pushToPersonCenter);
  userNameLab = addLabel(*upBgv, 16, true, TextAlignment::Center);
  userNameLab->setIdentifier("userNameLab");
  roomNumLab = addLabel(*upBgv, 12, false, TextAlignment::Center);
  roomNumLab->setIdentifier("roomNumLab");
  roomNumLab->setText("房间号: ");
  roomTitleBgBtn = Button::make();
  upBgv->addSubview(roomTitleBgBtn);
  on(*roomTitleBgBtn, &Self::titleBtnClick);
  // The title label lives inside the button, and with interaction off the taps fall through to the
  // button. Its frame is relative to the button: for a width of w - 80 it sits at x 8 with width w
  // - 96, leaving 8 points on each side.
  roomTitleLab = addLabel(*roomTitleBgBtn, 13, false, TextAlignment::Center);
  roomTitleLab->setIdentifier("roomTitleLab");
  roomTitleLab->setUserInteractionEnabled(false);
  onlineLab = addLabel(*upBgv, 12, false, TextAlignment::Right);
  onlineLab->setText("关注数: 0");
  weightLab = addLabel(*upBgv, 12, false, TextAlignment::Left);
  weightLab->setText("体重: 0");

  middleHeaderView = std::make_shared<View>();
  root.addSubview(middleHeaderView);
  cameraLiveBtn = addTextButton(*middleHeaderView, "摄像头直播", 14);
  cameraLiveBtn->setIdentifier("cameraLiveBtn");
  screenShotBtn = addTextButton(*middleHeaderView, "录屏直播", 14);
  screenShotBtn->setIdentifier("screenShotBtn");
  cameraLiveLine = std::make_shared<View>();
  middleHeaderView->addSubview(cameraLiveLine);
  // Each tuple holds the addresses of a value-button member, its caption-label member, the caption
  // text and the handler, so the loop assigns the members in place. The value buttons start with
  // no title and show a half-opaque white title while disabled.
  for (auto [button, label, caption, action] :
       {std::tuple{&bpsBtn, &bpsLab, "码率(kbps)", &Self::bpsBtnClick},
        std::tuple{&sizeBtn, &sizeLab, "分辨率", &Self::sizeBtnClick},
        std::tuple{&fpsBtn, &fpsLab, "帧率(fps)", &Self::fpsBtnClick}}) {
    *label = addLabel(*middleHeaderView, 12, false, TextAlignment::Center);
    (*label)->setText(caption);
    *button = addTextButton(*middleHeaderView, "", 16);
    (*button)->setTitleColor(Color::white(0.5), control_state::Disabled);
    on(**button, action);
  }
  // Two thin dividers that viewWillLayoutSubviews places between the three setting columns.
  line = std::make_shared<View>();
  line2 = std::make_shared<View>();
  middleHeaderView->addSubview(line);
  middleHeaderView->addSubview(line2);

  middleView = std::make_shared<ScrollView>();
  root.addSubview(middleView);
  middleContainerView = std::make_shared<View>();
  middleView->addSubview(middleContainerView);
  // The notice is built as a label but kept in a member that needs a cast back to Label to set its
  // text. It starts hidden and is later sized to fill the panel container.
  screenShotNotSupportedView = addLabel(*middleContainerView, 13, false, TextAlignment::Center);
  std::static_pointer_cast<Label>(screenShotNotSupportedView)->setText("录屏直播需要 iOS 9 及以上系统");
  screenShotNotSupportedView->setHidden(true);

  bottomView = std::make_shared<View>();
  root.addSubview(bottomView);
  liveAssistantButton = Button::make();
  liveAssistantButton->setIdentifier("liveAssistantButton");
  liveAssistantButton->setImage(Image::named("直播助手"));
  bottomView->addSubview(liveAssistantButton);
  on(*liveAssistantButton, &Self::toLiveAssist);
  liveStartBtn = addTextButton(*bottomView, "开始直播", 18);
  liveStartBtn->setIdentifier("liveStartBtn");
  on(*liveStartBtn, &Self::liveStart);
  // Both tabs call cameraBtnClick with the pressed button, so the handler tells the tabs apart by
  // that argument.
  for (auto* tab : {cameraLiveBtn.get(), screenShotBtn.get()}) {
    tab->addTarget<Self>(self, TouchUpInside, [](Self& s, Control& c) { s.cameraBtnClick(static_cast<Button*>(&c)); });
  }

  // The bands stack from the top: header, settings row, the scrolling panel area, and the
  // bottom bar on the bottom edge; the tiled ground lies under everything below the header.
  using A = LayoutAttribute;
  // The constraint helpers take shared pointers, so the root is fetched again as one.
  auto r = root.shared_from_this();
  // The height constraints are kept as members so their constants can be changed after loading and
  // read back during layout.
  upBgvHeightConstraint = LayoutConstraint::fixed(upBgv, A::Height, kHeaderHeight);
  middleHeaderViewHeightConstraint = LayoutConstraint::fixed(middleHeaderView, A::Height, kSettingsRowHeight);
  bottomViewHeightConstraint = LayoutConstraint::fixed(bottomView, A::Height, kBottomBarHeight);
  middleContainerViewHeightConstraint = LayoutConstraint::fixed(middleContainerView, A::Height, 158);
  // All five bands span the root's full width.
  for (const auto& band : {upBgv, middleHeaderView, bottomView, downBgv, std::static_pointer_cast<View>(middleView)}) {
    root.addConstraints({LayoutConstraint::equal(band, A::Left, r), LayoutConstraint::equal(band, A::Right, r)});
  }
  // The scroll view fills the space between the settings row and the bottom bar. The ground runs
  // from the header's bottom to the root's bottom, so it lies under the settings row, the panels
  // and the bottom bar.
  root.addConstraints({LayoutConstraint::equal(upBgv, A::Top, r), upBgvHeightConstraint,
                       LayoutConstraint::make(middleHeaderView, A::Top, LayoutRelation::Equal, upBgv, A::Bottom, 1, 0),
                       middleHeaderViewHeightConstraint, LayoutConstraint::equal(bottomView, A::Bottom, r),
                       bottomViewHeightConstraint,
                       LayoutConstraint::make(middleView, A::Top, LayoutRelation::Equal, middleHeaderView, A::Bottom, 1, 0),
                       LayoutConstraint::make(middleView, A::Bottom, LayoutRelation::Equal, bottomView, A::Top, 1, 0),
                       LayoutConstraint::make(downBgv, A::Top, LayoutRelation::Equal, upBgv, A::Bottom, 1, 0),
                       LayoutConstraint::equal(downBgv, A::Bottom, r)});
  // The container is pinned to the scroll view's top-left and takes its width, so only its height,
  // from its own constraint, can make the content scroll.
  middleView->addConstraints({LayoutConstraint::fixed(middleContainerView, A::Left, 0),
                              LayoutConstraint::fixed(middleContainerView, A::Top, 0),
                              LayoutConstraint::equal(middleContainerView, A::Width, middleView),
                              middleContainerViewHeightConstraint});
}

// Adds four constraints equating the view's edges with the container's and installs them on the
// container.
void zvSetViewController::pinEdges(const std::shared_ptr<View>& view, const std::shared_ptr<View>& container) {
  using A = LayoutAttribute;
  container->addConstraints({LayoutConstraint::equal(view, A::Left, container), LayoutConstraint::equal(view, A::Right, container),
                             LayoutConstraint::equal(view, A::Top, container),
                             LayoutConstraint::equal(view, A::Bottom, container)});
}

// Header frames use fixed offsets from the root's width. For w = 375, the avatar's x is (375 - 68)
// / 2 = 153.5. The fans label ends at 177.5 and the weight label starts at 197.5, leaving 20
// points around the centre.
void zvSetViewController::viewWillLayoutSubviews() {
  ZVBaseViewController::viewWillLayoutSubviews();
  const double w = view()->bounds().width();
  backBtn->setFrame(Rect(8, 24, 52, 32));
  configBtn->setFrame(Rect(w - 84, 24, 76, 32));
  userIgv->setFrame(Rect((w - 68) / 2, 26, 68, 68));
  personCenterBtn->setFrame(userIgv->frame());
  userNameLab->setFrame(Rect(20, 100, w - 40, 20));
  roomNumLab->setFrame(Rect(20, 121, w - 40, 16));
  roomTitleBgBtn->setFrame(Rect(40, 141, w - 80, 24));
  roomTitleLab->setFrame(Rect(8, 0, w - 96, 24));
  onlineLab->setFrame(Rect(0, 171, w / 2 - 10, 16));
  weightLab->setFrame(Rect(w / 2 + 10, 171, w / 2 - 10, 16));

  // This reads the settings row's height (64 unless the constraint is changed), not the header's,
  // and the dividers use it to run from y 14 to 14 + (64 - 28) = 50.
  const double headerHeight = middleHeaderViewHeightConstraint->constant();
  cameraLiveBtn->setFrame(Rect(0, 0, w / 2, 36));
  screenShotBtn->setFrame(Rect(w / 2, 0, w / 2, 36));
  cameraLiveLine->setFrame(Rect(0, 34, w / 2, 2));
  // The three settings share the width equally. For w = 375 each column is 125 wide, at x 0, 125
  // and 250.
  const double column = w / 3;
  Label* captions[] = {bpsLab.get(), sizeLab.get(), fpsLab.get()};
  Button* values[] = {bpsBtn.get(), sizeBtn.get(), fpsBtn.get()};
  for (int i = 0; i < 3; ++i) {
    captions[i]->setFrame(Rect(i * column, 10, column, 16));
    values[i]->setFrame(Rect(i * column, 28, column, 30));
  }
  line->setFrame(Rect(column, 14, 0.5, headerHeight - 28));
  line2->setFrame(Rect(2 * column, 14, 0.5, headerHeight - 28));

  // The scrollable area is as wide as the screen and as tall as the container's height constraint,
  // 158 by default.
  middleView->setContentSize(Size{w, middleContainerViewHeightConstraint->constant()});
  screenShotNotSupportedView->setFrame(middleContainerView->bounds());
  const double bottomHeight = bottomViewHeightConstraint->constant();
  // Both buttons are centred vertically in the bar. With a height of 88 the assistant button sits
  // at y 20. The start button begins at x 78, which is 15 + 48 + 15, and ends 15 points from the
  // right edge.
  liveAssistantButton->setFrame(Rect(15, (bottomHeight - 48) / 2, 48, 48));
  liveStartBtn->setFrame(Rect(78, (bottomHeight - 44) / 2, w - 93, 44));
}
