/*
 * Shows and hides the violation overlay's two panels, a red warning panel and a green pass panel.
 * The constructor builds both panels, and the view keeps only weak handles to them. init then
 * attaches the close button's action. showWithType fills in the warning and shows it. hideWithType
 * either removes the overlay at once or swaps to the pass panel and schedules removal on a timer.
 * layoutSubviews sizes each panel from its content through the virtual layoutWarningContent, which
 * the landscape subclass overrides to show a picture instead of text.
 */
#include "live/zv_illegal_views.h"

#include "foundation/ui/zv_color.h"
#include "platform/ui/image.h"

using namespace platform::ui;

namespace {

// Wrapping is unlimited (zero lines), so layoutSubviews can take a label's full height from
// sizeThatFits and the panels grow instead of truncating.
std::shared_ptr<Label> panelLabel(const std::string& text) {
  auto l = std::make_shared<Label>();
  l->setText(text);
  l->setFont(Font::system(14));
  l->setTextColor(Color::white());
  l->setNumberOfLines(0);
  l->setTextAlignment(TextAlignment::Center);
  return l;
}

}  // namespace

// The layout resource: the warning panel (a red band with the text) and the pass panel (a green
// band with its wording and a close button).
ZVPortraitIllegalView::ZVPortraitIllegalView(FromNib) : View(Rect(0, 0, 375, 667)) {
  // Starts hidden; only showWithType makes the overlay visible.
  setBackgroundColor(Color::clear());
  setHidden(true);
  auto owner = std::make_shared<View>();
  owner->setBackgroundColor(Color(0.78, 0.12, 0.12, 0.88));
  owner->setCornerRadius(8);
  auto text = panelLabel(kDefaultWarning);
  owner->addSubview(text);
  addSubview(owner);
  // The subview tree retains the panels while these members are weak, so every later use locks
  // them and tolerates null.
  viewOwner = owner;
  ownerLb = text;

  auto pass = std::make_shared<View>();
  pass->setBackgroundColor(Color(0.13, 0.55, 0.25, 0.9));
  pass->setCornerRadius(8);
  pass->setHidden(true);
  auto passText = panelLabel("直播内容已恢复正常，警告已解除");
  // The pass text and close button have no members; wired and layoutSubviews find them by these
  // identifiers.
  passText->setIdentifier("passText");
  pass->addSubview(passText);
  auto close = Button::make();
  close->setTitle(std::string("知道了"));
  close->setTitleFont(Font::system(14));
  close->setTitleColor(Color::white());
  close->setIdentifier("passClose");
  pass->addSubview(close);
  addSubview(pass);
  viewOwnerPass = pass;
}

void ZVPortraitIllegalView::awakeFromNib() {
  View::awakeFromNib();
}

ZVPortraitIllegalView::~ZVPortraitIllegalView() { dismissTimer_.invalidate(); }

namespace {

// addTarget needs a shared pointer to the view, which exists only once loadFromNib returns, so the
// close action is attached here rather than in the constructor.
template <class T>
std::shared_ptr<T> wired(std::shared_ptr<T> view) {
  if (auto pass = view->viewOwnerPass.lock()) {
    if (auto* close = dynamic_cast<Button*>(pass->viewWithIdentifier("passClose"))) {
      // If the button is missing or is not a Button, no action is attached and the pass panel can
      // only go away through its timer.
      close->addTarget<ZVPortraitIllegalView>(view, TouchUpInside,
                                              [](ZVPortraitIllegalView& v, Control& c) { v.passViewDismiss(&c); });
    }
  }
  return view;
}

}  // namespace

std::shared_ptr<ZVPortraitIllegalView> ZVPortraitIllegalView::init() {
  return wired(loadFromNib<ZVPortraitIllegalView>());
}

void ZVPortraitIllegalView::showWarningPanel() {
  // A new warning outlives the removal a previous pass scheduled.
  dismissTimer_.invalidate();
  dismissTimer_ = {};
  if (auto v = viewOwner.lock()) v->setHidden(false);
  if (auto v = viewOwnerPass.lock()) v->setHidden(true);
  setNeedsLayout();
}

void ZVPortraitIllegalView::showWithType(uint64_t, const std::string& content) {
  setHidden(false);
  // The type argument is ignored; empty content falls back to kDefaultWarning.
  if (auto l = ownerLb.lock()) l->setText(content.empty() ? kDefaultWarning : content);
  showWarningPanel();
}

void ZVPortraitIllegalView::hideWithType(uint64_t type) {
  // Only type 3 swaps to the pass panel; every other type removes the overlay immediately.
  if (type != 3) {
    dismiss();
    return;
  }
  if (auto v = viewOwner.lock()) v->setHidden(true);
  if (auto v = viewOwnerPass.lock()) v->setHidden(false);
  // Cancelling first means a repeated type-3 call restarts the countdown instead of leaving two
  // timers.
  dismissTimer_.invalidate();
  // The closure holds a strong reference, so the overlay lives for the full kPassSeconds (30 s)
  // and dismiss runs on the main run loop.
  auto self = std::static_pointer_cast<ZVPortraitIllegalView>(shared_from_this());
  dismissTimer_ = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::duration<double>(kPassSeconds), false,
                                                                    [self] { self->dismiss(); });
}

void ZVPortraitIllegalView::dismiss() {
  // Cancelling here keeps a pending pass timer from firing after a manual close.
  dismissTimer_.invalidate();
  dismissTimer_ = {};
  setHidden(true);
  removeFromSuperview();
}

void ZVPortraitIllegalView::passViewDismiss(Control*) { dismiss(); }

namespace {
constexpr double kSideMargin = 20, kMaxPanelWidth = 420, kPadding = 12, kGap = 8;
constexpr double kCloseMinWidth = 100, kCloseMinHeight = 30;
}  // namespace

// Both panels take their height from their text, so a long notice is never cut.
void ZVPortraitIllegalView::layoutSubviews() {
  View::layoutSubviews();
  const double W = bounds().width();
  // Portrait width 375 gives panelW = min(335, 420) = 335, inner 311 and x 20; landscape 667 gives
  // 420 and x 123.5. The top sits at 30% of the height.
  const double panelW = std::min(W - 2 * kSideMargin, kMaxPanelWidth);
  const double inner = panelW - 2 * kPadding, x = (W - panelW) / 2, top = bounds().height() * 0.3;
  if (auto owner = viewOwner.lock()) {
    const double content = layoutWarningContent(inner);
    owner->setFrame(Rect(x, top, panelW, content + 2 * kPadding));
  }
  if (auto pass = viewOwnerPass.lock()) {
    double y = kPadding;
    if (auto* text = dynamic_cast<Label*>(pass->viewWithIdentifier("passText"))) {
      const Size t = text->sizeThatFits({inner, 0});
      text->setFrame(Rect(kPadding, y, inner, t.height));
      y += t.height + kGap;
    }
    if (auto* close = pass->viewWithIdentifier("passClose")) {
      const Size c = close->sizeThatFits({inner, 0});
      // The button is at least 100 wide but never wider than inner; a 56-point title gives 56 + 24
      // = 80, so it becomes 100.
      const double w = std::min(inner, std::max(kCloseMinWidth, c.width + 2 * kPadding));
      const double h = std::max(kCloseMinHeight, c.height + kGap);
      close->setFrame(Rect((panelW - w) / 2, y, w, h));
      y += h;
    }
    pass->setFrame(Rect(x, top, panelW, y + kPadding));
  }
}

double ZVPortraitIllegalView::layoutWarningContent(double width) {
  auto text = ownerLb.lock();
  // A hidden or missing label adds no height, leaving a 24-point panel of padding.
  if (!text || text->isHidden()) return 0;
  const Size s = text->sizeThatFits({width, 0});
  text->setFrame(Rect(kPadding, kPadding, width, s.height));
  return s.height;
}

ZVLandscapeIllegalView::ZVLandscapeIllegalView(FromNib f) : ZVPortraitIllegalView(f) {
  setFrame(Rect(0, 0, 667, 375));
  auto image = std::make_shared<ImageView>(Image::named("直播违规警告"));
  image->setHidden(true);
  if (auto owner = viewOwner.lock()) owner->addSubview(image);
  viewOwnerImageView = image;
}

std::shared_ptr<ZVLandscapeIllegalView> ZVLandscapeIllegalView::init() {
  return wired(loadFromNib<ZVLandscapeIllegalView>());
}

void ZVLandscapeIllegalView::showWithType(uint64_t, const std::string& content) {
  setHidden(false);
  // Unlike portrait, empty content has no default text: the picture shows and the label hides.
  const bool text = !content.empty();
  if (auto image = viewOwnerImageView.lock()) image->setHidden(text);
  if (auto l = ownerLb.lock()) {
    l->setHidden(!text);
    if (text) l->setText(content);
  }
  showWarningPanel();
}

double ZVLandscapeIllegalView::layoutWarningContent(double width) {
  auto image = viewOwnerImageView.lock();
  // Uses the label layout whenever the picture is absent or hidden.
  if (!image || image->isHidden()) return ZVPortraitIllegalView::layoutWarningContent(width);
  image->setContentMode(ContentMode::ScaleAspectFit);
  image->setFrame(Rect(kPadding, kPadding, width, kWarningImageHeight));
  return kWarningImageHeight;
}
