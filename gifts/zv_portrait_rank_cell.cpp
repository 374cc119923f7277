/*
 * Builds the rank row in code in place of a layout file and links its subviews to the cell's weak
 * references. load creates a 375×44 cell and places the medal image, place label, avatar, name,
 * level badge and arrow. It constrains the badge to 156 pt right of the name's left edge, at its
 * picture's size, and then calls awakeFromNib. config makes the avatar round once it is linked;
 * setCellSubviews rounds the place label's corners each time the list fills the cell.
 */
#include "gifts/zv_portrait_rank_cell.h"

#include "foundation/ui/zv_color.h"
#include "platform/ui/layout_constraint.h"

using platform::ui::Color;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::Rect;

// The layout resource "ZVPortraitRankCell": a 44 pt row.
struct ZVPortraitRankCellLayout {
  static std::shared_ptr<ZVPortraitRankCell> load() {
    auto cell = std::make_shared<ZVPortraitRankCell>(platform::ui::FromNib{});
    cell->setFrame(Rect(0, 0, 375, 44));
    auto* content = cell->contentView();
    auto top = std::make_shared<ImageView>(Rect(14, 8, 28, 28));
    top->setIdentifier("imgTop");
    content->addSubview(top);
    auto rank = std::make_shared<Label>(Rect(16, 12, 24, 20));
    rank->setIdentifier("lblRank");
    rank->setFont(platform::ui::Font::boldSystem(13));
    rank->setTextColor(Color::white());
    rank->setTextAlignment(platform::ui::TextAlignment::Center);
    rank->setBackgroundColor(zv::colorWithHexString("ff7700"));
    content->addSubview(rank);
    auto icon = std::make_shared<ImageView>(Rect(54, 6, 32, 32));
    icon->setIdentifier("imgUserIcon");
    content->addSubview(icon);
    auto name = std::make_shared<Label>(Rect(96, 12, 150, 20));
    name->setIdentifier("lblName");
    name->setFont(platform::ui::Font::system(14));
    name->setTextColor(Color::white());
    content->addSubview(name);
    auto level = std::make_shared<ImageView>();
    level->setIdentifier("imgRank");
    content->addSubview(level);
    auto state = std::make_shared<ImageView>(Rect(335, 15, 14, 14));
    state->setIdentifier("imgState");
    // The arrow keeps its distance from the right edge when the cell's width changes.
    state->setAutoresizingMask(platform::ui::autoresizing::FlexibleLeftMargin);
    content->addSubview(state);
    // The level badge follows the name at its own picture's size (0 × 0 until one arrives).
    auto contentPtr = std::static_pointer_cast<platform::ui::View>(content->shared_from_this());
    // The list finds these two constraints by identifier and sets them to the badge picture's
    // size, so the identifier strings must match the ones it looks up.
    auto w = LayoutConstraint::fixed(level, LayoutAttribute::Width, 0);
    w->setIdentifier("imgRank.width");
    auto h = LayoutConstraint::fixed(level, LayoutAttribute::Height, 0);
    h->setIdentifier("imgRank.height");
    content->addConstraints({LayoutConstraint::make(level, LayoutAttribute::Left, platform::ui::LayoutRelation::Equal, name,
                                                    LayoutAttribute::Left, 1, 156),
                             LayoutConstraint::equal(level, LayoutAttribute::CenterY, contentPtr), w, h});
    // The cell keeps only weak references; the content view owns the subviews, and each accessor
    // returns null once a subview is gone.
    cell->imgTop_ = top;
    cell->lblRank_ = rank;
    cell->imgUserIcon_ = icon;
    cell->lblName_ = name;
    cell->imgRank_ = level;
    cell->imgState_ = state;
    cell->awakeFromNib();
    return cell;
  }
};

ZVPortraitRankCell::ZVPortraitRankCell(platform::ui::FromNib)
    : TableViewCell(platform::ui::CellStyle::Default, kReuseIdentifier) {
  // At construction the weak references are still empty, so this call does nothing; the avatar is
  // rounded when load calls awakeFromNib after linking them.
  config();
}

std::shared_ptr<ZVPortraitRankCell> ZVPortraitRankCell::loadFromNib() { return ZVPortraitRankCellLayout::load(); }

void ZVPortraitRankCell::awakeFromNib() { config(); }

void ZVPortraitRankCell::config() {
  if (auto icon = imgUserIcon_.lock()) {
    // A radius of half the width, with clipping, turns the 32-pt avatar into a circle of radius
    // 16.
    icon->setCornerRadius(icon->frame().width() / 2);
    icon->setClipsToBounds(true);
  }
}

void ZVPortraitRankCell::setCellSubviews() {
  // A radius of 2 with clipping gives the place label slightly rounded corners; without the label,
  // nothing changes.
  if (auto rank = lblRank_.lock()) {
    rank->setCornerRadius(2);
    rank->setClipsToBounds(true);
  }
}
