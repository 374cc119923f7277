#pragma once
// Screens: a controller owns a root view made on first use and goes through the appear and
// disappear life cycle as containers, windows and presentations show and hide it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/object.h"
#include "platform/ui/view.h"

namespace platform::ui {

class NavigationController;

// A bar button: a custom view, or a title with an action.
class BarButtonItem {
 public:
  static std::shared_ptr<BarButtonItem> withCustomView(ViewPtr view);
  static std::shared_ptr<BarButtonItem> withTitle(std::string title, std::function<void()> action);
  ViewPtr customView;
  std::string title;
  std::function<void()> action;
  bool enabled = true;
  // Points the item takes in the bar; 0: its view's own width.
  double width = 0;
};

struct NavigationItem {
  std::string title;
  ViewPtr titleView;
  std::shared_ptr<BarButtonItem> leftBarButtonItem;
  std::shared_ptr<BarButtonItem> rightBarButtonItem;
  // Several items on the right, the first at the bar's right edge and each next one to the
  // left of it; when not empty it is shown instead of rightBarButtonItem.
  std::vector<std::shared_ptr<BarButtonItem>> rightBarButtonItems;
  bool hidesBackButton = false;
};

class ViewController : public Object, public std::enable_shared_from_this<ViewController> {
  PLATFORM_CLASS(ViewController, Object)
 public:
  ViewController();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The root view, made (loadView, then viewDidLoad) on first access.
  View* view();
  ViewPtr viewPtr();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(const ViewPtr& view);

  // Makes the root view; an override sets a ControllerRootView (or a subclass) with setView so
  // the layout hooks below keep running.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}

  // Containers and presentations drive the life cycle through these.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  // True between viewDidAppear and viewWillDisappear.
  bool isVisible() const { return appearance_ == Appearance::Appeared; }

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t);
  NavigationItem& navigationItem() { return navigationItem_; }

  // The nearest navigation controller among this controller and its parents.
  NavigationController* navigationController() const;
  ViewController* parentViewController() const { return parent_; }
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  void removeFromParentViewController();
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }

  // Modal presentation over the whole window. Over-full-screen presentations (alerts) leave
  // the screens below on screen: they get no disappear and appear calls.
  enum class PresentationStyle { FullScreen, OverFullScreen };
  PresentationStyle modalPresentationStyle = PresentationStyle::FullScreen;
  void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                             std::function<void()> completion = {});
  // Dismisses what this controller presented, or this controller when it was presented.
  void dismissViewController(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  ViewController* presentingViewController() const { return presenting_; }

  // Escape on a desktop, asked of the screen in front through its root view: what its cancel
  // button would do; true when the key stops here. Nothing by default.
  virtual bool takeCancelAction() { return false; }

  // Orientation and status bar answers.
  virtual bool shouldAutorotate() const { return true; }
  virtual unsigned supportedInterfaceOrientations() const { return orientation_mask::AllButUpsideDown; }
  virtual Orientation preferredInterfaceOrientationForPresentation() const { return Orientation::Portrait; }
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  virtual bool prefersStatusBarHidden() const { return false; }

  // Responder chain after the root view: touches go on to the view's superview.
  virtual void touchesBegan(const Touches& t);
  virtual void touchesMoved(const Touches& t);
  virtual void touchesEnded(const Touches& t);
  virtual void touchesCancelled(const Touches& t);

  // Layout pass of the root view.
  void layoutViewIfNeeded();

  // This controller as its own class, for target-actions and callbacks that hold it weakly.
  template <class T>
  std::shared_ptr<T> selfAs() {
    return std::static_pointer_cast<T>(shared_from_this());
  }

  // Seconds an animated push, pop or presentation takes ("ui.transition_seconds").
  static double transitionDuration();

 protected:
  // Containers forward the life cycle to the controller they show.
  virtual void forwardAppearance(bool appearing, bool animated, bool begin) {
    (void)appearing, (void)animated, (void)begin;
  }

 private:
  friend class NavigationController;
  friend class Window;
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  ViewPtr view_;
  std::string title_;
  NavigationItem navigationItem_;
  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearingAnimated_ = false;
  bool loading_ = false;
};

// The root view of a controller: it tells its controller about layout passes.
class ControllerRootView : public View {
  PLATFORM_CLASS(ControllerRootView, View)
 public:
  using View::View;
  void layoutSubviews() override;
};

}  // namespace platform::ui
