#pragma once
// Constraint shorthands of the live screens' layouts.

#include <initializer_list>
#include <memory>

#include "platform/ui/layout_constraint.h"
#include "platform/ui/view.h"

// view.edge == to.edge for each edge, solved by `owner`.
void pinEdges(platform::ui::View& owner, const std::shared_ptr<platform::ui::View>& view,
              const std::shared_ptr<platform::ui::View>& to,
              std::initializer_list<platform::ui::LayoutAttribute> edges);
// All four edges of `view` on those of `to`.
void pinAllEdges(platform::ui::View& owner, const std::shared_ptr<platform::ui::View>& view,
                 const std::shared_ptr<platform::ui::View>& to);
