#include "live/live_layout.h"

namespace ui = platform::ui;

void pinEdges(ui::View& owner, const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& to,
              std::initializer_list<ui::LayoutAttribute> edges) {
  for (auto a : edges) owner.addConstraint(ui::LayoutConstraint::equal(view, a, to));
}

void pinAllEdges(ui::View& owner, const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& to) {
  pinEdges(owner, view, to,
           {ui::LayoutAttribute::Left, ui::LayoutAttribute::Right, ui::LayoutAttribute::Top, ui::LayoutAttribute::Bottom});
}
