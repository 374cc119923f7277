// The layout resource of the screen-broadcast screen: the wallpaper under a layer with the
// session's controls and the wallpaper menu (its button, and the camera, album and close
// buttons that drop out below it).

#include "live/live_layout.h"
#include "live/live_session_layout.h"
#include "live/zv_screen_view_controller.h"

namespace ui = platform::ui;
using ui::LayoutAttribute;
using ui::LayoutConstraint;

namespace {

std::shared_ptr<ui::Button> menuButton(const std::string& id, const std::string& title) {
  auto b = std::make_shared<ui::Button>();
  b->setIdentifier(id);
  b->setTitle(title);
  b->setTitleFont(ui::Font::system(13));
  b->setTitleColor(ui::Color::white());
  b->setBackgroundColor(ui::Color(0, 0, 0, 0.45));
  b->setCornerRadius(4);
  b->setClipsToBounds(true);
  return b;
}

}  // namespace

void loadScreenBroadcastLayout(zvScreenViewController& s) {
  s.ViewController::loadView();
  auto root = s.viewPtr();
  root->setBackgroundColor(ui::Color::black());

  // The wallpaper sizes itself to a picked picture, so it is placed by its frame.
  auto wallpaper = std::make_shared<ui::ImageView>(root->bounds());
  wallpaper->setIdentifier("bgv");
  wallpaper->setAutoresizingMask(ui::autoresizing::FlexibleWidth | ui::autoresizing::FlexibleHeight);
  wallpaper->setContentMode(ui::ContentMode::ScaleAspectFill);
  wallpaper->setClipsToBounds(true);
  root->addSubview(wallpaper);
  s.bgv = wallpaper;

  auto controls = addControlLayer(s);

  const SessionControls session = buildSessionControls(s, controls);
  s.tongbuLabel = session.tongbu;

  auto menu = menuButton("cameraPhotoBtn", "换壁纸");
  controls->addSubview(menu);
  fixSize(*controls, menu, 60, 36);
  controls->addConstraint(LayoutConstraint::make(menu, LayoutAttribute::Left, ui::LayoutRelation::Equal, session.back,
                                                 LayoutAttribute::Right, 1, 12));
  controls->addConstraint(LayoutConstraint::equal(menu, LayoutAttribute::Top, session.back));
  s.cameraPhotoBtn = menu;

  // Each menu button hangs below the previous one; at -36 it hides behind it.
  std::shared_ptr<ui::View> above = menu;
  ui::LayoutConstraintPtr* ys[3] = {&s.cameraBtnY, &s.photoBtnY, &s.cameraPhotoUpBtnY};
  std::weak_ptr<ui::Button>* outlets[3] = {&s.cameraBtn, &s.photoBtn, &s.cameraPhotoUpBtn};
  const char* ids[3] = {"cameraBtn", "photoBtn", "cameraPhotoUpBtn"};
  const char* titles[3] = {"拍照", "相册", "收起"};
  for (int i = 0; i < 3; ++i) {
    auto b = menuButton(ids[i], titles[i]);
    b->setHidden(true);
    controls->insertSubviewBelow(b, above.get());
    fixSize(*controls, b, 60, 36);
    controls->addConstraint(LayoutConstraint::equal(b, LayoutAttribute::Left, menu));
    auto y = LayoutConstraint::make(b, LayoutAttribute::Top, ui::LayoutRelation::Equal, above, LayoutAttribute::Bottom, 1,
                                    zvScreenViewController::kMenuHidden);
    controls->addConstraint(y);
    *ys[i] = y;
    *outlets[i] = b;
    above = b;
  }

  auto self = std::static_pointer_cast<zvScreenViewController>(s.shared_from_this());
  using Screen = zvScreenViewController;
  menu->addTarget<Screen>(self, ui::TouchUpInside, [](Screen& x, ui::Control& b) { x.cameraPhotoBtnClick(&b); });
  s.cameraBtn.lock()->addTarget<Screen>(self, ui::TouchUpInside, [](Screen& x, ui::Control& b) { x.cameraBtnClick(&b); });
  s.photoBtn.lock()->addTarget<Screen>(self, ui::TouchUpInside, [](Screen& x, ui::Control& b) { x.photoBtnClick(&b); });
  s.cameraPhotoUpBtn.lock()->addTarget<Screen>(self, ui::TouchUpInside,
                                               [](Screen& x, ui::Control& b) { x.cameraPhotoUpBtnClick(&b); });
}
