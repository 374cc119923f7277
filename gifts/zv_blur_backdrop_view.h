#pragma once
// The blurred backdrop behind the contribution popup. The headless view tree has no blur: both
// kinds draw a dark veil, the legacy kind (systems before 8.0) a slightly lighter one, so a
// snapshot tells them apart.

#include "platform/ui/view.h"

class ZVBlurBackdropView : public platform::ui::View {
  PLATFORM_CLASS(ZVBlurBackdropView, View)
 public:
  enum class Kind { DarkEffect, Legacy };
  ZVBlurBackdropView(platform::ui::Rect frame, Kind kind);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};
