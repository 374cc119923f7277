// The layout resource of the landscape camera screen: the preview under a layer of controls.
// Top bar: the session's controls (back button, audience, speed, live button, chat area) and,
// after the back button, the flash, camera switch, beauty and reminder buttons.

#include "live/live_layout.h"
#include "live/live_session_layout.h"
#include "live/zv_landscape_record_view_controller.h"
#include "platform/ui/image.h"

namespace ui = platform::ui;
using ui::LayoutAttribute;
using ui::LayoutConstraint;
using ui::LayoutConstraintPtr;

namespace {

constexpr double kTop = 8, kButton = 32, kButtonMargin = 15;

LayoutConstraintPtr follow(ui::View& owner, const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& after,
                           double gap) {
  auto c = LayoutConstraint::make(view, LayoutAttribute::Left, ui::LayoutRelation::Equal, after, LayoutAttribute::Right, 1,
                                  gap);
  owner.addConstraint(c);
  return c;
}

}  // namespace

void loadLandscapeRecordLayout(zvLandscapeRecordViewController& s) {
  s.ViewController::loadView();
  auto root = s.viewPtr();
  root->setBackgroundColor(ui::Color::black());

  auto preview = std::make_shared<ui::View>(root->bounds());
  preview->setIdentifier("previewView");
  root->addSubview(preview);
  pinAllEdges(*root, preview, root);
  s.previewView = preview;

  auto controls = addControlLayer(s);
  ui::View& c = *controls;

  // The session's controls; top left after the back button: the camera buttons, spaced by the
  // margin constraints.
  const SessionControls session = buildSessionControls(s, controls);
  s.tongbuLabel = session.tongbu;
  auto back = session.back;

  auto flash = liveImageButton("btnFlash", "关闭闪光灯");
  auto switchCamera = liveImageButton("btnSwitchCamera", "切换摄像头");
  auto beauty = std::make_shared<ui::Button>();
  beauty->setIdentifier("btnBeauty");
  beauty->setImage(ui::Image::named("美颜"));
  beauty->setImage(ui::Image::named("美颜pressed"), ui::control_state::Highlighted);
  auto notice = liveImageButton("btnNotice", "开播提醒");
  notice->setHidden(true);  // shown once the streamer chose to send the reminder later
  std::shared_ptr<ui::View> previous = back;
  for (const auto& b : {flash, switchCamera, beauty, notice}) {
    controls->addSubview(b);
    fixSize(c, b, kButton, kButton);
    c.addConstraint(LayoutConstraint::equal(b, LayoutAttribute::Top, controls, kTop));
    auto margin = follow(c, b, previous, kButtonMargin);
    if (previous != back) s.btnMarginLayoutConstraintCollection.push_back(margin);
    previous = b;
  }
  s.btnFlash = flash;
  s.btnSwitchCamera = switchCamera;
  s.btnBeauty = beauty;
  s.btnNotice = notice;

  // Actions of the layout.
  auto self = std::static_pointer_cast<zvLandscapeRecordViewController>(s.shared_from_this());
  using Screen = zvLandscapeRecordViewController;
  notice->addTarget<Screen>(self, ui::TouchUpInside, [](Screen& x, ui::Control& b) { x.reminder->onNoticeBtnClick(&b); });
  s.wireCameraButtons();
}
