/*
 * Keeps a stack of view controllers and a navigation bar above their views in a container view.
 * Push, pop and setViewControllers first finish any running transition, replace the stack vector
 * with a new one and update the child list, then call transition. That inserts the new top view
 * under the bar, begins appearance callbacks when the navigation controller itself is on screen,
 * refreshes the bar, and finishes at once or after transitionDuration on a timer. finishTransition
 * removes the old top view, ends the appearance callbacks and clears the parent of controllers
 * that left the stack. The bar rebuilds its left, right and title views from the top controller's
 * navigation item on each refresh and lays them out from both edges inwards.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/ui/runtime.h"
#include "platform/ui/screen.h"

namespace platform::ui {

// ---- bar ----

namespace {

// The bar's colour over the status bar's strip above it, so the bar reaches the screen's top
// edge as the device shows it (the screen's own background would show there otherwise).
class StatusBarBand : public View {
  PLATFORM_CLASS(StatusBarBand, View)
 public:
  StatusBarBand() {
    setUserInteractionEnabled(false);
    setOpaque(false);
  }
  void drawRect(GraphicsContext& ctx, const Rect&) override {
    // The band paints the bar's presented background colour, and nothing when that colour is
    // invisible or there is no bar.
    const Color bar = superview() ? superview()->presentationBackgroundColor() : Color();
    if (!bar.isVisible()) return;
    ctx.setFillColor(bar);
    ctx.fillRect(bounds());
  }
};

}  // namespace

// The bar starts 20 points down and 44 high; layoutContent sets its frame again once the
// controller's view lays out.
NavigationBar::NavigationBar(NavigationController* owner) : View(Rect(0, 20, 320, 44)), owner_(owner) {
  statusBand_ = std::make_shared<StatusBarBand>();
  addSubview(statusBand_);
  title_ = std::make_shared<Label>();
  title_->setFont(titleFont_);
  title_->setTextAlignment(TextAlignment::Center);
  addSubview(title_);
  setBackgroundColor(Color::white(0.97));
}

void NavigationBar::setTitleTextAttributes(Color color, const Font& font) {
  titleColor_ = color;
  titleFont_ = font;
  title_->setTextColor(color);
  title_->setFont(font);
  setNeedsLayout();
}

void NavigationBar::refresh() {
  // Only views the bar added itself are removed, each only if it is still in the bar, before
  // everything is rebuilt from the current top item.
  if (left_ && left_->superview() == this) left_->removeFromSuperview();
  for (auto& r : rights_)
    if (r.view->superview() == this) r.view->removeFromSuperview();
  if (titleView_ && titleView_->superview() == this) titleView_->removeFromSuperview();
  left_ = titleView_ = nullptr;
  rights_.clear();
  ViewController* top = owner_ ? owner_->topViewController() : nullptr;
  // With no top controller the bar keeps its old title and shows no items.
  if (!top) return;
  NavigationItem& item = top->navigationItem();
  title_->setText(item.title);
  title_->setTextColor(titleColor_);
  if (item.titleView) {
    titleView_ = item.titleView;
    addSubview(titleView_);
  }
  title_->setHidden(item.titleView != nullptr);
  // An item shows its custom view when it has one; otherwise a new button whose action checks at
  // tap time that the item still exists, has an action and is enabled.
  auto viewFor = [&](const std::shared_ptr<BarButtonItem>& bi) -> ViewPtr {
    if (!bi) return nullptr;
    if (bi->customView) return bi->customView;
    auto b = Button::make(Rect(0, 0, 60, 32));
    b->setTitle(bi->title);
    b->setTitleColor(tint_);
    b->setTitleFont(Font::system(16));
    std::weak_ptr<BarButtonItem> weak = bi;
    b->addAction(TouchUpInside, [weak](Control&) {
      if (auto i = weak.lock(); i && i->action && i->enabled) i->action();
    });
    return b;
  };
  if (item.leftBarButtonItem) {
    left_ = viewFor(item.leftBarButtonItem);
  } else if (!item.hidesBackButton && owner_->viewControllers().size() > 1) {
    if (!backButton_) {
      backButton_ = Button::make(Rect(0, 0, 60, 32));
      backButton_->setTitle(std::string("返回"));
      backButton_->setTitleFont(Font::system(16));
      NavigationController* nav = owner_;
      // Tapping it pops the navigation controller with animation.
      backButton_->addAction(TouchUpInside, [nav](Control&) { nav->popViewController(true); });
    }
    backButton_->setTitleColor(tint_);
    left_ = backButton_;
  }
  // A list of right items takes precedence over the single right item, and items with no view are
  // skipped.
  if (!item.rightBarButtonItems.empty()) {
    for (const auto& bi : item.rightBarButtonItems)
      if (auto v = viewFor(bi)) rights_.push_back({bi, v});
  } else if (auto v = viewFor(item.rightBarButtonItem)) {
    rights_.push_back({item.rightBarButtonItem, v});
  }
  if (left_) addSubview(left_);
  for (auto& r : rights_) addSubview(r.view);
  setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
  double w = bounds().width(), h = bounds().height();
  // The band reaches a point into the bar: where their edges meet between two pixels (a window
  // at a fractional scale), each would cover the shared pixel only in part and the screen
  // behind would show through as a lighter line.
  const double above = std::max(0.0, frame().y());
  // The band covers the strip above the bar plus one point of overlap; e.g. a bar at y 20 gives a
  // band at y -20, 21 high, and a bar at y 0 gives a band of zero height.
  statusBand_->setFrame(Rect(0, -above, w, above > 0 ? above + 1 : 0));
  double leftEdge = 8, rightEdge = w - 8;
  if (left_) {
    Rect f = left_->frame();
    left_->setFrame(Rect(leftEdge, (h - f.height()) / 2, f.width(), f.height()));
    // The left view sits 8 points in, and the title area starts 8 points past its right edge.
    leftEdge = left_->frame().maxX() + 8;
  }
  for (auto& r : rights_) {
    Rect f = r.view->frame();
    // An item with its own width holds its view centred in that width.
    double slot = r.item && r.item->width > 0 ? r.item->width : f.width();
    // Right views go from the right edge leftwards, each centred in its slot with 8 points between
    // slots; e.g. width 320, slot 60 and a 40-wide view give x 262, and the next edge is 244.
    double x = rightEdge - slot + (slot - f.width()) / 2;
    r.view->setFrame(Rect(x, (h - f.height()) / 2, f.width(), f.height()));
    rightEdge = rightEdge - slot - 8;
  }
  // The title gets equal margins taken from the wider side so it stays centred; e.g. no left view
  // (edge 8) and right edge 244 on 320 give margins of 76 and a title 168 wide.
  double side = std::max(leftEdge, w - rightEdge);
  Rect titleRect(side, 0, std::max(0.0, w - 2 * side), h);
  title_->setFrame(titleRect);
  if (titleView_) {
    Rect f = titleView_->frame();
    // A title view keeps its own size and is only centred in the bar.
    titleView_->setCenter({w / 2, h / 2});
    (void)f;
  }
}

std::vector<View*> NavigationBar::rightViews() const {
  std::vector<View*> out;
  for (const auto& r : rights_) out.push_back(r.view.get());
  return out;
}

// ---- controller ----

struct NavigationController::Pending {
  std::shared_ptr<ViewController> from, to;
  std::vector<std::shared_ptr<ViewController>> removed;
  bool animated = false;
  bool appearance = false;
  TimerPtr timer;
};

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  // This constructor stacks the root without making it a child; loadView adopts any stacked
  // controller that isn't yet a child.
  if (root) stack_.push_back(std::move(root));
}

std::shared_ptr<NavigationController> NavigationController::make(std::shared_ptr<ViewController> root) {
  auto nav = std::make_shared<NavigationController>();
  // make pushes the root, so it becomes a child at once, without animation.
  if (root) nav->pushViewController(root, false);
  return nav;
}

NavigationBar* NavigationController::navigationBar() {
  // The bar is created on first request and then kept.
  if (!bar_) bar_ = std::make_shared<NavigationBar>(this);
  return bar_.get();
}

void NavigationController::loadView() {
  auto v = std::make_shared<NavigationContainerView>(Screen::main().bounds());
  v->setBackgroundColor(Color::white());
  setView(v);
  // The bar must exist before the top view is placed, since contentFrame reads its frame.
  navigationBar();
  for (auto& vc : stack_)
    if (vc->parent_ != this) addChildViewController(vc);
  if (auto* top = topViewController()) {
    top->view()->setFrame(contentFrame());
    v->addSubview(top->viewPtr());
  }
  // The bar is added last so it lies above the content, and later content views are inserted below
  // it.
  v->addSubview(bar_);
  bar_->setHidden(barHidden_);
  bar_->refresh();
}

Rect NavigationController::contentFrame() const {
  Rect b = view_ ? view_->bounds() : Screen::main().bounds();
  // Content fills the whole view when the bar is hidden, missing or translucent; otherwise it
  // starts under the bar, e.g. a bar at y 20 and 44 high gives content from y 64.
  if (barHidden_ || !bar_ || bar_->isTranslucent()) return b;
  double top = bar_->frame().maxY();
  return Rect(0, top, b.width(), b.height() - top);
}

void NavigationController::layoutContent() {
  if (!view_) return;
  double w = view_->bounds().width();
  // The bar sits 20 points down while the status bar shows and at the top when it is hidden.
  double y = Application::shared().isStatusBarHidden() ? 0 : 20;
  bar_->setFrame(Rect(0, y, w, 44));
  bar_->setNeedsLayout();  // its band over the status bar follows the bar's place
  if (auto* top = topViewController(); top && top->isViewLoaded()) top->view()->setFrame(contentFrame());
}

void NavigationContainerView::layoutSubviews() {
  // The container lets its controller place the bar and the top view before doing its own layout.
  if (auto* nav = dynamic_cast<NavigationController*>(viewController())) nav->layoutContent();
  ControllerRootView::layoutSubviews();
}

ViewController* NavigationController::visibleViewController() const {
  if (presentedViewController()) return presentedViewController().get();
  return topViewController();
}

void NavigationController::forwardAppearance(bool appearing, bool animated, bool begin) {
  auto* top = topViewController();
  if (!top) return;
  if (begin) top->beginAppearanceTransition(appearing, animated);
  else top->endAppearanceTransition();
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> removed) {
  auto p = std::make_shared<Pending>();
  p->from = from;
  p->to = to;
  p->removed = std::move(removed);
  p->animated = animated;
  // Appearance callbacks are sent only while the navigation controller itself is appearing or has
  // appeared.
  p->appearance = appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing;
  // Before the view is loaded nothing is on screen, so the stack change only releases the removed
  // controllers; loadView shows the new top later.
  if (!isViewLoaded()) {
    for (auto& r : p->removed) r->parent_ = nullptr;
    return;
  }
  if (to) {
    to->view()->setFrame(contentFrame());
    view_->insertSubviewBelow(to->viewPtr(), bar_.get());
  }
  if (p->appearance) {
    // Nothing begins when the top stays the same controller.
    if (from && from != to) from->beginAppearanceTransition(false, animated);
    if (to && from != to) to->beginAppearanceTransition(true, animated);
  }
  bar_->refresh();
  // The stored record lets a later push or pop, or the timer, finish exactly this transition once.
  transitioning_ = p;
  if (animated) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    p->timer = runtime::scheduleTimer(transitionDuration(), false, [weak, p] {
      auto self = std::static_pointer_cast<NavigationController>(weak.lock());
      // The timer finishes only if this same transition is still pending; an earlier
      // finishTransition has already cleared it.
      if (self && self->transitioning_ == p) self->finishTransition();
    });
  } else {
    finishTransition();
  }
}

void NavigationController::finishTransition() {
  auto p = transitioning_;
  if (!p) return;
  transitioning_ = nullptr;
  // Invalidating the timer covers finishing early because of a new push or pop.
  if (p->timer) p->timer->invalidate();
  if (p->from && p->from != p->to && p->from->isViewLoaded()) p->from->view()->removeFromSuperview();
  if (p->appearance) {
    if (p->from && p->from != p->to) p->from->endAppearanceTransition();
    if (p->to && p->from != p->to) p->to->endAppearanceTransition();
  }
  // A removed controller loses its parent only if it was not adopted again in the meantime.
  for (auto& r : p->removed)
    if (r->parent_ == this) r->parent_ = nullptr;
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
  // Null controllers and controllers already on the stack are ignored.
  if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
  // Any running transition ends first so its views and callbacks settle before the stack changes.
  finishTransition();
  std::shared_ptr<ViewController> from = stack_.empty() ? nullptr : stack_.back();
  // No change edits the stack in place: a new one takes the old one's place, so a walk over
  // viewControllers() that pushes or pops as it goes uses freed memory on every run (which the
  // sanitizers report), not only when the vector happens to grow.
  auto next = stack_;
  next.push_back(vc);
  stack_ = std::move(next);
  addChildViewController(vc);
  // The first controller pushed never animates, as there is nothing to move from.
  transition(from, vc, animated && from != nullptr, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  if (stack_.size() <= 1) return nullptr;
  finishTransition();
  auto from = stack_.back();
  stack_ = std::vector<std::shared_ptr<ViewController>>(stack_.begin(), stack_.end() - 1);
  // The popped controller leaves the children at once but keeps its parent until the transition
  // finishes.
  children_.erase(std::remove(children_.begin(), children_.end(), from), children_.end());
  transition(from, stack_.back(), animated, {from});
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* vc,
                                                                                       bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& p) { return p.get() == vc; });
  // An unknown controller, or the current top, pops nothing.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  finishTransition();
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_ = std::vector<std::shared_ptr<ViewController>>(stack_.begin(), it + 1);
  for (auto& p : popped) children_.erase(std::remove(children_.begin(), children_.end(), p), children_.end());
  transition(from, stack_.back(), animated, popped);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
  finishTransition();
  auto from = stack_.empty() ? nullptr : stack_.back();
  std::vector<std::shared_ptr<ViewController>> removed;
  // Controllers missing from the new list are removed; those kept stay children, and new ones are
  // adopted.
  for (auto& old : stack_)
    if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) removed.push_back(old);
  for (auto& r : removed) children_.erase(std::remove(children_.begin(), children_.end(), r), children_.end());
  stack_ = std::move(vcs);
  for (auto& vc : stack_)
    if (vc->parent_ != this) addChildViewController(vc);
  auto to = stack_.empty() ? nullptr : stack_.back();
  // Animation is used only when both an old and a new top exist and they differ.
  transition(from, to, animated && from && to && from != to, removed);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  // The animated flag is not used: the bar shows or hides at once and the next layout resizes the
  // content.
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
  if (view_) view_->setNeedsLayout();
}

bool NavigationController::edgeSwipe() {
  // A swipe pops only when enabled, with more than one controller stacked and no transition
  // running; it returns whether a pop happened.
  if (!interactivePop_ || stack_.size() <= 1 || isTransitioning()) return false;
  return popViewController(true) != nullptr;
}

}  // namespace platform::ui
