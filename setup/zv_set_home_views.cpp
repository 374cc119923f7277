/*
 * Builds, styles and lays out the set-up screen's camera panel, screen-broadcast panel and
 * first-use guide. Each panel constructor calls build to create the subviews. customInit styles
 * them: the frame constructor runs it at once, while a nib-made panel runs it in awakeFromNib.
 * Only layoutSubviews sets frames, and both panels share placeOrientation for that. The guide
 * keeps all three step pictures and shows one at a time; each tap on its full-size button advances
 * one step, and the tap after the last hides the guide.
 */
#include "setup/zv_set_home_views.h"

#include "foundation/ui/zv_color.h"
#include "platform/ui/finders.h"
#include "platform/ui/image.h"

#include <algorithm>
#include <tuple>

using namespace platform::ui;

namespace {

std::shared_ptr<Label> makeLabel(View& parent, const std::string& text, double size, Color colour) {
  auto label = std::make_shared<Label>();
  label->setText(text);
  label->setFont(Font::system(size));
  label->setTextColor(colour);
  parent.addSubview(label);
  return label;
}

// A null image leaves the button imageless. The identifier lets other views find the button by
// name, as the guide finds "portraitBtn".
std::shared_ptr<Button> makeButton(View& parent, const char* image, const char* identifier) {
  auto button = Button::make();
  button->setIdentifier(identifier);
  if (image) button->setImage(Image::named(image));
  parent.addSubview(button);
  return button;
}

// A section tag: small centred white text on the red pill.
void styleTag(Label& label) {
  label.setCornerRadius(4);
  label.setClipsToBounds(true);
  label.setTextAlignment(TextAlignment::Center);
  label.setBackgroundColor(zv::colorWithHexString("#da5851"));
}

// An orientation choice: the picture above, its caption in the 20 points left free below.
void styleOrientation(Button& button, Label& caption) {
  // The 20-point bottom strip holds the caption, which placeOrientation sets at top+58 to top+76
  // in the 80-point button.
  button.setImageEdgeInsets(Insets{0, 0, 20, 0});
  button.setCornerRadius(6);
  button.setClipsToBounds(true);
  caption.setTextAlignment(TextAlignment::Center);
  // The caption lies over its button; disabling interaction lets taps through to the button.
  caption.setUserInteractionEnabled(false);
}

constexpr double kChoiceWidth = 96, kChoiceHeight = 80;

// The guide pictures' size in points, and where the portrait step's arrow ends in its picture
// (as the set-up picture tool draws it).
constexpr Size kGuideSize{335, 150};
constexpr double kPortraitArrowX = 110, kPortraitArrowTipY = 144;

// Lays out the two orientation buttons side by side, captions inside their bottom strip.
void placeOrientation(double width, double top, Button& portrait, Label& portraitCaption, Button& landscape,
                      Label& landscapeCaption) {
  // Equal space left of, between and right of the two 96-point buttons, never under 12. At width
  // 375 that is (375-192)/3 = 61, so the buttons sit at x 61 and 218.
  const double gap = std::max(12.0, (width - 2 * kChoiceWidth) / 3);
  portrait.setFrame(Rect(gap, top, kChoiceWidth, kChoiceHeight));
  landscape.setFrame(Rect(2 * gap + kChoiceWidth, top, kChoiceWidth, kChoiceHeight));
  portraitCaption.setFrame(Rect(gap, top + kChoiceHeight - 22, kChoiceWidth, 18));
  landscapeCaption.setFrame(Rect(2 * gap + kChoiceWidth, top + kChoiceHeight - 22, kChoiceWidth, 18));
}

}  // namespace

// ---- camera panel ----

cameraSelectView::cameraSelectView(Rect frame) : View(frame) {
  build();
  customInit();
}

// Nib path: only build here; customInit waits for awakeFromNib.
cameraSelectView::cameraSelectView(FromNib, Rect frame) : View(frame) { build(); }

void cameraSelectView::awakeFromNib() {
  View::awakeFromNib();
  customInit();
}

void cameraSelectView::build() {
  lab = makeLabel(*this, "直播方向", 12, Color::white());
  portraitBtn = makeButton(*this, "竖屏直播", "portraitBtn");
  landscapeBtn = makeButton(*this, "横屏直播", "landscapeBtn");
  portraitTitleLab = makeLabel(*this, "竖屏直播", 13, Color::white());
  landscapeTitleLab = makeLabel(*this, "横屏直播", 13, Color::white());
  recordBtn = makeButton(*this, "未勾选", "recordBtn");
  lab1 = makeLabel(*this, "", 12, Color::white());
  lab1->setNumberOfLines(0);
  lab2 = makeLabel(*this, "录像在直播结束后存入相册", 11, Color::white());
}

void cameraSelectView::customInit() {
  styleTag(*lab);
  lab2->setTextColor(zv::colorWithHexString("#999999"));
  styleOrientation(*portraitBtn, *portraitTitleLab);
  styleOrientation(*landscapeBtn, *landscapeTitleLab);
  // Initial captions: landscape in the tags' colour, portrait in the same colour as lab2.
  landscapeTitleLab->setTextColor(zv::colorWithHexString("#da5851"));
  portraitTitleLab->setTextColor(zv::colorWithHexString("#999999"));
}

void cameraSelectView::layoutSubviews() {
  View::layoutSubviews();
  const double w = bounds().width();
  lab->setFrame(Rect(12, 8, 64, 18));
  placeOrientation(w, 30, *portraitBtn, *portraitTitleLab, *landscapeBtn, *landscapeTitleLab);
  recordBtn->setFrame(Rect(12, 116, 24, 24));
  lab1->setFrame(Rect(40, 114, w - 52, 28));
  lab2->setFrame(Rect(40, 138, w - 52, 16));
}

// ---- screen-broadcast panel ----

ScreenShotSelectView::ScreenShotSelectView(Rect frame) : View(frame) {
  build();
  customInit();
}

ScreenShotSelectView::ScreenShotSelectView(FromNib, Rect frame) : View(frame) { build(); }

void ScreenShotSelectView::awakeFromNib() {
  View::awakeFromNib();
  customInit();
}

void ScreenShotSelectView::build() {
  lab = makeLabel(*this, "直播方向", 12, Color::white());
  portraitBtn = makeButton(*this, "竖屏直播", "portraitBtn");
  landscapeBtn = makeButton(*this, "横屏直播", "landscapeBtn");
  portraitTitleLab = makeLabel(*this, "竖屏直播", 13, Color::white());
  landscapeTitleLab = makeLabel(*this, "横屏直播", 13, Color::white());
  shotRecordBtn = makeButton(*this, "未勾选", "shotRecordBtn");
  lab2 = makeLabel(*this, "", 12, Color::white());
  lab1 = makeLabel(*this, "后台提醒", 12, Color::white());
  // Each tuple gives the member to fill, its title and its identifier; the array order sets the
  // tags 0, 1, 2.
  const std::tuple<std::shared_ptr<Button>*, const char*, const char*> modes[] = {
      {&allDanmuBtn, "全部弹幕", "allDanmuBtn"}, {&presentBtn, "仅礼物", "presentBtn"}, {&noDanmuBtn, "不提醒", "noDanmuBtn"}};
  int tag = 0;
  for (const auto& [button, title, identifier] : modes) {
    *button = makeButton(*this, "未勾选", identifier);
    (*button)->setTitle(std::string(title));
    (*button)->setTitleFont(Font::system(12));
    (*button)->setTag(tag++);
  }
  lab3 = makeLabel(*this, "直播在后台时收到的消息以通知提醒", 11, Color::white());
}

void ScreenShotSelectView::customInit() {
  styleTag(*lab);
  styleTag(*lab1);
  lab3->setTextColor(zv::colorWithHexString("#999999"));
  styleOrientation(*portraitBtn, *portraitTitleLab);
  styleOrientation(*landscapeBtn, *landscapeTitleLab);
  landscapeTitleLab->setTextColor(zv::colorWithHexString("#da5851"));
  portraitTitleLab->setTextColor(zv::colorWithHexString("#999999"));
}

void ScreenShotSelectView::layoutSubviews() {
  View::layoutSubviews();
  const double w = bounds().width();
  lab->setFrame(Rect(12, 8, 64, 18));
  placeOrientation(w, 30, *portraitBtn, *portraitTitleLab, *landscapeBtn, *landscapeTitleLab);
  shotRecordBtn->setFrame(Rect(12, 116, 24, 24));
  lab2->setFrame(Rect(40, 114, w - 52, 28));
  lab1->setFrame(Rect(12, 150, 64, 18));
  // Three equal columns inside 12-point margins: width 375 gives third = 117, at x 12, 129 and
  // 246.
  const double third = (w - 24) / 3;
  allDanmuBtn->setFrame(Rect(12, 174, third, 24));
  presentBtn->setFrame(Rect(12 + third, 174, third, 24));
  noDanmuBtn->setFrame(Rect(12 + 2 * third, 174, third, 24));
  lab3->setFrame(Rect(12, 200, w - 24, 16));
}

// ---- first-use guide ----

zvSetGuideView::zvSetGuideView(FromNib, Rect frame) : View(frame) {
  // pictures and steps match by index. Only visibility tells which step is current.
  const char* pictures[] = {"引导直播设置", "引导个人中心", "引导竖屏直播"};
  std::shared_ptr<ImageView>* steps[] = {&liveSetGuideView, &personGuideView, &potraitGuideView};
  for (size_t i = 0; i < 3; ++i) {
    *steps[i] = std::make_shared<ImageView>(Image::named(pictures[i]));
    (*steps[i])->setContentMode(ContentMode::ScaleAspectFit);
    addSubview(*steps[i]);
  }
  tapButton = Button::make();
  tapButton->setIdentifier("tapButton");
  addSubview(tapButton);
}

void zvSetGuideView::awakeFromNib() {
  View::awakeFromNib();
  // Only the first step shows at start.
  setBackgroundColor(Color(0, 0, 0, 0.8));
  personGuideView->setHidden(true);
  potraitGuideView->setHidden(true);
  std::weak_ptr<zvSetGuideView> weak = std::static_pointer_cast<zvSetGuideView>(shared_from_this());
  tapButton->addAction(TouchUpInside, [weak](Control& c) {
    if (auto self = weak.lock()) self->btnClick(&c);
  });
}

void zvSetGuideView::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  // Each step's picture points at what it explains: the settings row, the avatar, the
  // orientation choice.
  liveSetGuideView->setFrame(Rect(20, b.height() * 0.30, b.width() - 40, 150));
  personGuideView->setFrame(Rect(20, 40, b.width() - 40, 150));
  potraitGuideView->setFrame(Rect(20, b.height() * 0.45, b.width() - 40, 150));
  // The portrait step stands above the portrait choice of the screen below, its arrow's tip
  // just over the button, which stays in sight.
  if (View* screen = superview()) {
    if (View* choice = findIdentified(*screen, "portraitBtn")) {
      const Rect at = choice->convertRectTo(choice->bounds(), this);
      // Shifts the picture so its arrow at x 110 falls on the button's centre, within the guide. A
      // centre at 109 in a 375-wide guide gives -1, clamped to 0; the upper bound is 375-335 = 40,
      // or 0 when the guide is narrower than 335.
      const double x = std::clamp(at.midX() - kPortraitArrowX, 0.0, std::max(0.0, b.width() - kGuideSize.width));
      // With the button's top at 300, y = 300-144-2 = 154, so the tip stops 2 points above the
      // button.
      potraitGuideView->setFrame(Rect(x, at.y() - kPortraitArrowTipY - 2, kGuideSize.width, kGuideSize.height));
    }
  }
  tapButton->setFrame(b);
}

// Steps run live settings, person, portrait, and a tap after the last hides the guide. When all
// three are hidden, a tap does nothing.
void zvSetGuideView::btnClick(Control*) {
  if (!liveSetGuideView->isHidden()) {
    liveSetGuideView->setHidden(true);
    personGuideView->setHidden(false);
  } else if (!personGuideView->isHidden()) {
    personGuideView->setHidden(true);
    potraitGuideView->setHidden(false);
    setNeedsLayout();  // placed by the screen's layout of now
  } else if (!potraitGuideView->isHidden()) {
    setHidden(true);
  }
}
