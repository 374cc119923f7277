// The controls every live screen's layout has: back and live buttons, speed and audience
// labels, the recording notice, and the chat area with its buttons at the bottom left.

#include "live/live_session_layout.h"

#include "danmaku/chat/zv_chat_view.h"
#include "live/live_layout.h"
#include "platform/ui/image.h"

namespace ui = platform::ui;
using ui::LayoutAttribute;
using ui::LayoutConstraint;

namespace {

// These are the side inset, the top inset and the side of a square button, in points; kTop also
// serves as the bottom inset of the chat buttons' row.
constexpr double kSide = 10, kTop = 8, kButton = 32;

// White text with a dark shadow at alpha 0.6, offset one point down.
std::shared_ptr<ui::Label> label(const std::string& id, double fontSize, ui::TextAlignment alignment) {
  auto l = std::make_shared<ui::Label>();
  l->setIdentifier(id);
  l->setFont(ui::Font::system(fontSize));
  l->setTextColor(ui::Color::white());
  l->setTextAlignment(alignment);
  l->setShadowColor(ui::Color(0, 0, 0, 0.6));
  l->setShadowOffset({0, 1});
  return l;
}

}  // namespace

std::shared_ptr<ui::Button> liveImageButton(const std::string& id, const std::string& image) {
  auto b = std::make_shared<ui::Button>();
  b->setIdentifier(id);
  // An empty image name leaves the button without a background picture.
  if (!image.empty()) b->setBackgroundImage(ui::Image::named(image));
  return b;
}

// The layer is pinned to all four root edges and is also stored as the screen's controlView; the
// root's current bounds give only its starting frame.
std::shared_ptr<ui::View> addControlLayer(BaseRecordViewController& s) {
  auto root = s.viewPtr();
  auto controls = std::make_shared<ui::View>(root->bounds());
  controls->setIdentifier("controlView");
  controls->setBackgroundColor(ui::Color::clear());
  controls->setOpaque(false);
  root->addSubview(controls);
  pinAllEdges(*root, controls, root);
  s.controlView = controls;
  return controls;
}

// Each control is added to its parent before its constraints are added, and each is stored in the
// matching outlet of the screen. The returned struct carries only back, live and the hidden
// notice.
SessionControls buildSessionControls(BaseRecordViewController& s, const std::shared_ptr<ui::View>& controls) {
  ui::View& c = *controls;
  SessionControls out;
  auto back = liveImageButton("btnBack", "左箭头");
  controls->addSubview(back);
  fixSize(c, back, kButton, kButton);
  // Back button: 32 x 32, 10 points from the left and 8 from the top.
  c.addConstraint(LayoutConstraint::equal(back, LayoutAttribute::Left, controls, kSide));
  c.addConstraint(LayoutConstraint::equal(back, LayoutAttribute::Top, controls, kTop));
  s.btnBack = back;
  out.back = back;

  // Top right: the live button, the speed and the audience.
  auto live = liveImageButton("btnLive", "开始直播");
  controls->addSubview(live);
  fixSize(c, live, 100, 30);
  c.addConstraint(LayoutConstraint::equal(live, LayoutAttribute::Right, controls, -kSide));
  c.addConstraint(LayoutConstraint::equal(live, LayoutAttribute::Top, controls, kTop));
  s.btnLive = live;

  auto speed = label("labSpeed", 12, ui::TextAlignment::Right);
  controls->addSubview(speed);
  fixSize(c, speed, 70, 30);
  // The speed label's right edge sits 8 points left of the live button, and the audience label's 4
  // points left of the speed label, both aligned to the live button's top, so the row grows
  // leftwards from the right inset.
  c.addConstraint(LayoutConstraint::make(speed, LayoutAttribute::Right, ui::LayoutRelation::Equal, live,
                                         LayoutAttribute::Left, 1, -8));
  c.addConstraint(LayoutConstraint::equal(speed, LayoutAttribute::Top, live));
  s.labSpeed = speed;

  auto people = label("personNumLab", 13, ui::TextAlignment::Right);
  controls->addSubview(people);
  fixSize(c, people, 90, 30);
  c.addConstraint(LayoutConstraint::make(people, LayoutAttribute::Right, ui::LayoutRelation::Equal, speed,
                                         LayoutAttribute::Left, 1, -4));
  c.addConstraint(LayoutConstraint::equal(people, LayoutAttribute::Top, live));
  s.personNumLab = people;

  // The notice that the broadcast is also recorded on the device.
  auto tongbu = label("tongbuLabel", 13, ui::TextAlignment::Center);
  tongbu->setText("直播同时录制到本机相册");
  tongbu->setShadowColor(ui::Color::clear());
  tongbu->setHidden(true);
  controls->addSubview(tongbu);
  fixSize(c, tongbu, 200, 26);
  c.addConstraint(LayoutConstraint::equal(tongbu, LayoutAttribute::CenterX, controls));
  // Centred horizontally and 52 points down, below the top row.
  c.addConstraint(LayoutConstraint::equal(tongbu, LayoutAttribute::Top, controls, 52));
  out.tongbu = tongbu;

  // Bottom left: the chat area over the row of its buttons.
  auto bottom = std::make_shared<ui::View>();
  bottom->setIdentifier("bottomBtnContainerView");
  bottom->setBackgroundColor(ui::Color::clear());
  bottom->setOpaque(false);
  controls->addSubview(bottom);
  // The row is 200 x 32 at the bottom left, 10 points from the left and 8 above the bottom.
  fixSize(c, bottom, 200, kButton);
  c.addConstraint(LayoutConstraint::equal(bottom, LayoutAttribute::Left, controls, kSide));
  c.addConstraint(LayoutConstraint::equal(bottom, LayoutAttribute::Bottom, controls, -kTop));
  s.bottomBtnContainerView = bottom;

  auto danmu = liveImageButton("danmuBtn", "弹幕");
  bottom->addSubview(danmu);
  fixSize(*bottom, danmu, kButton, kButton);
  // The chat button takes the row's top-left corner.
  pinEdges(*bottom, danmu, bottom, {LayoutAttribute::Left, LayoutAttribute::Top});
  s.danmuBtn = danmu;

  auto area = std::make_shared<ui::View>();
  area->setIdentifier("danmuView");
  area->setBackgroundColor(ui::Color(0, 0, 0, 0.25));
  area->setCornerRadius(4);
  controls->addSubview(area);
  // The chat area takes the left 40 % of the screen, so the middle stays free for focusing.
  c.addConstraint(LayoutConstraint::make(area, LayoutAttribute::Width, ui::LayoutRelation::Equal, controls,
                                         LayoutAttribute::Width, 0.4, 0));
  c.addConstraint(LayoutConstraint::equal(area, LayoutAttribute::Left, controls, kSide));
  c.addConstraint(LayoutConstraint::make(area, LayoutAttribute::Bottom, ui::LayoutRelation::Equal, bottom,
                                         LayoutAttribute::Top, 1, -8));
  // Height is also 40 % of the layer's, and its bottom is 8 points above the buttons' row: on a
  // 375-point-high layer the area is 150 high and ends 48 points above the bottom.
  c.addConstraint(LayoutConstraint::make(area, LayoutAttribute::Height, ui::LayoutRelation::Equal, controls,
                                         LayoutAttribute::Height, 0.4, 0));
  s.danmuView = area;

  auto chat = std::make_shared<ZVChatView>(ui::Rect{0, 0, 280, 130});
  chat->setIdentifier("chatView");
  area->addSubview(chat);
  pinEdges(*area, chat, area, {LayoutAttribute::Left, LayoutAttribute::Right, LayoutAttribute::Bottom});
  // The chat fills the area below a 20-point strip, where the collapse icon, the collapse button
  // and the half-point line sit.
  area->addConstraint(LayoutConstraint::equal(chat, LayoutAttribute::Top, area, 20));
  s.chatView = chat;

  auto expandImage = std::make_shared<ui::ImageView>(ui::Image::named("收起"));
  expandImage->setIdentifier("expandBgImage");
  area->addSubview(expandImage);
  fixSize(*area, expandImage, 12, 12);
  // The icon spans 6 to 18 across and the button starts at 16, so the two sit side by side with a
  // two-point overlap.
  area->addConstraint(LayoutConstraint::equal(expandImage, LayoutAttribute::Left, area, 6));
  area->addConstraint(LayoutConstraint::equal(expandImage, LayoutAttribute::Top, area, 4));
  s.expandBgImage = expandImage;
  auto expand = std::make_shared<ui::Button>();
  expand->setIdentifier("expandDanmuBtn");
  expand->setTitle("收起弹幕");
  expand->setTitleFont(ui::Font::system(11));
  expand->setTitleColor(ui::Color::white());
  area->addSubview(expand);
  fixSize(*area, expand, 70, 20);
  area->addConstraint(LayoutConstraint::equal(expand, LayoutAttribute::Left, area, 16));
  area->addConstraint(LayoutConstraint::equal(expand, LayoutAttribute::Top, area, 0));
  s.expandDanmuBtn = expand;
  auto line = std::make_shared<ui::View>();
  line->setIdentifier("expandBtnLine");
  line->setBackgroundColor(ui::Color::white(1, 0.3));
  area->addSubview(line);
  pinEdges(*area, line, area, {LayoutAttribute::Left, LayoutAttribute::Right});
  area->addConstraint(LayoutConstraint::equal(line, LayoutAttribute::Top, area, 20));
  // The line at 20 points down is the strip's lower edge, the same height at which the chat
  // starts.
  area->addConstraint(LayoutConstraint::fixed(line, LayoutAttribute::Height, 0.5));
  s.expandBtnLine = line;

  out.live = live;

  // Targets hold the screen through this shared pointer, so the screen must already be owned by a
  // shared_ptr when this runs, or shared_from_this fails.
  auto self = std::static_pointer_cast<BaseRecordViewController>(s.shared_from_this());
  using Screen = BaseRecordViewController;
  // Each press forwards to the screen's handler with the pressed control as sender: back, live,
  // close chat and expand chat.
  back->addTarget<Screen>(self, ui::TouchUpInside, [](Screen& x, ui::Control& b) { x.backClick(&b); });
  live->addTarget<Screen>(self, ui::TouchUpInside, [](Screen& x, ui::Control& b) { x.liveClick(&b); });
  danmu->addTarget<Screen>(self, ui::TouchUpInside, [](Screen& x, ui::Control& b) { x.danmuClose(&b); });
  expand->addTarget<Screen>(self, ui::TouchUpInside, [](Screen& x, ui::Control& b) { x.danmuExpand(&b); });
  return out;
}
