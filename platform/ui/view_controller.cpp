/*
 * Builds a controller's root view on first use, runs its appear and disappear states, keeps parent
 * and child links, and presents or dismisses modal controllers over a window. viewPtr runs
 * loadView and then viewDidLoad once. beginAppearanceTransition and endAppearanceTransition step
 * through Appearing, Appeared, Disappearing and Disappeared, calling the hooks and then
 * forwardAppearance. A child's present call is handed to the root of its container chain, and a
 * full-screen style gives that root the opposite transition. Animated transitions finish on a
 * timer after transitionDuration.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/runtime.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace platform::ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(ViewPtr view) {
  auto item = std::make_shared<BarButtonItem>();
  item->customView = std::move(view);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, std::function<void()> action) {
  auto item = std::make_shared<BarButtonItem>();
  item->title = std::move(title);
  item->action = std::move(action);
  return item;
}

ViewController::ViewController() = default;

ViewController::~ViewController() {
  // Clears the back pointers that others hold to this controller: the view's controller, each
  // child's parent, and the presented controller's presenter.
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  for (auto& c : children_) c->parent_ = nullptr;
  if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

// Defaults to 0.35 seconds when the setting is absent.
double ViewController::transitionDuration() { return Settings::number("ui.transition_seconds", 0.35); }

View* ViewController::view() { return viewPtr().get(); }

ViewPtr ViewController::viewPtr() {
  // loading_ blocks reentry, so a loadView that calls view() gets the still-empty view_ instead of
  // recursing. If an override sets no view, a plain ControllerRootView is set, so the outer call
  // never returns null.
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    if (!view_) setView(std::make_shared<ControllerRootView>(Screen::main().bounds()));
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(const ViewPtr& view) {
  // The old view is detached only while it still points at this controller, so a view already
  // handed to another controller keeps that link.
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  view_ = view;
  if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
  auto v = std::make_shared<ControllerRootView>(Screen::main().bounds());
  v->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  v->setBackgroundColor(Color::white());
  setView(v);
}

void ControllerRootView::layoutSubviews() {
  // Each hook asks for the controller anew, so a controller detached during layout gets no did
  // call.
  if (auto* vc = viewController()) vc->viewWillLayoutSubviews();
  View::layoutSubviews();
  if (auto* vc = viewController()) vc->viewDidLayoutSubviews();
}

void ViewController::layoutViewIfNeeded() {
  if (view_) view_->layoutIfNeeded();
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  // Holds this controller alive while the hooks run, in case one of them drops the last outside
  // owner.
  auto keep = weak_from_this().lock();
  if (appearing) {
    // A repeated begin in the same direction is ignored. A begin in the other direction
    // mid-transition just switches: Appearing then begin(false) goes to Disappearing with no
    // viewDidAppear.
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    view();
    appearance_ = Appearance::Appearing;
    appearingAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    appearance_ = Appearance::Disappearing;
    appearingAnimated_ = animated;
    viewWillDisappear(animated);
  }
  forwardAppearance(appearing, animated, true);
}

void ViewController::endAppearanceTransition() {
  auto keep = weak_from_this().lock();
  // Reuses the flag stored at begin so the did hooks match the will hooks. From Appeared or
  // Disappeared it does nothing.
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(appearingAnimated_);
    forwardAppearance(true, appearingAnimated_, false);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(appearingAnimated_);
    forwardAppearance(false, appearingAnimated_, false);
  }
}

void ViewController::setTitle(const std::string& t) {
  title_ = t;
  navigationItem_.title = t;
  if (auto* nav = navigationController()) nav->navigationBar()->refresh();
}

NavigationController* ViewController::navigationController() const {
  // Starts at this controller but skips it, so a NavigationController gets the one that encloses
  // it.
  for (const ViewController* vc = this; vc; vc = vc->parent_)
    if (vc->isKindOf("NavigationController") && vc != this)
      return const_cast<NavigationController*>(static_cast<const NavigationController*>(vc));
  return nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
  // The child first leaves any former parent, so adding it again to the same parent moves it to
  // the end without a duplicate.
  if (!child || child.get() == this) return;
  child->removeFromParentViewController();
  children_.push_back(child);
  child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
  if (!parent_) return;
  // Erasing from the parent's list may drop the last owner while this method is still running.
  auto keep = weak_from_this().lock();
  auto& list = parent_->children_;
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& c) { return c.get() == this; }), list.end());
  parent_ = nullptr;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
  if (!vc || vc.get() == this) return;
  // A child presents through the controller at the root of its container chain, which then
  // is the presenting controller.
  if (parent_) {
    ViewController* root = parent_;
    while (root->parent_) root = root->parent_;
    root->presentViewController(vc, animated, std::move(completion));
    return;
  }
  // Each root presents one controller at a time. A second request is only logged, and its
  // completion never runs.
  if (presented_) {
    platform::logf("[ui] %s is already presenting %s; %s not presented", className(), presented_->className(),
                   vc->className());
    return;
  }
  // parent_ is null here, so only this controller's own window is checked before falling back to
  // the key window.
  std::shared_ptr<Window> window;
  for (ViewController* p = this; p; p = p->parent_)
    if (p->view_ && p->view_->window()) window = std::static_pointer_cast<Window>(p->view_->window()->shared_from_this());
  if (!window) window = Application::shared().keyWindow();
  presented_ = vc;
  vc->presenting_ = this;
  ViewController* covered = this;
  while (covered->parent_) covered = covered->parent_;
  // The finishing closure owns both controllers so they outlive an animated transition.
  auto coveredKeep = covered->shared_from_this();
  // Loads the presented view and sizes it to the window. With no window the view is not added, but
  // the transitions still run.
  View* v = vc->view();
  if (window) {
    v->setFrame(window->bounds());
    window->addSubview(vc->viewPtr());
  }
  // Only FullScreen makes the covered root disappear. With OverFullScreen it stays Appeared.
  bool covers = vc->modalPresentationStyle == PresentationStyle::FullScreen;
  vc->beginAppearanceTransition(true, animated);
  if (covers) covered->beginAppearanceTransition(false, animated);
  auto finish = [vc, coveredKeep, covers, completion = std::move(completion)] {
    vc->endAppearanceTransition();
    if (covers) coveredKeep->endAppearanceTransition();
    if (completion) completion();
  };
  // Animated: both ends and the completion run after transitionDuration. Otherwise they run before
  // this returns.
  if (animated) runtime::scheduleTimer(transitionDuration(), false, finish);
  else finish();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // The presenter is this controller when it presents something, else the one that presented it. A
  // controller that is neither passes the call to its parent.
  ViewController* presenter = presented_ ? this : presenting_;
  if (!presenter) {
    if (parent_) parent_->dismissViewController(animated, std::move(completion));
    return;
  }
  auto vc = presenter->presented_;
  auto presenterKeep = presenter->shared_from_this();
  // Whatever the dismissed controller presented goes with it.
  if (vc->presented_) vc->dismissViewController(false);
  ViewController* covered = presenter;
  while (covered->parent_) covered = covered->parent_;
  auto coveredKeep = covered->shared_from_this();
  bool covers = vc->modalPresentationStyle == PresentationStyle::FullScreen;
  vc->beginAppearanceTransition(false, animated);
  if (covers) covered->beginAppearanceTransition(true, animated);
  // Links are cleared at once, before the animation ends, while the view leaves the window only in
  // finish.
  presenter->presented_ = nullptr;
  vc->presenting_ = nullptr;
  auto finish = [vc, coveredKeep, covers, completion = std::move(completion)] {
    if (vc->view_) vc->view_->removeFromSuperview();
    vc->endAppearanceTransition();
    if (covers) coveredKeep->endAppearanceTransition();
    if (completion) completion();
  };
  if (animated) runtime::scheduleTimer(transitionDuration(), false, finish);
  else finish();
}

void ViewController::touchesBegan(const Touches& t) {
  // Touches are dropped when the root view has no superview.
  if (view_ && view_->superview()) view_->superview()->touchesBegan(t);
}
void ViewController::touchesMoved(const Touches& t) {
  if (view_ && view_->superview()) view_->superview()->touchesMoved(t);
}
void ViewController::touchesEnded(const Touches& t) {
  if (view_ && view_->superview()) view_->superview()->touchesEnded(t);
}
void ViewController::touchesCancelled(const Touches& t) {
  if (view_ && view_->superview()) view_->superview()->touchesCancelled(t);
}

}  // namespace platform::ui
