// The layout resource "RocketSenderView": its two top-level views, wide first, compact last.

#include <vector>

#include "foundation/ui/zv_color.h"
#include "gifts/rocket_sender_view.h"

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::View;

// Builds both variants in code and sets their outlets directly, which is why RocketSenderView
// names this struct a friend. Each load makes fresh views, so two loaded banners never share
// subviews.
struct RocketSenderViewLayout {
  static std::vector<std::shared_ptr<RocketSenderView>> load() {
    // The wide banner is a 375-point strip. Its half-black background and its content label
    // stretch with its width, while the sender label keeps its 120 points.
    auto wide = std::make_shared<RocketSenderView>(platform::ui::FromNib{}, Rect(0, 0, 375, 40));
    wide->setBackgroundColor(Color::clear());
    auto bg = std::make_shared<View>(Rect(10, 4, 355, 32));
    bg->setIdentifier("viewSenderBG");
    bg->setBackgroundColor(Color(0, 0, 0, 0.5));
    bg->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth);
    wide->addSubview(bg);
    auto sender = std::make_shared<Label>(Rect(20, 4, 120, 32));
    sender->setIdentifier("labelSender");
    sender->setFont(Font::boldSystem(14));
    sender->setTextColor(zv::colorWithHexString("feda60"));
    wide->addSubview(sender);
    auto content = std::make_shared<Label>(Rect(144, 4, 210, 32));
    content->setIdentifier("labelContent");
    content->setFont(Font::system(14));
    content->setTextColor(Color::white());
    content->setAutoresizingMask(platform::ui::autoresizing::FlexibleWidth);
    wide->addSubview(content);
    wide->labelSender_ = sender;
    wide->labelContent_ = content;
    wide->viewSenderBG_ = bg;

    // The compact banner gets no background view here, and the wide one gets no red dot, so
    // flash() on the wide banner returns at once.
    auto compact = std::make_shared<RocketSenderView>(platform::ui::FromNib{}, Rect(0, 0, 180, 44));
    auto dot = std::make_shared<View>(Rect(8, 8, 4, 4));
    dot->setIdentifier("redDot");
    dot->setBackgroundColor(zv::colorWithHexString("ff3b30"));
    compact->addSubview(dot);
    auto name = std::make_shared<Label>(Rect(16, 4, 156, 18));
    name->setIdentifier("labelSender");
    name->setFont(Font::boldSystem(13));
    name->setTextColor(zv::colorWithHexString("feda60"));
    compact->addSubview(name);
    auto text = std::make_shared<Label>(Rect(16, 23, 156, 17));
    text->setIdentifier("labelContent");
    text->setFont(Font::system(12));
    text->setTextColor(Color::white());
    compact->addSubview(text);
    compact->labelSender_ = name;
    compact->labelContent_ = text;
    compact->redDot_ = dot;

    // awakeFromNib runs only after every outlet of both views is set, so it sees them as a view
    // loaded from a resource would.
    wide->awakeFromNib();
    compact->awakeFromNib();
    return {wide, compact};
  }
};

// load() builds both views but only the wide one is kept; the compact one is released on return.
std::shared_ptr<RocketSenderView> RocketSenderView::loadFromXib() {
  auto views = RocketSenderViewLayout::load();
  auto view = views.front();
  if (auto* bg = view->viewSenderBG()) bg->setCornerRadius(3);
  return view;
}

std::shared_ptr<RocketSenderView> RocketSenderView::loadLandscapeFromXib() {
  auto views = RocketSenderViewLayout::load();
  auto view = views.back();
  // Rounding and the half-black veil go on the whole compact view. The 4-point dot gets radius 2,
  // making a circle, and starts hidden until flash() shows it.
  view->setCornerRadius(3);
  view->setBackgroundColor(Color(0, 0, 0, 0.5));
  if (auto* dot = view->redDot()) {
    dot->setCornerRadius(2);
    dot->setHidden(true);
  }
  return view;
}
