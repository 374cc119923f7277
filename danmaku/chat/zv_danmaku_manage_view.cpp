/*
 * Shows the popup about one chat row's sender and turns its button taps into delegate calls.
 * Showing the view pulls the row from the delegate and fills in the role, the button titles, the
 * name and a level badge fetched from a remote picture. Each action button first calls the
 * delegate and then closes the popup that holds the view. The portrait subclass replaces the name
 * row with a rich-text user line and an avatar, and draws the administrator button in a colour
 * that follows the sender's role. Pending remote loads are tracked in fields so that a new setup
 * or the destructor can cancel them.
 */
#include "danmaku/chat/zv_danmaku_manage_view.h"


#include "danmaku/core/danmuku_manager_dictionary.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/shell/rank_manager.h"
#include "foundation/shell/user_avatar_manager.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/ui/popup.h"
#include "platform/ui/remote_image_loader.h"

using namespace platform::ui;

namespace {

// An empty sender id becomes no id, matching what the flow passes to the same registry.
zvDanmukuManagerDictionary::Uid senderOf(const ZVDanMuModel& model) {
  if (model.suid.empty()) return std::nullopt;
  return model.suid;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// zvDanmakuManageView

zvDanmakuManageView::~zvDanmakuManageView() {
  // A badge download still in flight is cancelled, so its callback does not run after the view has
  // gone.
  if (badgeLoad_) RemoteImageLoader::shared().cancel(badgeLoad_);
}

// Order matters: the base setup runs first, then the constraints, then the targets; wiring calls
// shared_from_this, so the view must already be held by a shared pointer at this point.
void zvDanmakuManageView::awakeFromNib() {
  View::awakeFromNib();
  addLayoutConstraints();
  wireButtons();
}

void zvDanmakuManageView::wireButtons() {
  using Handler = void (zvDanmakuManageView::*)(Control*);
  // Each button is paired with its handler; a layout that lacks a button leaves a null entry,
  // which the loop below skips.
  const std::pair<Button*, Handler> wiring[] = {
      {setAdministratorButton.get(), &zvDanmakuManageView::setAdministratorButtonClicked},
      {hideUserButton.get(), &zvDanmakuManageView::hideUserButtonClicked},
      {reportDanmakuButton.get(), &zvDanmakuManageView::reportDanmakuButtonClicked},
      {closeButton.get(), &zvDanmakuManageView::closeButtonClicked}};
  auto self = std::static_pointer_cast<zvDanmakuManageView>(shared_from_this());
  for (const auto& [button, handler] : wiring) {
    if (!button) continue;
    // The target's lambda calls the stored member pointer, so each button reaches its own handler
    // with the tapped control.
    button->addTarget<zvDanmakuManageView>(self, TouchUpInside,
                                           [handler](zvDanmakuManageView& v, Control& c) { (v.*handler)(&c); });
  }
}

void zvDanmakuManageView::setHidden(bool hidden) {
  // The content is set up before the view becomes visible. Hiding refreshes nothing, and with no
  // delegate the view shows whatever it held before.
  if (!hidden)
    if (auto d = delegate.lock()) setupViewWithDanmuModel(d->danmuModelForSetupDanmakuManageView());
  View::setHidden(hidden);
}

bool zvDanmakuManageView::setupRoleAndButtons(ZVDanMuModel& model) {
  auto& registry = zvDanmukuManagerDictionary::sharedInstance();
  // The role is read from the registry at each setup, not from the row, so it reflects
  // appointments made since the line arrived.
  bool isManager = registry.isManagerForRecordWithSuid(senderOf(model));
  // The row's badge follows the sender's current role.
  model.identity = isManager ? 1 : 0;
  // Gift and user-enter rows get no report button; every other row type keeps it.
  reportDanmakuButton->setHidden(model.type == kZVDanMuGift || model.type == kZVDanMuUserEnter);
  setAdministratorButton->setTitle(std::string(isManager ? "取消房管" : "任命房管"));
  hideUserButton->setTitle(std::string(registry.isHiddenForRecordWithSuid(senderOf(model)) ? "取消屏蔽" : "屏蔽用户"));
  // Returned so the portrait subclass can colour its administrator button without asking the
  // registry again.
  return isManager;
}

void zvDanmakuManageView::setupViewWithDanmuModel(const ZVDanMuModelPtr& model) {
  // A null row leaves the view exactly as it was.
  if (!model) return;
  setupRoleAndButtons(*model);
  if (userNameLabel) {
    userNameLabel->setText(model->userName);
    fitUserNameLabel();
  }
  loadLevelBadge(model->userLevel);
  setNeedsLayout();
}

void zvDanmakuManageView::loadLevelBadge(int64_t level) {
  if (!userLevelImageView) return;
  auto& loader = RemoteImageLoader::shared();
  // Cancelling the earlier load stops a late answer for a previous sender from replacing this
  // sender's badge.
  if (badgeLoad_) loader.cancel(badgeLoad_);
  badgeLoad_ = 0;
  auto url = ZVRankManager::sharedManager()->getPicWithLevel(std::to_string(level));
  // With no picture for the level nothing loads, and the image view and its size stay as they
  // were.
  if (!url) return;
  std::weak_ptr<View> weak = weak_from_this();
  RemoteImageOptions options;
  options.retryFailed = true;
  // The callback holds only a weak pointer, so a pending download does not keep a closed popup
  // alive.
  badgeLoad_ = loader.load(*url, options, [weak](ImagePtr image, RemoteImageSource, const std::string&) {
    auto self = std::static_pointer_cast<zvDanmakuManageView>(weak.lock());
    if (!self || !self->userLevelImageView) return;
    // The finished load's id is cleared so the destructor does not cancel it again.
    self->badgeLoad_ = 0;
    self->userLevelImageView->setImage(image);
    // The badge takes its 40 by 12 size only once a picture has arrived.
    self->userLevelImageViewWidthConstraint->setConstant(40);
    self->userLevelImageViewHeightConstraint->setConstant(12);
    self->setNeedsLayout();
  });
}

// Called on every layout pass, so all of this is applied again each time.
void zvDanmakuManageView::setStyleForButton(Button& button) {
  button.setCornerRadius(4);
  button.setClipsToBounds(true);
  button.setTitleFont(Font::system(12));
  // The administrator button is told apart by identity; any other button gets the bordered style.
  if (&button == setAdministratorButton.get()) {
    button.setTitleColor(Color::white());
    zv::setBackgroundColor(button, zv::colorWithHexString("#4BADEE"), control_state::Normal);
    zv::setBackgroundColor(button, zv::colorWithHexString("#00AAEE"), control_state::Highlighted);
  } else {
    button.setBorderWidth(1);
    button.setBorderColor(zv::colorWithHexString("#DDDDDD"));
    button.setTitleColor(zv::colorWithHexString("#333333"));
    button.setTitleColor(zv::colorWithHexString("#999999"), control_state::Highlighted);
  }
}

void zvDanmakuManageView::setAdministratorButtonClicked(Control*) {
  if (auto d = delegate.lock()) d->setAdministrator();
  dismiss();
}

void zvDanmakuManageView::hideUserButtonClicked(Control*) {
  if (auto d = delegate.lock()) d->hideUser();
  dismiss();
}

void zvDanmakuManageView::reportDanmakuButtonClicked(Control*) {
  if (auto d = delegate.lock()) d->reportIllegalDanmu();
  dismiss();
}

void zvDanmakuManageView::closeButtonClicked(Control*) { dismiss(); }

// When the view is not the content of a popup, nothing happens.
void zvDanmakuManageView::dismiss() {
  if (Popup* popup = Popup::containing(this)) popup->dismiss();
}

void zvDanmakuManageView::layoutSubviews() {
  View::layoutSubviews();
  setCornerRadius(4);
  setClipsToBounds(true);
  // Only the three action buttons are restyled here; the close button keeps its layout style.
  for (auto* button : {setAdministratorButton.get(), hideUserButton.get(), reportDanmakuButton.get()})
    if (button) setStyleForButton(*button);
}

// ---------------------------------------------------------------------------------------------
// ZVPortraitLiveDanmakuManageView

ZVPortraitLiveDanmakuManageView::~ZVPortraitLiveDanmakuManageView() {
  // Only an avatar load that was actually started is cancelled.
  if (avatarLoading_ && avatarImageView) RemoteImageLoader::shared().cancelLoad(*avatarImageView);
}

void ZVPortraitLiveDanmakuManageView::awakeFromNib() {
  zvDanmakuManageView::awakeFromNib();
  // The avatar is made round from its width at load time; the radius is not set again later.
  avatarImageView->setCornerRadius(avatarImageView->bounds().width() / 2);
  avatarImageView->setClipsToBounds(true);
  auto self = std::static_pointer_cast<ZVPortraitLiveDanmakuManageView>(shared_from_this());
  // The hide and report buttons switch their border on touch down and back on release inside or on
  // dragging outside. The portrait layout must provide these buttons and the avatar view, since
  // they are used here without null checks.
  for (auto* button : {hideUserButton.get(), reportDanmakuButton.get()}) {
    button->addTarget<ZVPortraitLiveDanmakuManageView>(
        self, TouchDown, [](ZVPortraitLiveDanmakuManageView& v, Control& c) { v.buttonBorderHighlighted(&c); });
    button->addTarget<ZVPortraitLiveDanmakuManageView>(
        self, TouchUpInside | TouchDragOutside,
        [](ZVPortraitLiveDanmakuManageView& v, Control& c) { v.buttonBorderDisableHighlighted(&c); });
  }
  for (auto* button : {setAdministratorButton.get(), hideUserButton.get(), reportDanmakuButton.get()})
    setStyleForButton(*button);
}

ZVFrameParserConfig& ZVPortraitLiveDanmakuManageView::frameParserConfig() {
  // Built once, and the width comes from the bounds at that moment; later size changes do not
  // reach the cached config.
  if (!frameParserConfig_) {
    frameParserConfig_ = std::make_shared<ZVFrameParserConfig>();
    frameParserConfig_->fontSize = 12;
    frameParserConfig_->textColor = Color::black();
    frameParserConfig_->width = bounds().width() - 10;
  }
  return *frameParserConfig_;
}

void ZVPortraitLiveDanmakuManageView::setupViewWithDanmuModel(const ZVDanMuModelPtr& model) {
  if (!model) return;
  bool isManager = setupRoleAndButtons(*model);
  setOtherStyleForSetAdministratorButton(isManager);

  // The subview list is copied first, because removing views changes the list being walked.
  for (auto& old : std::vector<ViewPtr>(userInfoView->subviews())) old->removeFromSuperview();
  // When parsing yields nothing, userInfoView stays empty and layoutSubviews places nothing.
  if (auto data = ZVFrameParser::parseUserInfo(*model, frameParserConfig(), "#000000")) {
    auto line = std::make_shared<ZVRichTextView>(Rect(0, 0, data->width, data->height));
    line->setBackgroundColor(Color::clear());
    line->setData(data);
    userInfoView->addSubview(line);
    // Placed at once and again on each layout pass, since userInfoView may not yet have its final
    // size.
    placeUserLine(*line);
  }

  auto& loader = RemoteImageLoader::shared();
  // Stops an earlier sender's avatar from landing after this setup.
  loader.cancelLoad(*avatarImageView);
  auto placeholder = Image::named("avatar_placeholder");
  auto url = ZVUserAvatarManager::userAvatarUrlForSenderIcon(model->ic, model->suid, false);
  // A sender with no avatar URL shows the placeholder at once and starts no load.
  if (url) {
    avatarLoading_ = true;
    loader.loadInto(avatarImageView, *url, placeholder);
  } else {
    avatarImageView->setImage(placeholder);
  }
}

void ZVPortraitLiveDanmakuManageView::layoutSubviews() {
  zvDanmakuManageView::layoutSubviews();
  // Only the first subview is treated as the user line, which is the single view that setup adds.
  if (!userInfoView->subviews().empty()) placeUserLine(*userInfoView->subviews().front());
}

void ZVPortraitLiveDanmakuManageView::placeUserLine(View& line) {
  Size box = userInfoView->bounds().size;
  Size size = line.bounds().size;
  double y = size.height <= box.height ? (box.height - size.height) / 2 : 0;
  line.setFrame(Rect((box.width - size.width) / 2, y, size.width, size.height));
}

void ZVPortraitLiveDanmakuManageView::setOtherStyleForSetAdministratorButton(bool isManager) {
  // Kept so setStyleForButton can redraw the same colour on every layout pass.
  administratorNormalColor_ = zv::colorWithHexString(isManager ? "#F05118" : "#208CF1");
  zv::setBackgroundColor(*setAdministratorButton, *administratorNormalColor_, control_state::Normal);
}

void ZVPortraitLiveDanmakuManageView::setStyleForButton(Button& button) {
  button.setCornerRadius(6);
  button.setClipsToBounds(true);
  button.setTitleFont(Font::system(12));
  if (&button == setAdministratorButton.get()) {
    button.setTitleColor(Color::white());
    // Drawn again at the button's current size.
    if (administratorNormalColor_) zv::setBackgroundColor(button, *administratorNormalColor_, control_state::Normal);
    zv::setBackgroundColor(button, zv::colorWithHexString("#1A70CE"), control_state::Highlighted);
  } else {
    button.setBorderWidth(1);
    // The border follows the button's current highlight, so a layout pass during a press keeps the
    // pressed border.
    button.setBorderColor(zv::colorWithHexString(button.isHighlighted() ? "#FF5500" : "#999999"));
    button.setTitleColor(zv::colorWithHexString("#333333"));
    button.setTitleColor(zv::colorWithHexString("#FF5500"), control_state::Highlighted);
  }
}

void ZVPortraitLiveDanmakuManageView::buttonBorderHighlighted(bool highlighted, Button& button) {
  button.setBorderColor(zv::colorWithHexString(highlighted ? "#FF5500" : "#999999"));
}

void ZVPortraitLiveDanmakuManageView::buttonBorderHighlighted(Control* sender) {
  // A sender that is not a button is ignored.
  if (auto* button = viewAs<Button>(sender)) buttonBorderHighlighted(true, *button);
}

void ZVPortraitLiveDanmakuManageView::buttonBorderDisableHighlighted(Control* sender) {
  if (auto* button = viewAs<Button>(sender)) buttonBorderHighlighted(false, *button);
}
