#pragma once
// Controls: views with a highlighted, selected and enabled state that send actions for
// control events (touch down, touch up inside, value changed...).

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

namespace control_state {
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1 << 0;
constexpr unsigned Disabled = 1 << 1;
constexpr unsigned Selected = 1 << 2;
}  // namespace control_state

enum ControlEvent : unsigned {
  TouchDown = 1 << 0,
  TouchDownRepeat = 1 << 1,
  TouchDragInside = 1 << 2,
  TouchDragOutside = 1 << 3,
  TouchUpInside = 1 << 6,
  TouchUpOutside = 1 << 7,
  TouchCancel = 1 << 8,
  ValueChanged = 1 << 12,
  EditingDidBegin = 1 << 16,
  EditingChanged = 1 << 17,
  EditingDidEnd = 1 << 18,
  EditingDidEndOnExit = 1 << 19,
};

enum class HorizontalAlignment { Center, Left, Right, Fill };
enum class VerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
  PLATFORM_CLASS(Control, View)
 public:
  using Action = std::function<void(Control&)>;
  using View::View;

  // The action runs while `target` lives (controls never keep their targets alive).
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, unsigned events, std::function<void(T&, Control&)> fn) {
    std::weak_ptr<T> weak = target;
    addTargetAction(std::weak_ptr<const void>(target), events, [weak, fn](Control& c) {
      if (auto t = weak.lock()) fn(*t, c);
    });
  }
  // An action without a target: it lives as long as the control.
  void addAction(unsigned events, Action action) { addTargetAction({}, events, std::move(action), false); }
  void removeAllActions() { actions_.clear(); }
  // Removes the actions of one target.
  void removeTarget(const void* target);
  bool hasActions(unsigned events) const;
  void sendActions(unsigned events);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool e);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool s);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h);
  // Called with the new value each time the highlighted flag is set, while `owner` lives (an
  // observer of the flag).
  void addHighlightObserver(std::weak_ptr<const void> owner, std::function<void(bool)> observer);
  void removeHighlightObservers(const void* owner);
  unsigned state() const;
  bool isTracking() const { return tracking_; }

  HorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(HorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
  VerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(VerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

  View* hitTest(Point p) override;
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;

  // Tests: a complete touch inside the control (touch down, then touch up inside).
  void simulateTap();

 private:
  struct Entry {
    std::weak_ptr<const void> target;
    const void* targetId;
    bool hasTarget;
    unsigned events;
    Action action;
  };
  void addTargetAction(std::weak_ptr<const void> target, unsigned events, Action action, bool hasTarget = true);
  std::vector<Entry> actions_;
  bool enabled_ = true, selected_ = false, highlighted_ = false, tracking_ = false;
  struct HighlightObserver {
    std::weak_ptr<const void> owner;
    const void* ownerKey = nullptr;
    std::function<void(bool)> fn;
  };
  std::vector<HighlightObserver> highlightObservers_;
  HorizontalAlignment hAlign_ = HorizontalAlignment::Center;
  VerticalAlignment vAlign_ = VerticalAlignment::Center;
};

}  // namespace platform::ui
