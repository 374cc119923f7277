#pragma once
// The beauty panel: switches the engine's skin smoothing on and off and sets its four levels,
// remembering the choice in the preferences for every later camera screen. The landscape
// panel slides in from the right; the portrait one (with its own close button) from below.

#include <functional>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/view.h"

class KRCaptureManager;

inline constexpr const char* kBeautyDisabledKey = "BEAUTY_DISABLED";
inline constexpr const char* kBeautyRKey = "beauty_r";
inline constexpr const char* kBeautyGKey = "beauty_g";
inline constexpr const char* kBeautyBKey = "beauty_b";
inline constexpr const char* kBeautyAKey = "beauty_a";

class BeautySetView : public platform::ui::View {
  PLATFORM_CLASS(BeautySetView, platform::ui::View)
 public:
  using StyleBlock = std::function<void(bool enabled)>;
  using HideBlock = std::function<void()>;

  // The layout resource "BeautySetView" (use the initialiser below).
  explicit BeautySetView(platform::ui::FromNib);
  // The panel, hidden, with the stored choice applied 1.0 s later.
  static std::shared_ptr<BeautySetView> initWithZvRecorderManager(const std::shared_ptr<KRCaptureManager>& manager,
                                                                  StyleBlock changeBeautyButtonStyleForEnableBlock,
                                                                  HideBlock hideBeautyButtonClickedCompletion);

  std::shared_ptr<KRCaptureManager> zvRecorderManager;
  StyleBlock changeBeautyButtonStyleForEnableBlock;
  HideBlock hideBeautyButtonClickedCompletion;
  int curRvalue = 0, curGvalue = 0, curBvalue = 0, curAvalue = 0;
  bool isBeautyDisabled = false;

  // Outlets of the layout resource.
  std::weak_ptr<platform::ui::View> viewSliders;
  std::weak_ptr<platform::ui::View> beautySetSubView;
  std::weak_ptr<platform::ui::Switch> switchBeauty;
  std::weak_ptr<platform::ui::Button> resetBeautyButton;
  std::weak_ptr<platform::ui::Slider> sliderR, sliderG, sliderB, sliderA;
  // Moves the inner panel: constant 0 in place, its width (height on the portrait panel) out of
  // sight. Written with the inner panel as first item (the item the layout places), so its
  // constant has the opposite sign of a constraint read from the panel's edge.
  std::weak_ptr<platform::ui::LayoutConstraint> beautySetSubViewTrailingConstraint;

  virtual void setHiddenWithAnimation(bool hidden);

  // Actions.
  void hideBeautyButtonClicked(platform::ui::Control* sender);
  void resetBeautyButtonClicked(platform::ui::Control* sender);
  void beautySwitchValueChanged(platform::ui::Control* sender);
  virtual void beautySliderValueChanged(platform::ui::Control* sender);

  void initBeauty();
  void getBeautyValues();
  void getDefaultRGBAValue();
  void setSlidersValue();
  void saveBeautyValues();
  void changeViewSlidersStyleForEnable(bool enabled);
  void changeResetBeautyButtonStyleForEnable(bool enabled);

  void awakeFromNib() override;

 protected:
  // Builds the tree of the layout resource (at awakeFromNib, once the panel is shared).
  virtual void loadLayout();
  // The slide distance: the inner panel's width, or its height on the portrait panel.
  virtual double slideDistance() const;

 public:
  // Runs after the common initialiser.
  virtual void afterInit() {}

 protected:

  template <class T>
  static std::shared_ptr<T> make(const std::shared_ptr<KRCaptureManager>& manager, StyleBlock style, HideBlock hide);
};

class VerticalBeautySetView : public BeautySetView {
  PLATFORM_CLASS(VerticalBeautySetView, BeautySetView)
 public:
  explicit VerticalBeautySetView(platform::ui::FromNib);
  static std::shared_ptr<VerticalBeautySetView> initWithZvRecorderManager(
      const std::shared_ptr<KRCaptureManager>& manager, StyleBlock changeBeautyButtonStyleForEnableBlock,
      HideBlock hideBeautyButtonClickedCompletion);

  std::weak_ptr<platform::ui::Button> closeButton;

  void setHiddenWithAnimation(bool hidden) override;
  void beautySliderValueChanged(platform::ui::Control* sender) override;
  void awakeFromNib() override;

 protected:
  double slideDistance() const override;
  void loadLayout() override;

 public:
  void afterInit() override;
};

// The layout resources: build the panels' trees and set their outlets.
void loadBeautySetViewLayout(BeautySetView& panel);
void loadVerticalBeautySetViewLayout(VerticalBeautySetView& panel);
