#pragma once
// A stack of screens with a bar on top: push, pop, pop to a screen, the bar's look, and the
// swipe-from-the-edge pop that a test can perform.

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class NavigationController;

class NavigationBar : public View {
  PLATFORM_CLASS(NavigationBar, View)
 public:
  explicit NavigationBar(NavigationController* owner);
  Color barTintColor() const { return barTint_; }
  void setBarTintColor(Color c) { barTint_ = c; setBackgroundColor(c); }
  Color tintColor() const { return tint_; }
  void setTintColor(Color c) { tint_ = c; }
  // Title text attributes.
  Color titleColor() const { return titleColor_; }
  Font titleFont() const { return titleFont_; }
  void setTitleTextAttributes(Color color, const Font& font);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool t) { translucent_ = t; }
  // The bar items shown now (the top screen's).
  Label* titleLabel() const { return title_.get(); }
  View* leftView() const { return left_.get(); }
  // The item at the right edge; rightViews() lists all, from the right edge inward.
  View* rightView() const { return rights_.empty() ? nullptr : rights_.front().view.get(); }
  std::vector<View*> rightViews() const;
  // Shows the top screen's navigation item.
  void refresh();
  void layoutSubviews() override;

 private:
  NavigationController* owner_;
  Color barTint_, tint_ = Color::white(), titleColor_ = Color::black();
  Font titleFont_ = Font::boldSystem(17);
  bool translucent_ = true;
  std::shared_ptr<Label> title_;
  ViewPtr statusBand_;
  struct RightItem {
    std::shared_ptr<BarButtonItem> item;
    ViewPtr view;
  };
  ViewPtr left_, titleView_;
  std::vector<RightItem> rights_;
  std::shared_ptr<Button> backButton_;
};

class NavigationController : public ViewController {
  PLATFORM_CLASS(NavigationController, ViewController)
 public:
  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);
  static std::shared_ptr<NavigationController> make(std::shared_ptr<ViewController> root);

  void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
  // The popped screen, or null when only the root is left.
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  ViewController* visibleViewController() const;

  NavigationBar* navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);

  // The swipe-from-the-left-edge pop; a test performs it with edgeSwipe().
  bool isInteractivePopGestureEnabled() const { return interactivePop_; }
  void setInteractivePopGestureEnabled(bool e) { interactivePop_ = e; }
  // True when the swipe popped a screen.
  bool edgeSwipe();

  // A push or pop is running (animated).
  bool isTransitioning() const { return transitioning_ != nullptr; }

  void loadView() override;
  // Containers answer the life cycle and layout for the screen they show.
  void layoutContent();

 protected:
  void forwardAppearance(bool appearing, bool animated, bool begin) override;

 private:
  void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                  bool animated, std::vector<std::shared_ptr<ViewController>> removed);
  void finishTransition();
  Rect contentFrame() const;
  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false, interactivePop_ = true;
  struct Pending;
  std::shared_ptr<Pending> transitioning_;
};

// The content view of a navigation controller, laying out bar and top screen.
class NavigationContainerView : public ControllerRootView {
  PLATFORM_CLASS(NavigationContainerView, ControllerRootView)
 public:
  using ControllerRootView::ControllerRootView;
  void layoutSubviews() override;
};

}  // namespace platform::ui
