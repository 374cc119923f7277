/*
 * Attaches refresh controls to a scroll view and drives them from its changes. When a component is
 * added to a scroll view, willMoveToSuperview registers an observer whose callback passes only the
 * keys in observedKeys to observeValueForKeyPath. The footer and header turn offsets, content
 * sizes and the end of a pan into setState calls. Entering the refreshing state runs
 * executeRefreshingCallback, and the caller leaves it with endRefreshing (or noticeNoMoreData for
 * the footer). The footer keeps its three subviews behind weak pointers and rebuilds them on
 * demand, and it defers inset changes from setHidden to its next drawRect; the animated variants
 * add frame animation to each state.
 */
#include "foundation/ui/refresh_control.h"

#include <algorithm>

#include "foundation/ui/reachability_probe.h"
#include "foundation/ui/zv_toast.h"

using namespace platform::ui;

// ---- base component ----

ZVRefreshComponent::ZVRefreshComponent(Rect frame) : View(frame) {
  setAutoresizingMask(autoresizing::FlexibleWidth);
  setBackgroundColor(Color::clear());
}

// The observer is removed only while the scroll view still lives, which the weak pointer tells;
// the raw scrollView_ pointer cannot tell whether its object has been destroyed.
ZVRefreshComponent::~ZVRefreshComponent() {
  if (auto sv = std::static_pointer_cast<ScrollView>(scrollViewKeep_.lock())) sv->removeObserver(observer_);
}

// Detaches from the previous scroll view first, so moving between scroll views never leaves two
// observers. Any superview that is not a ScrollView, including null on removal, leaves the
// component unattached.
void ZVRefreshComponent::willMoveToSuperview(View* newSuperview) {
  if (auto old = std::static_pointer_cast<ScrollView>(scrollViewKeep_.lock())) old->removeObserver(observer_);
  scrollView_ = nullptr;
  scrollViewKeep_.reset();
  auto* sv = dynamic_cast<ScrollView*>(newSuperview);
  if (!sv) return;
  scrollView_ = sv;
  scrollViewKeep_ = sv->weak_from_this();
  Rect f = frame();
  // Spans the scroll view's width at x 0, keeping its own y and height for subclasses to set.
  setFrame(Rect(0, f.y(), sv->frame().width(), f.height()));
  std::weak_ptr<View> weak = weak_from_this();
  // The callback holds the component weakly, so a component destroyed before the scroll view is
  // skipped, and it forwards only the keys the subclass lists in observedKeys.
  observer_ = sv->addObserver(weak, [weak](ScrollView&, const std::string& key) {
    auto self = std::static_pointer_cast<ZVRefreshComponent>(weak.lock());
    if (!self) return;
    auto keys = self->observedKeys();
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) self->observeValueForKeyPath(key);
  });
}

void ZVRefreshComponent::executeRefreshingCallback() {
  // The strong reference keeps the component alive while the callbacks run, even if one of them
  // drops the last other reference to it.
  auto keep = weak_from_this().lock();
  if (refreshingBlock) refreshingBlock();
  if (refreshingAction_ && !refreshingTarget_.expired()) refreshingAction_(*this);
}

// ---- load-more footer ----

ZVRefreshFooter::ZVRefreshFooter(Rect frame) : ZVRefreshComponent(frame) {
  appearencePercentTriggerAutoRefresh = 1.0;
  automaticallyRefresh_ = true;
  // state_ starts at 0, so this is a real transition and builds all three subviews; inside this
  // constructor the call reaches ZVRefreshFooter::setState even for a subclass.
  setState(ZVRefreshFooterStateIdle);
}

namespace {
// Builds a label filling the footer's current bounds in the footer's font and colour, centred,
// with the given text and visibility.
std::shared_ptr<Label> footerLabel(const ZVRefreshComponent& footer, const char* text, bool hidden) {
  auto l = std::make_shared<Label>(footer.bounds());
  l->setBackgroundColor(Color::clear());
  l->setTextAlignment(TextAlignment::Center);
  l->setFont(footer.font());
  l->setTextColor(footer.textColor());
  l->setText(text);
  l->setHidden(hidden);
  return l;
}
}  // namespace

// Created on first use and held by the footer as a subview; the weak pointer means a removed and
// destroyed label is rebuilt on the next call. Its first visibility follows the current state:
// shown only while refreshing and not stateHidden_.
Label* ZVRefreshFooter::stateLabel() {
  auto l = stateLabel_.lock();
  if (!l) {
    l = footerLabel(*this, "正在加载更多的数据...", state_ != ZVRefreshFooterStateRefreshing || stateHidden_);
    addSubview(l);
    stateLabel_ = l;
  }
  return l.get();
}

// Same lazy scheme; visible at creation only in the no-more-data state.
Label* ZVRefreshFooter::noMoreLabel() {
  auto l = noMoreLabel_.lock();
  if (!l) {
    l = footerLabel(*this, "已经全部加载完毕", state_ != ZVRefreshFooterStateNoMoreData);
    addSubview(l);
    noMoreLabel_ = l;
  }
  return l.get();
}

// Same lazy scheme; visible at creation only in the idle state, and a tap goes through buttonClick
// to the reachability check.
Button* ZVRefreshFooter::loadMoreButton() {
  auto b = loadMoreButton_.lock();
  if (!b) {
    b = Button::make(bounds());
    b->setBackgroundColor(Color::clear());
    b->setTitle(std::string("点击加载更多"));
    b->setTitleColor(textColor());
    b->setTitleFont(font());
    b->setHidden(state_ != ZVRefreshFooterStateIdle);
    ZVRefreshFooter* self = this;  // the button is the footer's subview
    b->addAction(TouchUpInside, [self](Control&) { self->buttonClick(); });
    addSubview(b);
    loadMoreButton_ = b;
  }
  return b.get();
}

// Repeating the current state does nothing, so the callback runs once per entry into refreshing.
// state_ is stored before the views change and before the callback, so the callback already sees
// isRefreshing() and may call endRefreshing or noticeNoMoreData itself. Values outside the three
// states are stored but change no view.
void ZVRefreshFooter::setState(int state) {
  if (state == state_) return;
  state_ = state;
  switch (state) {
    case ZVRefreshFooterStateIdle:
      noMoreLabel()->setHidden(true);
      stateLabel()->setHidden(true);
      loadMoreButton()->setHidden(false);
      break;
    case ZVRefreshFooterStateRefreshing:
      loadMoreButton()->setHidden(true);
      noMoreLabel()->setHidden(true);
      if (!stateHidden_) stateLabel()->setHidden(false);
      executeRefreshingCallback();
      break;
    case ZVRefreshFooterStateNoMoreData:
      loadMoreButton()->setHidden(true);
      stateLabel()->setHidden(true);
      noMoreLabel()->setHidden(false);
      break;
    default: break;
  }
}

// An empty optional leaves the text unchanged; the state picks the view: the button's title for
// idle, the state label for refreshing, the no-more label for no more data; other states are
// ignored.
void ZVRefreshFooter::setTitle(const std::optional<std::string>& title, int state) {
  if (!title) return;
  switch (state) {
    case ZVRefreshFooterStateIdle: loadMoreButton()->setTitle(*title); break;
    case ZVRefreshFooterStateRefreshing: stateLabel()->setText(*title); break;
    case ZVRefreshFooterStateNoMoreData: noMoreLabel()->setText(*title); break;
    default: break;
  }
}

// Stores the colour in the base first, so labels created later pick it up through footerLabel,
// then recolours the existing views, creating any missing.
void ZVRefreshFooter::setTextColor(Color c) {
  ZVRefreshComponent::setTextColor(c);
  stateLabel()->setTextColor(c);
  loadMoreButton()->setTitleColor(c);
  noMoreLabel()->setTextColor(c);
}

// Same order as setTextColor, for the font.
void ZVRefreshFooter::setFont(const Font& f) {
  ZVRefreshComponent::setFont(f);
  loadMoreButton()->setTitleFont(f);
  noMoreLabel()->setFont(f);
  stateLabel()->setFont(f);
}

// The flag also decides whether entering refreshing shows the state label, and the animated
// footer's layout measures the label only when it is not hidden, hence the relayout.
void ZVRefreshFooter::setStateHidden(bool hidden) {
  stateHidden_ = hidden;
  stateLabel()->setHidden(hidden);
  setNeedsLayout();
}

// After the base attaches, the footer takes 44 points and the bottom inset grows by the same 44,
// so the footer placed at the content's end can be scrolled into view.
void ZVRefreshFooter::willMoveToSuperview(View* newSuperview) {
  ZVRefreshComponent::willMoveToSuperview(newSuperview);
  ScrollView* sv = scrollView();
  if (!sv) return;
  Rect f = frame();
  setFrame(Rect(f.x(), f.y(), f.width(), 44));
  Insets in = sv->contentInset();
  in.bottom += 44;
  sv->setContentInset(in);
  adjustFrameWithContentSize();
}

void ZVRefreshFooter::adjustFrameWithContentSize() {
  if (ScrollView* sv = scrollView()) {
    Rect f = frame();
    setFrame(Rect(f.x(), sv->contentSize().height, f.width(), f.height()));
  }
}

// Nothing happens while the footer is non-interactive, nearly transparent (alpha up to 0.01) or
// hidden. Loading starts only from idle, but a content size change repositions the footer in every
// state.
void ZVRefreshFooter::observeValueForKeyPath(const std::string& key) {
  if (!isUserInteractionEnabled() || alpha() <= 0.01 || isHidden()) return;
  ScrollView* sv = scrollView();
  if (!sv) return;
  if (state_ == ZVRefreshFooterStateIdle) {
    if (key == "pan.state" && sv->panGestureRecognizer()->state() == GestureState::Ended) {
      Insets in = sv->contentInset();
      double contentH = sv->contentSize().height, H = sv->frame().height();
      // When content and top inset fit in the view, any release above the resting offset -top
      // counts; otherwise the release must pass content height plus bottom inset minus view
      // height. Example: content 1000, view 600, bottom inset 44 give 444, so letting go at 450
      // starts loading.
      double threshold = in.top + contentH <= H ? -in.top : contentH + in.bottom - H;
      if (sv->contentOffset().y > threshold) guardedBegin();
    } else if (key == "contentOffset" && automaticallyRefresh_) {
      adjustStateWithContentOffset();
    }
  }
  if (key == "contentSize") adjustFrameWithContentSize();
}

void ZVRefreshFooter::adjustStateWithContentOffset() {
  ScrollView* sv = scrollView();
  // A y of 0 means the footer has not been placed below any content, as with an empty content
  // size.
  if (!sv || frame().y() == 0) return;
  Insets in = sv->contentInset();
  double contentH = sv->contentSize().height, H = sv->frame().height(), h = frame().height();
  // Content that fits in the view never auto-refreshes; only the pan release can start it.
  if (in.top + contentH <= H) return;
  // appearencePercentTriggerAutoRefresh is the fraction of the footer that must be scrolled into
  // view. Example: content 1000, view 600, footer 44, bottom inset 44: the footer starts to show
  // past 400; at 1.0 the limit is 444, at 0.5 it is 422.
  if (sv->contentOffset().y > contentH - H + h * appearencePercentTriggerAutoRefresh + in.bottom - h) guardedBegin();
}

void ZVRefreshFooter::buttonClick() { guardedBegin(); }

void ZVRefreshFooter::guardedBegin() {
  // A reachability of 0 refuses the start with a one-second toast and leaves the footer idle. The
  // pan release, the automatic trigger and the button come through here; beginRefreshing called
  // directly does not.
  if (zv::currentReachability() == 0) {
    ZVToast::showWithText("网络失去连接...", 1.0);
    return;
  }
  beginRefreshing();
}

// The previous visibility and height are captured now, and the inset change is queued for the next
// drawRect, which setNeedsDisplay requests. Going hidden resets to idle and removes the height
// from the bottom inset; showing adds it back and repositions the footer; an unchanged visibility
// queues a block that does nothing.
void ZVRefreshFooter::setHidden(bool hidden) {
  bool wasHidden = isHidden();
  double h = frame().height();
  willExecuteBlocks_.push_back([this, wasHidden, hidden, h] {
    ScrollView* sv = scrollView();
    if (!wasHidden && hidden) {
      setState(ZVRefreshFooterStateIdle);
      if (sv) {
        Insets in = sv->contentInset();
        in.bottom -= h;
        sv->setContentInset(in);
      }
    } else if (wasHidden && !hidden) {
      if (sv) {
        Insets in = sv->contentInset();
        in.bottom += h;
        sv->setContentInset(in);
      }
      adjustFrameWithContentSize();
    }
  });
  setNeedsDisplay();
  ZVRefreshComponent::setHidden(hidden);
}

void ZVRefreshFooter::drawRect(GraphicsContext& ctx, const Rect& rect) {
  ZVRefreshComponent::drawRect(ctx, rect);
  // The queue is moved out before running, so blocks queued by a running block wait for the next
  // draw instead of changing the vector being iterated; clear() gives the moved-from vector a
  // known empty state.
  auto blocks = std::move(willExecuteBlocks_);
  willExecuteBlocks_.clear();
  for (auto& b : blocks) b();
}

void ZVRefreshFooter::layoutSubviews() {
  // All three views fill the footer and overlap; setState decides which one shows, and the
  // accessors create any that are missing.
  for (View* v : std::initializer_list<View*>{stateLabel(), noMoreLabel(), loadMoreButton()}) v->setFrame(bounds());
}

// ---- animated footer ----

ZVRefreshGifFooter::ZVRefreshGifFooter(Rect frame) : ZVRefreshFooter(frame) {
  // The base constructor's setState(Idle) has already run and reached only
  // ZVRefreshFooter::setState, so gif_ is not touched before it exists.
  gif_ = std::make_shared<ImageView>();
  gif_->setContentMode(ContentMode::Center);
  gif_->setHidden(true);
  addSubview(gif_);
}

// For the current state the animation is reapplied through setState: the base call returns early
// on the same state, so no callback reruns, but the frame part runs again.
void ZVRefreshGifFooter::setImages(std::vector<ImagePtr> images, int state, double duration) {
  images_[state] = std::move(images);
  durations_[state] = duration;
  if (state == this->state()) setState(state);
}

// The base transition comes first. Frames show only while refreshing with images for that state;
// anything else stops and hides them. A duration of 0 or less means 0.1 seconds per frame, so four
// frames play in 0.4 seconds.
void ZVRefreshGifFooter::setState(int s) {
  ZVRefreshFooter::setState(s);
  auto it = images_.find(s);
  if (s != ZVRefreshFooterStateRefreshing || it == images_.end() || it->second.empty()) {
    gif_->stopAnimating();
    gif_->setHidden(true);
    return;
  }
  gif_->setHidden(false);
  gif_->stopAnimating();
  gif_->setAnimationImages(it->second);
  double d = durations_[s];
  gif_->setAnimationDuration(d > 0 ? d : it->second.size() * 0.1);
  gif_->startAnimating();
}

void ZVRefreshGifFooter::layoutSubviews() {
  ZVRefreshFooter::layoutSubviews();
  // Places the frames left of the centred state text with a 10-point gap. Example: width 320 and
  // text 100 wide give 160 - 50 - 10 = 100, so the view spans x 0 to 100 with its image
  // right-aligned against the text; with the state hidden the width is 150, and negatives clamp to
  // 0.
  double textW = isStateHidden() ? 0 : measureLine(stateLabel()->text(), stateLabel()->font()).width;
  double w = bounds().width() / 2 - textW / 2 - 10;
  gif_->setFrame(Rect(0, 0, std::max(0.0, w), bounds().height()));
  gif_->setContentMode(ContentMode::Right);
}

// ---- pull-down header ----

ZVRefreshHeader::ZVRefreshHeader(Rect frame) : ZVRefreshComponent(frame) {}

// Sits just above the content, at y -54 with its height of 54, where pulling down reveals it.
void ZVRefreshHeader::willMoveToSuperview(View* newSuperview) {
  ZVRefreshComponent::willMoveToSuperview(newSuperview);
  if (ScrollView* sv = scrollView()) setFrame(Rect(0, -kHeight, sv->frame().width(), kHeight));
}

// While refreshing no scroll change moves the state; only setState (endRefreshing) leaves it.
// pullingY is the offset at which the header is fully revealed: with a top inset of 64 it is -118.
void ZVRefreshHeader::observeValueForKeyPath(const std::string& key) {
  ScrollView* sv = scrollView();
  if (!sv || isHidden() || state_ == ZVRefreshHeaderStateRefreshing) return;
  double pullingY = -sv->contentInset().top - kHeight;
  double y = sv->contentOffset().y;
  // Only drags move between idle and pulling, so offsets from deceleration or code do not; pulling
  // past -118 arms it and going back above disarms it.
  if (key == "contentOffset" && sv->isDragging()) {
    if (state_ == ZVRefreshHeaderStateIdle && y < pullingY) setState(ZVRefreshHeaderStatePulling);
    else if (state_ == ZVRefreshHeaderStatePulling && y >= pullingY) setState(ZVRefreshHeaderStateIdle);
  } else if (key == "pan.state" && sv->panGestureRecognizer()->state() == GestureState::Ended &&
             state_ == ZVRefreshHeaderStatePulling) {
    setState(ZVRefreshHeaderStateRefreshing);
  }
}

// Entering refreshing saves the top inset and adds the header's height so it stays in view,
// scrolling to it unless a drag is in progress. Leaving refreshing restores the saved inset and
// scrolls back if the content sits above the new resting offset. Example: inset 64 becomes 118
// with offset -118; ending restores 64 and moves -118 to -64.
void ZVRefreshHeader::setState(int s) {
  if (s == state_) return;
  int old = state_;
  state_ = s;
  ScrollView* sv = scrollView();
  if (s == ZVRefreshHeaderStateRefreshing) {
    if (sv) {
      Insets in = sv->contentInset();
      insetTopBeforeRefresh_ = in.top;
      in.top += kHeight;
      sv->setContentInset(in);
      if (!sv->isDragging()) sv->setContentOffset({sv->contentOffset().x, -in.top});
    }
    // Runs even with no scroll view attached, in which case no inset was saved.
    executeRefreshingCallback();
  } else if (old == ZVRefreshHeaderStateRefreshing && sv) {
    Insets in = sv->contentInset();
    in.top = insetTopBeforeRefresh_;
    sv->setContentInset(in);
    if (sv->contentOffset().y < -in.top) sv->setContentOffset({sv->contentOffset().x, -in.top});
  }
}

ZVRefreshGifHeader::ZVRefreshGifHeader(Rect frame) : ZVRefreshHeader(frame) {
  gif_ = std::make_shared<ImageView>();
  gif_->setContentMode(ContentMode::Center);
  addSubview(gif_);
}

void ZVRefreshGifHeader::setImages(std::vector<ImagePtr> images, int s, double duration) {
  images_[s] = std::move(images);
  durations_[s] = duration;
  if (s == state()) showImages();
}

// States without images get a static empty vector, so the returned reference stays valid after the
// call.
const std::vector<ImagePtr>& ZVRefreshGifHeader::imagesForState(int s) const {
  static const std::vector<ImagePtr> none;
  auto it = images_.find(s);
  return it == images_.end() ? none : it->second;
}

// The images are shown again even when the base call ignores a repeated state.
void ZVRefreshGifHeader::setState(int s) {
  ZVRefreshHeader::setState(s);
  showImages();
}

// With no images for the state nothing new is set and any animation stays stopped; one image is
// shown still; several animate at 0.1 seconds per frame unless a positive duration was set.
void ZVRefreshGifHeader::showImages() {
  const auto& images = imagesForState(state());
  gif_->stopAnimating();
  if (images.empty()) return;
  if (images.size() == 1) {
    gif_->setImage(images.front());
    return;
  }
  gif_->setAnimationImages(images);
  double d = durations_[state()];
  gif_->setAnimationDuration(d > 0 ? d : images.size() * 0.1);
  gif_->startAnimating();
}

void ZVRefreshGifHeader::layoutSubviews() { gif_->setFrame(bounds()); }

namespace zv {
// Idle and pulling get one still image each; refreshing gets four frames with the default
// duration, 0.4 seconds.
void setRefreshHeaderZVGif(ZVRefreshGifHeader& header) {
  header.setImages({Image::named("img_mj_stateIdle")}, ZVRefreshHeaderStateIdle);
  header.setImages({Image::named("img_mj_statePulling")}, ZVRefreshHeaderStatePulling);
  std::vector<ImagePtr> refreshing;
  for (const char* n : {"img_mj_stateRefreshing_01", "img_mj_stateRefreshing_02", "img_mj_stateRefreshing_03",
                        "img_mj_stateRefreshing_04"})
    refreshing.push_back(Image::named(n));
  header.setImages(refreshing, ZVRefreshHeaderStateRefreshing);
}
}  // namespace zv
