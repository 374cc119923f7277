#pragma once
// Constraint shorthands of the live screens' layouts.

#include <initializer_list>
#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/view.h"

// view.edge == to.edge for each edge, solved by `owner`.
void pinEdges(platform::ui::View& owner, const std::shared_ptr<platform::ui::View>& view,
              const std::shared_ptr<platform::ui::View>& to,
              std::initializer_list<platform::ui::LayoutAttribute> edges);
// Fixed width and height of `view`, solved by `owner`.
void fixSize(platform::ui::View& owner, const std::shared_ptr<platform::ui::View>& view, double width, double height);
// All four edges of `view` on those of `to`.
void pinAllEdges(platform::ui::View& owner, const std::shared_ptr<platform::ui::View>& view,
                 const std::shared_ptr<platform::ui::View>& to);

// The recording notice of the live screens: shown, faded out over 6.0 s, then hidden with its
// alpha back at 1.
void showRecordingNotice(const std::shared_ptr<platform::ui::Label>& label);
// Its look: black at alpha 0.3 behind the text, rounded by 5 points.
void styleRecordingNotice(platform::ui::Label& label);
