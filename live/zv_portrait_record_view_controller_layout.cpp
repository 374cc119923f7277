// The portrait camera screen's layout: the preview under everything, the control view over it
// (anchor strip with avatar, nickname and audience, the end button, the chat area) and the
// bottom button row (message, reminder, flash, camera and beauty buttons). The control view and
// the row move with the keyboard through their four edge constraints.

#include "live/zv_portrait_record_view_controller.h"

#include "danmaku/chat/zv_chat_view.h"
#include "platform/ui/image.h"

using namespace platform::ui;
using LA = LayoutAttribute;
using platform::ui::LayoutConstraint;

namespace {
// kSide is the inset from the left and right edges, and kTop is the offset from the top shared by
// the anchor strip and the end button. kButton is the side of every square button, and kButtonGap
// is the space between neighbouring buttons in the row.
constexpr double kSide = 10, kTop = 30, kStripWidth = 140, kStripHeight = 36, kButton = 36, kButtonGap = 18;
// kChatWidthShare is the chat area's fraction of the control view's width. For example, a 375-wide
// screen gives an initial frame 270 wide, and the width constraint keeps that ratio as the view
// resizes.
constexpr double kChatHeight = 220, kChatWidthShare = 0.72;

// The flash picture is the button's background, as the camera base swaps it; the beauty one is
// its image, with a pressed variant.
std::shared_ptr<Button> cameraButton(View& row, const char* identifier, const char* image, bool background = true) {
  // The frame only gives the starting size; the caller's constraints set the final size and
  // position. When background is false, the normal image and a highlighted image named with a
  // "_pressed" suffix are set, so "btn_beauty" also loads "btn_beauty_pressed".
  auto button = Button::make(Rect(0, 0, kButton, kButton));
  button->setIdentifier(identifier);
  if (background) {
    button->setBackgroundImage(Image::named(image));
  } else {
    button->setImage(Image::named(image));
    button->setImage(Image::named(std::string(image) + "_pressed"), control_state::Highlighted);
  }
  // The button joins the row here so the caller can constrain it against the row and its siblings.
  row.addSubview(button);
  return button;
}
}  // namespace

// Builds the whole view tree and stores each outlet on screen. Subview order sets stacking: the
// preview is added first (bottom), then the control view, then the button row (top). The outlets
// must be assigned before wireCameraButtons runs, because it reads them.
void loadPortraitRecordLayout(zvPortraitRecordViewController& screen) {
  View* root = screen.view();
  // A shared handle to the root, because the constraint factories take shared pointers.
  auto rootPtr = root->shared_from_this();
  root->setBackgroundColor(Color::black());
  const Rect bounds = root->bounds();

  // Being added first puts the preview under every later sibling. Its autoresizing mask, not
  // constraints, keeps it filling the root.
  auto preview = std::make_shared<View>(bounds);
  preview->setIdentifier("previewView");
  preview->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  root->addSubview(preview);
  screen.previewView = preview;

  auto control = std::make_shared<View>(bounds);
  control->setIdentifier("controlView");
  root->addSubview(control);
  screen.controlView = control;
  // The same constraint objects are both stored on screen and installed just below, so later
  // changes to their constants move the installed constraints.
  screen.controlViewTopConstraint = LayoutConstraint::equal(control, LA::Top, rootPtr);
  screen.controlViewBottomConstraint = LayoutConstraint::equal(control, LA::Bottom, rootPtr);
  root->addConstraints({LayoutConstraint::equal(control, LA::Left, rootPtr), LayoutConstraint::equal(control, LA::Right, rootPtr),
                        screen.controlViewTopConstraint, screen.controlViewBottomConstraint});

  // Anchor strip: avatar, nickname and audience count.
  auto strip = Button::make(Rect(kSide, kTop, kStripWidth, kStripHeight));
  // The whole strip is one button. Its avatar and labels turn off user interaction so touches on
  // them reach the strip.
  strip->setIdentifier("anchorView");
  strip->setBackgroundColor(Color::black().withAlpha(0.4));
  control->addSubview(strip);
  // A 32x32 avatar inset by 2 inside the 36-high strip.
  auto avatar = std::make_shared<ImageView>(Rect(2, 2, 32, 32));
  avatar->setContentMode(ContentMode::ScaleAspectFill);
  avatar->setBackgroundColor(Color(0.5, 0.5, 0.5, 1));
  avatar->setUserInteractionEnabled(false);
  strip->addSubview(avatar);
  // Both labels start at x 40, past the avatar's 2 + 32 plus a 6 gap. They are kStripWidth - 48 =
  // 92 wide, which leaves 8 at the strip's right. The name spans y 2 to 20 and the audience count
  // y 19 to 33.
  auto name = std::make_shared<Label>(Rect(40, 2, kStripWidth - 48, 18));
  name->setFont(Font::system(13));
  name->setTextColor(Color::white());
  name->setUserInteractionEnabled(false);
  strip->addSubview(name);
  auto audience = std::make_shared<Label>(Rect(40, 19, kStripWidth - 48, 14));
  audience->setFont(Font::system(10));
  audience->setTextColor(Color::white());
  audience->setUserInteractionEnabled(false);
  strip->addSubview(audience);
  screen.anchorView = strip;
  screen.anchorHeaderImageView = avatar;
  screen.anchorNameLabel = name;
  screen.personNumLab = audience;

  // Placed as x = width - 10 - 36, so a 375-wide root gives x 329. FlexibleLeftMargin keeps the
  // button against the right edge when the width changes.
  auto end = Button::make(Rect(bounds.width() - kSide - kButton, kTop, kButton, kButton));
  end->setIdentifier("endLiveButton");
  end->setImage(Image::named("btn_close_white"));
  end->setImage(Image::named("btn_close_white_pressed"), control_state::Highlighted);
  end->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
  // The lambda captures nothing. It receives the screen as target and forwards the sender to
  // endLiveButtonClicked.
  end->addTarget<zvPortraitRecordViewController>(screen.selfAs<zvPortraitRecordViewController>(), TouchUpInside,
                                                 [](zvPortraitRecordViewController& vc, Control& c) {
                                                   vc.endLiveButtonClicked(&c);
                                                 });
  control->addSubview(end);
  screen.endLiveButton = end;

  // Chat area at the bottom left, above the button row.
  auto chat = std::make_shared<ZVChatView>(Rect(kSide, 0, bounds.width() * kChatWidthShare, kChatHeight));
  // The frame's y of 0 is replaced by the constraints. They put the chat's bottom
  // kBottomContainerHeight + 12 above the control view's bottom, 12 clear of the row while both
  // sit at the screen's bottom.
  chat->setIdentifier("chatView");
  control->addSubview(chat);
  control->addConstraints({LayoutConstraint::equal(chat, LA::Left, control, kSide),
                           LayoutConstraint::make(chat, LA::Width, LayoutRelation::Equal, control, LA::Width, kChatWidthShare, 0),
                           LayoutConstraint::fixed(chat, LA::Height, kChatHeight),
                           LayoutConstraint::equal(chat, LA::Bottom, control,
                                                   -(zvPortraitRecordViewController::kBottomContainerHeight + 12))});
  // The same view is stored as both chatView and danmuView, so code using either outlet reaches
  // it.
  screen.chatView = chat;
  screen.danmuView = chat;

  // Bottom button row.
  auto row = std::make_shared<View>(Rect(0, bounds.height() - zvPortraitRecordViewController::kBottomContainerHeight,
                                         bounds.width(), zvPortraitRecordViewController::kBottomContainerHeight));
  row->setIdentifier("bottomBtnContainerView");
  root->addSubview(row);
  screen.bottomBtnContainerView = row;
  // The row's top and bottom run from the screen's bottom edge; the row rides up with the keyboard.
  screen.bottomContainerTopConstraint =
      LayoutConstraint::make(row, LA::Top, LayoutRelation::Equal, rootPtr, LA::Bottom, 1,
                             -zvPortraitRecordViewController::kBottomContainerHeight);
  // Top at root bottom minus kBottomContainerHeight, and bottom at root bottom, together fix the
  // row's height. Moving the row therefore needs both constants changed by the same amount, or the
  // height changes.
  screen.bottomContainerBottomConstraint = LayoutConstraint::equal(row, LA::Bottom, rootPtr);
  root->addConstraints({LayoutConstraint::equal(row, LA::Left, rootPtr), LayoutConstraint::equal(row, LA::Right, rootPtr),
                        screen.bottomContainerTopConstraint, screen.bottomContainerBottomConstraint});

  // The message button has no constraints; it stays at its frame origin inside the row.
  auto message = Button::make(Rect(kSide, 7, kButton, kButton));
  message->setIdentifier("messageButton");
  message->setBackgroundImage(Image::named("btn_message"));
  row->addSubview(message);
  screen.messageButton = message;

  // From right to left the order is beauty (12 in from the row's right edge), camera, flash, and
  // then the reminder button. Each is separated by kButtonGap through the chain of Right-to-Left
  // constraints below.
  auto beauty = cameraButton(*row, "btnBeauty", "btn_beauty", false);
  auto camera = cameraButton(*row, "btnSwitchCamera", "btn_switch_camera");
  auto flash = cameraButton(*row, "btnFlash", "btn_flash_close");
  auto notice = cameraButton(*row, "btnNotice", "btn_notice");
  std::vector<LayoutConstraintPtr> rowConstraints;
  // Every button in the chain is 36x36 and centred vertically on the row.
  for (const auto& b : {beauty, camera, flash, notice}) {
    rowConstraints.push_back(LayoutConstraint::fixed(b, LA::Width, kButton));
    rowConstraints.push_back(LayoutConstraint::fixed(b, LA::Height, kButton));
    rowConstraints.push_back(LayoutConstraint::equal(b, LA::CenterY, row));
  }
  rowConstraints.push_back(LayoutConstraint::equal(beauty, LA::Right, row, -12));
  rowConstraints.push_back(LayoutConstraint::make(camera, LA::Right, LayoutRelation::Equal, beauty, LA::Left, 1, -kButtonGap));
  rowConstraints.push_back(LayoutConstraint::make(flash, LA::Right, LayoutRelation::Equal, camera, LA::Left, 1, -kButtonGap));
  // The flash button starts hidden (the front camera has no torch): the reminder takes its place.
  screen.noticeTrailingConstraint = LayoutConstraint::make(notice, LA::Trailing, LayoutRelation::Equal, flash, LA::Leading,
                                                           1, zvPortraitRecordViewController::kNoticeInFlashPlace);
  // Kept on screen so its constant can be changed after layout. It is installed with the rest of
  // the row's constraints.
  rowConstraints.push_back(screen.noticeTrailingConstraint);
  row->addConstraints(rowConstraints);
  screen.btnBeauty = beauty;
  screen.btnSwitchCamera = camera;
  screen.btnFlash = flash;
  screen.btnNotice = notice;
  // Must follow the outlet assignments above. Called before them, the weak outlets would be empty
  // and nothing would be wired.
  screen.wireCameraButtons();
  notice->addTarget<zvPortraitRecordViewController>(screen.selfAs<zvPortraitRecordViewController>(), TouchUpInside,
                                                    [](zvPortraitRecordViewController& vc, Control& c) {
                                                      // The reminder is looked up at tap time; with no
                                                      // reminder set, the tap does nothing.
                                                      if (vc.reminder) vc.reminder->onNoticeBtnClick(&c);
                                                    });
  // Resolves all constraints now so frames are final before the screen shows.
  root->layoutIfNeeded();
}
