/*
 * Adds layout constraints through an owner view, which solves them, and fades the recording
 * notice. pinEdges adds one equality per listed edge, so pinAllEdges adds four and fixSize adds
 * two fixed ones. The notice's fade and its reset both hold the label weakly, so a label that went
 * during the six seconds is left alone.
 */
#include "live/live_layout.h"

namespace ui = platform::ui;

void pinEdges(ui::View& owner, const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& to,
              std::initializer_list<ui::LayoutAttribute> edges) {
  for (auto a : edges) owner.addConstraint(ui::LayoutConstraint::equal(view, a, to));
}

void fixSize(ui::View& owner, const std::shared_ptr<ui::View>& view, double width, double height) {
  owner.addConstraint(ui::LayoutConstraint::fixed(view, ui::LayoutAttribute::Width, width));
  owner.addConstraint(ui::LayoutConstraint::fixed(view, ui::LayoutAttribute::Height, height));
}

void pinAllEdges(ui::View& owner, const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& to) {
  pinEdges(owner, view, to,
           {ui::LayoutAttribute::Left, ui::LayoutAttribute::Right, ui::LayoutAttribute::Top, ui::LayoutAttribute::Bottom});
}

void showRecordingNotice(const std::shared_ptr<ui::Label>& label) {
  if (!label) return;
  label->setHidden(false);
  std::weak_ptr<ui::Label> weak = label;
  ui::View::animate(
      6.0,
      [weak] {
        if (auto l = weak.lock()) l->setAlpha(0);
      },
      [weak](bool) {
        auto l = weak.lock();
        if (!l) return;
        // Alpha goes back to 1 before hiding, so the next call's fade starts from fully opaque.
        l->setAlpha(1);
        l->setHidden(true);
      });
}

void styleRecordingNotice(ui::Label& label) {
  label.setBackgroundColor(ui::Color(0, 0, 0, 0.3));
  label.setCornerRadius(5);
  label.setClipsToBounds(true);
}
