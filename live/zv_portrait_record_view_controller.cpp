/*
 * Drives the upright camera live screen in two stages. loadView and viewDidLoad build only the
 * start panel, and the inherited camera, chat and observer set-up runs in p_viewDidLoad, once,
 * after runStartContinuation has saved the panel's category. Stream-state changes then reveal the
 * controls, release the panel and start or stop the start-of-live reminder. The three
 * server-connection callbacks move their view work to the main queue through weak references and
 * feed the rank, like and contribution views, which are built on first use. Keyboard notifications
 * move the control and button-row constraints together, and a touch hook that never claims touches
 * closes the input bar on taps outside buttons.
 */
#include "live/zv_portrait_record_view_controller.h"

#include "danmaku/core/danmu_manager.h"
#include "danmaku/overlays/zv_broadcast_dm_view.h"
#include "danmaku/overlays/zv_system_broadcast_view.h"
#include "foundation/api/click_log.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/dispatch/zv_dispatch_queue.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/received_label.h"
#include "foundation/strings/zv_string_additions.h"
#include "foundation/ui/compatible_alert.h"
#include "gifts/gift_animation_view.h"
#include "gifts/zv_combo_list_view.h"
#include "gifts/zv_portrait_rank_list.h"
#include "gifts/zv_rank_day_icon_list_view.h"
#include "live/anchor_info_view.h"
#include "live/live_count_down_view.h"
#include "live/live_layout.h"
#include "live/zv_zan_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popup.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

using namespace platform::ui;
using LA = LayoutAttribute;

namespace {

// Walks a tree and hands every text field to `f`.
void forEachTextField(View& root, const std::function<void(TextField&)>& f) {
  // Depth-first: the root itself is checked before its subviews, so a text field nested at any
  // depth is reached.
  if (auto* field = dynamic_cast<TextField*>(&root)) f(*field);
  for (const auto& sub : root.subviews()) forEachTextField(*sub, f);
}

// A recogniser that never recognises: it only lets the screen see every touch first.
class TouchHook : public GestureRecognizer {
 public:
  // Touches still reach the views under it because the hook does not cancel them; with
  // gestureShouldReceiveTouch returning false it only observes.
  TouchHook() { setCancelsTouchesInView(false); }
};

}  // namespace

zvPortraitRecordViewController::zvPortraitRecordViewController() {
  setIsPortrait(true);
  // Button-state names to image resources for the flash and beauty buttons; cameraSwitched asks
  // tableImage for the flash-off key listed here.
  btnImageNameDictionary = {{"关闭闪光灯", "btn_flash_close"}, {"闪光灯", "btn_flash_white"},
                            {"美颜", "btn_beauty"},           {"美颜pressed", "btn_beauty_pressed"},
                            {"关闭美颜", "btn_beauty_close"}, {"关闭美颜pressed", "btn_beauty_close_pressed"}};
}

zvPortraitRecordViewController::~zvPortraitRecordViewController() {
  // Both keyboard observers were registered in p_viewDidLoad with this pointer as their token, so
  // removing by the same token drops them together.
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
  // The overlay's refresh timer repeats for as long as the overlay lives: take it down with
  // the screen, not whenever the last holder of the tree lets go.
  if (broadcastDmView) broadcastDmView->removeFromSuperview();
  broadcastDmView.reset();
  if (dmInputBar) dmInputBar->removeFromSuperview();
}

void zvPortraitRecordViewController::loadView() {
  zvRecordViewController::loadView();
  reminder = std::make_shared<ZVStartLiveReminder>(selfPtr());
  // Alerts the reminder raises answer to this screen, whose alertViewClickedButton hands the index
  // straight back to the reminder.
  reminder->alertDelegate = std::static_pointer_cast<AlertViewDelegate>(selfAs<zvPortraitRecordViewController>());
  loadPortraitRecordLayout(*this);
  // btnNotice is an outlet that loadPortraitRecordLayout sets, so it can only be handed to the
  // reminder after the layout has run.
  reminder->btnNotice = btnNotice;
}

// ---------------------------------------------------------------------------------------------
// Start panel and deferred set-up

void zvPortraitRecordViewController::viewDidLoad() {
  // Only the panel: the inherited set-up (camera, chat, observers) waits for a start with a
  // saved category, so that it runs once and in full.
  platform::ui::ViewController::viewDidLoad();
  showNavigationBar = false;
  initPortraitCameraLiveSetView();
}

void zvPortraitRecordViewController::initPortraitCameraLiveSetView() {
  // A null panel leaves the screen without a start panel; showLiveSetView and the category save
  // then take their no-panel paths.
  auto panel = PortraitCameraLiveSetView::initWithViewController(this);
  if (!panel) return;
  panel->setIdentifier("portraitCameraLiveSetView");
  panel->setFrame(view()->bounds());
  view()->addSubview(panel);
  // Pinned on all four edges so the panel keeps covering the view when its bounds change.
  pinAllEdges(*view(), panel, view()->shared_from_this());
  std::weak_ptr<zvPortraitRecordViewController> weak = selfAs<zvPortraitRecordViewController>();
  // Weak captures: the screen owns the panel and the panel owns these blocks, so a strong capture
  // would form a cycle.
  panel->closeButtonCompletionBlock = [weak] {
    if (auto self = weak.lock()) self->backClick(nullptr);
  };
  panel->startLiveButtonCompletionBlock = [weak] {
    if (auto self = weak.lock()) self->liveClick(nullptr);
  };
  portraitCameraLiveSetView = panel;
}

void zvPortraitRecordViewController::setPortraitLiveCategoryWithCompletion(std::function<void()> completion) {
  std::weak_ptr<zvPortraitRecordViewController> weak = selfAs<zvPortraitRecordViewController>();
  // Shared ending of both paths. On failure it toasts the message, hides the HUD and never runs
  // the completion, so the start stops here; on success it builds the deferred screen before
  // continuing.
  auto finish = [weak, completion = std::move(completion)](bool ok, const std::string& message) {
    auto self = weak.lock();
    if (!self) return;
    if (!ok) {
      self->toast(message);
      self->showHUD(false);
      return;
    }
    self->p_viewDidLoad();
    if (completion) completion();
  };
  auto chips = portraitCameraLiveSetView ? portraitCameraLiveSetView->portraitLiveCategoryCollectionView : nullptr;
  if (!chips) {
    // The panel went with the first connection; the category of that start stands.
    finish(true, "");
    return;
  }
  // An empty string stands in when no chip is selected; the id is copied before the save is sent.
  portraitCameraLiveCategoryID = chips->selectedPortraitLiveCategoryID.value_or("");
  chips->setPortraitLiveCategoryWithCompletion(
      [finish](bool ok, const std::string& message, const ZVAPIData&) { finish(ok, message); });
}

void zvPortraitRecordViewController::p_viewDidLoad() {
  // A start that failed after the save leaves the screen built: a second save must not build
  // a second engine, chat wiring or set of observers.
  if (didDeferredSetUp_) return;
  didDeferredSetUp_ = true;
  // The base viewDidLoad skipped in viewDidLoad runs here, so the camera engine is built only
  // after a category save has succeeded.
  zvRecordViewController::viewDidLoad();
  view()->setBackgroundColor(Color::black());
  isPortraitCameraLive = true;
  p_initViews();

  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<zvPortraitRecordViewController> weak = selfAs<zvPortraitRecordViewController>();
  center.addObserver(static_cast<const void*>(this), kKeyboardWillShowNotification,
                     [weak](const platform::Notification& n) {
                       if (auto self = weak.lock()) self->KeyboardWillShow(n);
                     });
  center.addObserver(static_cast<const void*>(this), kKeyboardWillHideNotification,
                     [weak](const platform::Notification& n) {
                       if (auto self = weak.lock()) self->KeyboardWillHide(n);
                     });

  // Kept in a member so the recogniser lives as long as the screen; its delegate is this screen,
  // whose gestureShouldReceiveTouch sees each touch.
  touchHook_ = std::make_shared<TouchHook>();
  touchHook_->setDelegate(std::static_pointer_cast<GestureDelegate>(selfAs<zvPortraitRecordViewController>()));
  view()->addGestureRecognizer(touchHook_);

  // The tip appears on each deferred set-up until removeDanmuManageTipView stores the flag.
  if (!ZVPreferences::boolForKey(kTipShownKey)) showDanmuManageTipView();
}

void zvPortraitRecordViewController::p_initViews() {
  auto control = controlView.lock();
  // The flash button starts hidden; cameraSwitched later shows or hides it from torch support.
  if (auto flash = btnFlash.lock()) flash->setHidden(true);
  initAnchorViews();
  if (auto message = messageButton.lock()) {
    message->setImage(Image::named("btn_message_pressed"), control_state::Highlighted);
    message->addTarget<zvPortraitRecordViewController>(
        selfAs<zvPortraitRecordViewController>(), TouchUpInside,
        [](zvPortraitRecordViewController& vc, Control&) { vc.startInput(); });
  }
  // Made once per screen, because didDeferredSetUp_ keeps this method from running a second time.
  dmInputBar = ZVDmInputBar::create();
  dmInputBar->delegate = std::static_pointer_cast<ZVDmInputBarDelegate>(selfAs<zvPortraitRecordViewController>());

  // Longer and shorter sides make the overlay sizes independent of the bounds' orientation.
  // Example: on 375×812 bounds the system strip is 812 wide at y 79, and the danmaku overlay is
  // 375 wide and 812 − 360 = 452 tall at y 150.
  const Rect bounds = view()->bounds();
  const double longer = std::max(bounds.width(), bounds.height());
  const double shorter = std::min(bounds.width(), bounds.height());
  if (control) {
    // Below the focus layer when the camera base has one; at the back of the controls otherwise.
    auto system = std::make_shared<ZVSystemBroadcastView>(Rect(0, kSystemBroadcastY, longer, kSystemBroadcastHeight));
    control->insertSubview(system, 0);
    broadcastDmView = std::make_shared<ZVBroadcastDmView>(Rect(0, kBroadcastDmY, shorter, longer - kBroadcastDmShorter));
    // Stacked directly above the system strip, so both stay behind the controls added later.
    control->insertSubviewAbove(broadcastDmView, system.get());
    broadcastDmView->startReciveDanmu();
  }
  giftEffectView()->viewGiftAnimation()->setIsPortrait(true);
}

void zvPortraitRecordViewController::initChatView() {
  zvRecordViewController::initChatView();
  // Set after the base has built the chat view, which must exist before its parser settings can be
  // changed.
  if (auto chat = chatView.lock()) chat->danmuFrameParserConfig().videoType = 1;
}

void zvPortraitRecordViewController::initAnchorViews() {
  auto strip = anchorView.lock();
  if (strip) {
    strip->setCornerRadius(18);
    strip->setClipsToBounds(true);
    strip->addTarget<zvPortraitRecordViewController>(
        selfAs<zvPortraitRecordViewController>(), TouchUpInside,
        [](zvPortraitRecordViewController& vc, Control& c) { vc.showAnchorInfoView(&c); });
  }
  auto user = ZVSessionStore::sharedInstance().userModel();
  if (auto avatar = anchorHeaderImageView.lock()) {
    // Half the width gives a circle for a square avatar; the radius uses the frame at this moment
    // and is not updated if the view is resized later.
    avatar->setCornerRadius(avatar->frame().width() / 2);
    avatar->setClipsToBounds(true);
    // An image loads only when the avatar is a JSON object with a string "middle" entry; otherwise
    // the layout's image stays.
    if (user && user->avatar && user->avatar->is_object()) {
      auto it = user->avatar->find("middle");
      if (it != user->avatar->end() && it->is_string())
        RemoteImageLoader::shared().loadInto(avatar, it->get<std::string>(), nullptr);
    }
  }
  // Without a session user the name label is set to empty text.
  if (auto name = anchorNameLabel.lock()) {
    // Decoded within the bound: a flood of '&' costs what a short name costs.
    zv::setReceivedText(*name, user ? zvShown(user->nickname, zv::received::Field::Name) : zv::received::Text());
  }
}

void zvPortraitRecordViewController::showLiveSetView(bool show) {
  // Once the panel has been released at connection, nothing is toggled and the live controls stay
  // as they are.
  if (!portraitCameraLiveSetView) return;
  if (auto control = controlView.lock()) control->setHidden(show);
  // The button row lies beside the controls, not in them: it goes with them.
  if (auto row = bottomBtnContainerView.lock()) row->setHidden(show);
  portraitCameraLiveSetView->setHidden(!show);
}

void zvPortraitRecordViewController::startInput() {
  // Does nothing before the deferred set-up has made the bar.
  if (dmInputBar) dmInputBar->showUp();
}

void zvPortraitRecordViewController::addSubViewToControlView(const std::shared_ptr<View>& sub) {
  auto control = controlView.lock();
  if (!control || !sub) return;
  // Keeps the tip on top: views added while the tip is in the controls go just beneath it, and the
  // tip itself, or any view after the tip has gone, is added on top.
  if (danmuManageTipView && sub != danmuManageTipView && danmuManageTipView->superview() == control.get())
    control->insertSubviewBelow(sub, danmuManageTipView.get());
  else
    control->addSubview(sub);
}

// ---------------------------------------------------------------------------------------------
// Views built at first use

std::shared_ptr<Button> zvPortraitRecordViewController::btnContributeList() {
  // Built once and cached, so the constraints below are added only on the first call.
  if (btnContributeList_) return btnContributeList_;
  auto button = Button::make(Rect(0, 0, 80, 24));
  button->setIdentifier("btnContributeList");
  button->setBackgroundColor(Color::black().withAlpha(0.4));
  button->setCornerRadius(12);
  button->setClipsToBounds(true);
  button->setHidden(true);
  // The label covers 0–52 and the arrow 61–67 of the 80-point width; the arrow's y of 7 centres
  // its 10-point height in 24, since (24 − 10) / 2 = 7.
  auto label = std::make_shared<Label>(Rect(0, 0, 52, 24));
  label->setText("贡献榜");
  label->setFont(Font::system(14));
  label->setTextColor(Color::white());
  label->setTextAlignment(TextAlignment::Right);
  button->addSubview(label);
  auto arrow = std::make_shared<ImageView>(Rect(61, 7, 6, 10));
  arrow->setImage(Image::named("contribution_right_arrow"));
  button->addSubview(arrow);
  button->addTarget<zvPortraitRecordViewController>(selfAs<zvPortraitRecordViewController>(), TouchUpInside,
                                                    [](zvPortraitRecordViewController& vc, Control&) { vc.showViewRank(); });
  btnContributeList_ = button;
  addSubViewToControlView(button);
  // Constraints are added only while both the controls and the anchor strip are alive; the button
  // then sits 10 points below the strip with their left edges aligned. Otherwise it keeps its
  // frame from Button::make.
  if (auto control = controlView.lock(); control && anchorView.lock()) {
    auto strip = anchorView.lock();
    control->addConstraints({LayoutConstraint::fixed(button, LA::Width, 80), LayoutConstraint::fixed(button, LA::Height, 24),
                             LayoutConstraint::equal(button, LA::Left, strip),
                             LayoutConstraint::make(button, LA::Top, LayoutRelation::Equal, strip, LA::Bottom, 1, 10)});
  }
  return button;
}

std::shared_ptr<ZVZanView> zvPortraitRecordViewController::viewZan() {
  if (viewZan_) return viewZan_;
  // The frame from the layout file becomes its fixed width and height below.
  viewZan_ = ZVZanView::loadFromLayout();
  viewZan_->setUserInteractionEnabled(false);
  addSubViewToControlView(viewZan_);
  auto control = controlView.lock();
  auto beauty = btnBeauty.lock();
  if (control && beauty) {
    const Size size = viewZan_->frame().size;
    // Right edge on the controls' right edge and bottom 14 points above the beauty button.
    control->addConstraints({LayoutConstraint::fixed(viewZan_, LA::Width, size.width),
                             LayoutConstraint::fixed(viewZan_, LA::Height, size.height),
                             LayoutConstraint::equal(viewZan_, LA::Right, control),
                             LayoutConstraint::make(viewZan_, LA::Bottom, LayoutRelation::Equal, beauty, LA::Top, 1, -14)});
  }
  return viewZan_;
}

std::shared_ptr<zvComboListView> zvPortraitRecordViewController::comboListView() {
  if (comboListView_) return comboListView_;
  // A fixed frame with no constraints; interaction is off so touches pass to the views beneath.
  comboListView_ = std::make_shared<zvComboListView>(Rect(0, 287, 300, 122));
  comboListView_->setBackgroundColor(Color::clear());
  comboListView_->setUserInteractionEnabled(false);
  comboListView_->setIsShort(true);
  addSubViewToControlView(comboListView_);
  return comboListView_;
}

std::shared_ptr<ZVPortraitRankList> zvPortraitRecordViewController::viewRank() {
  // Not added to any view here: showViewRank shows it in the screen's view each time it is opened.
  if (!viewRank_) {
    viewRank_ = ZVPortraitRankList::loadFromNib();
    viewRank_->ownerViewController = selfAs<ViewController>();
  }
  return viewRank_;
}

std::shared_ptr<ZVRankDayIconListView> zvPortraitRecordViewController::viewRankIconList() {
  if (viewRankIconList_) return viewRankIconList_;
  viewRankIconList_ = ZVRankDayIconListView::make();
  viewRankIconList_->ownerViewController = selfAs<ViewController>();
  addSubViewToControlView(viewRankIconList_);
  auto control = controlView.lock();
  auto strip = anchorView.lock();
  auto end = endLiveButton.lock();
  // Spans the gap between the anchor strip and the end button, 8 points from each, and is centred
  // on the strip vertically.
  if (control && strip && end) {
    control->addConstraints(
        {LayoutConstraint::fixed(viewRankIconList_, LA::Height, 32),
         LayoutConstraint::equal(viewRankIconList_, LA::CenterY, strip),
         LayoutConstraint::make(viewRankIconList_, LA::Left, LayoutRelation::Equal, strip, LA::Right, 1, 8),
         LayoutConstraint::make(viewRankIconList_, LA::Right, LayoutRelation::Equal, end, LA::Left, 1, -8)});
  }
  return viewRankIconList_;
}

// ---------------------------------------------------------------------------------------------
// Keyboard, touch hook and tip

void zvPortraitRecordViewController::setKeyboardShift(double d, double duration, unsigned curve) {
  // The constraints run from the moved view to its container, so a rise is a negative constant
  // on both edges; the bottom container rides up with the keyboard and hides behind it.
  controlViewTopConstraint->setConstant(-d);
  controlViewBottomConstraint->setConstant(-d);
  bottomContainerTopConstraint->setConstant(-(kBottomContainerHeight + d));
  bottomContainerBottomConstraint->setConstant(-d);
  std::weak_ptr<zvPortraitRecordViewController> weak = selfAs<zvPortraitRecordViewController>();
  // The constants change at once; the animated layoutIfNeeded makes the move follow the keyboard's
  // duration and curve.
  View::animate(duration, 0, View::BeginFromCurrentState | curve, [weak] {
    if (auto self = weak.lock()) self->view()->layoutIfNeeded();
  });
}

namespace {
unsigned curveOption(const platform::Notification& n) {
  const auto& info = n.userInfo;
  if (info.is_object() && info.contains("curve") && info["curve"].is_number())
    return static_cast<unsigned>(info["curve"].get<int64_t>()) << 16;
  return 0;
}
double durationOf(const platform::Notification& n) {
  const auto& info = n.userInfo;
  if (info.is_object() && info.contains("duration") && info["duration"].is_number()) return info["duration"].get<double>();
  // Uses 0.25 seconds when the notification carries no numeric duration.
  return 0.25;
}
}  // namespace

void zvPortraitRecordViewController::KeyboardWillShow(const platform::Notification& n) {
  double height = 0;
  // A missing frame or height reads as 0.
  if (n.userInfo.is_object() && n.userInfo.contains("frame")) height = n.userInfo["frame"].value("height", 0.0);
  auto container = bottomBtnContainerView.lock();
  // Example: a 336-point keyboard with the 50-point row gives d = 286, so the controls rise by 286
  // and the row's top constant becomes −336.
  const double d = height - (container ? container->frame().height() : kBottomContainerHeight);
  setKeyboardShift(d, durationOf(n), curveOption(n));
}

void zvPortraitRecordViewController::KeyboardWillHide(const platform::Notification& n) {
  setKeyboardShift(0, durationOf(n), curveOption(n));
}

bool zvPortraitRecordViewController::gestureShouldReceiveTouch(GestureRecognizer&, const Touch& touch) {
  // A negative top constant means setKeyboardShift has lifted the controls for the keyboard; only
  // then does a tap close the bar.
  if (controlViewTopConstraint && controlViewTopConstraint->constant() < 0) {
    // Taps on buttons leave the bar up so that the button still acts.
    if (!dynamic_cast<Button*>(touch.view) && dmInputBar) dmInputBar->dismiss();
  }
  // Never claims a touch, so every tap goes on to its view as though the hook were absent.
  return false;
}

void zvPortraitRecordViewController::showDanmuManageTipView() {
  auto control = controlView.lock();
  // At most one tip at a time, and only once the controls exist.
  if (danmuManageTipView || !control) return;
  // The tip is a full-cover dimmed button, so a tap anywhere on it removes it.
  auto tip = Button::make(control->bounds());
  tip->setIdentifier("danmuManageTipView");
  tip->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  tip->setBackgroundColor(Color::black().withAlpha(0.5));
  auto image = std::make_shared<ImageView>(Rect(0, 0, 224, 128));
  image->setImage(Image::named(kTipImageName));
  if (auto chat = chatView.lock()) {
    const Rect chatFrame = chat->convertRectTo(chat->bounds(), control.get());
    // The image sits at the chat view's left edge with its bottom 10 points below the chat's top:
    // y = chat top + 10 − 128.
    image->setFrame(Rect(chatFrame.x(), chatFrame.y() + 10 - 128, 224, 128));
  }
  tip->addSubview(image);
  tip->addTarget<zvPortraitRecordViewController>(selfAs<zvPortraitRecordViewController>(), TouchUpInside,
                                                 [](zvPortraitRecordViewController& vc, Control&) {
                                                   vc.removeDanmuManageTipView();
                                                 });
  danmuManageTipView = tip;
  control->addSubview(tip);
  // Brought to the front so that it covers everything added before it; views added later go
  // beneath it through addSubViewToControlView.
  control->bringSubviewToFront(tip.get());
}

void zvPortraitRecordViewController::removeDanmuManageTipView() {
  if (danmuManageTipView) danmuManageTipView->removeFromSuperview();
  danmuManageTipView.reset();
  // Stores the flag that p_viewDidLoad checks, so the tip is not shown again.
  ZVPreferences::setBool(true, kTipShownKey);
}

// ---------------------------------------------------------------------------------------------
// Appearance

void zvPortraitRecordViewController::setTextFieldsKeyboardAppearance(bool dark) {
  const auto look = dark ? KeyboardAppearance::Dark : KeyboardAppearance::Default;
  // The screen's tree is walked only when its view is loaded; the input bar is walked separately
  // because it is outside that tree.
  if (isViewLoaded()) forEachTextField(*view(), [look](TextField& f) { f.keyboardAppearance = look; });
  if (dmInputBar) forEachTextField(*dmInputBar, [look](TextField& f) { f.keyboardAppearance = look; });
}

void zvPortraitRecordViewController::viewDidAppear(bool animated) {
  zvRecordViewController::viewDidAppear(animated);
  setTextFieldsKeyboardAppearance(true);
  // The camera base brought the full-screen controls to the front: the button row, which sits
  // beside them, goes over them again so that its buttons take their touches.
  if (auto row = bottomBtnContainerView.lock()) view()->bringSubviewToFront(row.get());
  // The start panel goes over everything, and showLiveSetView then hides the controls and the
  // button row while it is up.
  if (portraitCameraLiveSetView) view()->bringSubviewToFront(portraitCameraLiveSetView.get());
  showLiveSetView(true);
}

void zvPortraitRecordViewController::viewDidDisappear(bool animated) {
  zvRecordViewController::viewDidDisappear(animated);
  setTextFieldsKeyboardAppearance(false);
  // The bar sits on the window, not in the screen's tree (it rides the keyboard): it leaves the
  // window with the screen, and its next showing puts it back.
  if (dmInputBar) {
    dmInputBar->dismiss();
    dmInputBar->removeFromSuperview();
  }
}

void zvPortraitRecordViewController::viewWillDisappear(bool animated) {
  zvRecordViewController::viewWillDisappear(animated);
  // Cancels the reminder's pending adjustment on leaving; streamStateDidChange starts it again on
  // the next connection.
  if (reminder) reminder->cancelDelayAdjust();
}

// ---------------------------------------------------------------------------------------------
// Live behaviour

void zvPortraitRecordViewController::streamStateDidChange(unsigned long state, int32_t info, bool keep,
                                                          const std::optional<std::string>& content) {
  zvRecordViewController::streamStateDidChange(state, info, keep, content);
  // On connection the controls return and the start panel is released for good, so later calls to
  // showLiveSetView and the category save find no panel.
  if (state == KRStreamStateConnected) {
    if (auto control = controlView.lock()) control->setHidden(false);
    if (auto row = bottomBtnContainerView.lock()) row->setHidden(false);
    if (portraitCameraLiveSetView) portraitCameraLiveSetView->removeFromSuperview();
    portraitCameraLiveSetView.reset();
    if (reminder) reminder->startDelayAdjust();
  } else if (state == KRStreamStateDisconnected || state == KRStreamStateError) {
    // A disconnect and an error both withdraw the reminder.
    if (reminder) reminder->withdraw();
  }
}

void zvPortraitRecordViewController::setPersonNum(const std::string& text, int64_t number) {
  zvRecordViewController::setPersonNum(text, number);
  // Also builds the like view if this is its first use.
  viewZan()->setUserCount(static_cast<long>(number));
}

void zvPortraitRecordViewController::connectToServerSuccess() {
  // The request goes out on the calling thread; only the view work moves to the main queue.
  ZVDanmuManager::sharedInstance()->getRankList(2);
  std::weak_ptr<zvPortraitRecordViewController> weak = selfAs<zvPortraitRecordViewController>();
  ZVDispatchQueue::executeOnMainQueue([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->btnContributeList()->setHidden(false);
    self->viewZan()->start();
  });
}

void zvPortraitRecordViewController::connectServerDisconnect() {
  std::weak_ptr<zvPortraitRecordViewController> weak = selfAs<zvPortraitRecordViewController>();
  ZVDispatchQueue::executeOnMainQueue([weak] {
    if (auto self = weak.lock()) self->viewZan()->stop();
  });
}

void zvPortraitRecordViewController::socketRoomWeekRank(const ZVRankList& week, const ZVRankList& total,
                                                         const ZVRankList& day) {
  std::weak_ptr<zvPortraitRecordViewController> weak = selfAs<zvPortraitRecordViewController>();
  // The lists are captured by value, so the main-queue block works on its own copies.
  ZVDispatchQueue::executeOnMainQueue([weak, week, total, day] {
    auto self = weak.lock();
    if (!self) return;
    self->arrayRankWeek = week;
    self->arrayRankTotal = total;
    self->arrayRankDay = day;
    self->hasRankLists = true;
    self->viewRank()->refreshWeekRank(week, total);
    self->viewRankIconList()->refreshViewWithData(day);
  });
}

void zvPortraitRecordViewController::showViewRank() {
  addClickObjectWithPSubStr("contributelist");
  // Refreshes from the cached lists only when both week and total are non-empty; otherwise the
  // list shows what it last held.
  if (!arrayRankWeek.empty() && !arrayRankTotal.empty()) viewRank()->refreshWeekRank(arrayRankWeek, arrayRankTotal);
  viewRank()->showInView(view());
}

void zvPortraitRecordViewController::showAnchorInfoView(Control*) {
  // The card is made once and reused.
  if (!anchorInfoView) anchorInfoView = AnchorInfoView::make();
  if (!anchorInfoView) return;
  // A tap while the card's popup is still up does nothing; only a weak link to the popup is kept,
  // so it goes once dismissed.
  if (auto shown = anchorPopup_.lock(); shown && shown->isShowing()) return;
  Popup::Options options;
  options.maskAlpha = 0;
  options.dismissOnMaskTouch = true;
  auto popup = Popup::wrap(anchorInfoView, options);
  anchorPopup_ = popup;
  // Shown in the window when the view has one, otherwise in the screen's own view.
  popup->show(view()->window() ? static_cast<View*>(view()->window()) : view());
}

void zvPortraitRecordViewController::dmDidSend(const std::string& text, std::function<void(bool)> completion) {
  addClickObjectWithPSubStr("senddanmu");
  // Blank text reports success to the bar and shows a toast, but nothing is sent.
  if (zv::isEmpty(text)) {
    if (completion) completion(true);
    toast(kBlankDanmuText);
    return;
  }
  ZVDanmuManager::sharedInstance()->sendDanmu(text);
  if (completion) completion(true);
}

void zvPortraitRecordViewController::switchCameraClick(Control*) {
  // Without a recorder both the switch and its log entry are skipped.
  if (!zvRecorderManager) return;
  switchCamera();
  // The engine counts this screen's first camera, the front one, as position 0: name the
  // camera actually in use after the switch.
  addClickObjectWithPSubStr(zvRecorderManager->captureDevicePosition() == 0 ? "frontcamera" : "backcamera");
}

void zvPortraitRecordViewController::cameraSwitched() {
  if (!zvRecorderManager) return;
  auto flash = btnFlash.lock();
  // A lit torch is turned off on every switch, and the flash button shows its off image.
  if (zvRecorderManager->isTorchOn()) {
    zvRecorderManager->setTorchOn(false);
    if (flash) flash->setBackgroundImage(tableImage("关闭闪光灯"));
  }
  const bool hide = !zvRecorderManager->isSupportTorchOn();
  // Hidden rather than disabled; the camera base's check at appearance may have disabled it.
  if (flash) {
    flash->setHidden(hide);
    flash->setEnabled(!hide);
  }
  // With the flash hidden the reminder button takes the constant 36 to move into its place;
  // otherwise −18 keeps it beside the flash button.
  if (noticeTrailingConstraint) noticeTrailingConstraint->setConstant(hide ? kNoticeInFlashPlace : kNoticeBesideFlash);
  view()->layoutIfNeeded();
}

void zvPortraitRecordViewController::beautyClick(Control* sender) {
  zvRecordViewController::beautyClick(sender);
  addClickObjectWithPSubStr("beautyface");
}

void zvPortraitRecordViewController::endLiveButtonClicked(Control*) {
  // Before connection there is no stream to stop: the screen is dismissed, through its navigation
  // controller when it has one.
  if (streamState != KRStreamStateConnected) {
    if (auto nav = navigationController()) nav->dismissViewController(true);
    else dismissViewController(true);
    return;
  }
  askToStop();
}

void zvPortraitRecordViewController::startCountRecorderTime() {
  zvRecordViewController::startCountRecorderTime();
  // The count-down stands in for the success toast, which this class overrides to do nothing.
  showCountDownAnimation();
}

void zvPortraitRecordViewController::endCountRecorderTime() {
  zvRecordViewController::endCountRecorderTime();
  // Stopping the recorder timer also cancels the reminder's pending adjustment.
  if (reminder) reminder->cancelDelayAdjust();
}

void zvPortraitRecordViewController::alertViewClickedButton(AlertView&, int index) {
  if (reminder) reminder->alertViewClickedButtonAtIndex(index);
}

void zvPortraitRecordViewController::showCountDownAnimation() {
  auto countDown = std::make_shared<LiveCountDownView>();
  countDown->setFrame(view()->bounds());
  countDown->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  // Not kept by the screen; the view tree holds it while it animates.
  view()->addSubview(countDown);
  countDown->animate();
}

void zvPortraitRecordViewController::addClickObjectWithPSubStr(const std::string& action) {
  // Example: "beautyface" is logged as "p_camera_beautyface" under "ioslive_camera", together with
  // the screen's enterTime.
  ZVClickLog::addClickObject("ioslive_camera", "p_camera_" + action, enterTime);
}
