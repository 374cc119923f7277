#pragma once
// The set-up screen's small views: the camera panel (orientation and record choices), the
// screen-broadcast panel (built and kept hidden: that mode is not offered) and the three-step
// first-use guide. Each holds its outlets and its own styling; the set-up screen wires the
// actions. The picker popup they open is recordSelectView (foundation/ui).

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class cameraSelectView : public platform::ui::View {
  PLATFORM_CLASS(cameraSelectView, View)
 public:
  explicit cameraSelectView(platform::ui::Rect frame);
  cameraSelectView(platform::ui::FromNib, platform::ui::Rect frame);
  void awakeFromNib() override;
  void layoutSubviews() override;

  std::shared_ptr<platform::ui::Label> lab, lab1, lab2;
  std::shared_ptr<platform::ui::Button> recordBtn, portraitBtn, landscapeBtn;
  std::shared_ptr<platform::ui::Label> portraitTitleLab, landscapeTitleLab;

 private:
  void build();
  void customInit();
};

class ScreenShotSelectView : public platform::ui::View {
  PLATFORM_CLASS(ScreenShotSelectView, View)
 public:
  explicit ScreenShotSelectView(platform::ui::Rect frame);
  ScreenShotSelectView(platform::ui::FromNib, platform::ui::Rect frame);
  void awakeFromNib() override;
  void layoutSubviews() override;

  std::shared_ptr<platform::ui::Button> portraitBtn, landscapeBtn, shotRecordBtn;
  std::shared_ptr<platform::ui::Label> portraitTitleLab, landscapeTitleLab;
  // Background-alert modes 0 (every message), 1 (gifts only), 2 (none); the tag is the mode.
  std::shared_ptr<platform::ui::Button> allDanmuBtn, presentBtn, noDanmuBtn;
  std::shared_ptr<platform::ui::Label> lab, lab1, lab2, lab3;

 private:
  void build();
  void customInit();
};

class zvSetGuideView : public platform::ui::View {
  PLATFORM_CLASS(zvSetGuideView, View)
 public:
  zvSetGuideView(platform::ui::FromNib, platform::ui::Rect frame);
  void awakeFromNib() override;
  void layoutSubviews() override;

  // The steps in order: live settings, person centre, portrait broadcasting.
  std::shared_ptr<platform::ui::ImageView> liveSetGuideView, personGuideView, potraitGuideView;
  // Covers the guide: every tap is one step.
  std::shared_ptr<platform::ui::Button> tapButton;

  void btnClick(platform::ui::Control* sender);
};
