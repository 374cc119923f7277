#pragma once
// Internal: the records of running view animations (main thread only).

#include "platform/ui/view.h"

namespace platform::ui::detail {

enum class AnimProp { Frame, Alpha, Background, Transform };

struct AnimValue {
  Rect rect;
  double number = 0;
  Color color;
  Transform transform;
};

// True inside an animation block that records changes.
bool recordingAnimation();
void recordChange(View* view, AnimProp prop, const AnimValue& from, const AnimValue& to);
// The on-screen value of a property being animated; false when none runs.
bool presentationValue(const View* view, AnimProp prop, AnimValue& out);
// Cuts every animation of the view short; `gone` when the view is being destroyed.
void cutShort(const View* view, bool gone);
bool animating(const View* view);

}  // namespace platform::ui::detail
