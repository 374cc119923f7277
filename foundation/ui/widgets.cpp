/*
 * Custom controls built on the platform's views, each reachable from two entry paths: the frame
 * constructor applies its look at once, while the nib constructor does nothing and leaves the look
 * to awakeFromNib. The two alignment buttons turn image and title sizes into edge insets, and redo
 * the layout whenever the title, the image, the bounds or the gap change, but only once ready_ is
 * set. The placeholder view shows or hides a label, driven by text-change notifications and by
 * setText.
 */
#include "foundation/ui/widgets.h"

#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/store/notification_center.h"

using namespace platform::ui;

// ---- corner button ----

ZVCornerButton::ZVCornerButton(Rect frame) : Button(frame) { applyLook(4); }

void ZVCornerButton::awakeFromNib() {
  Button::awakeFromNib();
  // Nib-loaded buttons skip the code constructor's look, so it is applied here with radius 6
  // instead of the 4 used in code.
  applyLook(6);
}

void ZVCornerButton::applyLook(double radius) {
  setCornerRadius(radius);
  setClipsToBounds(true);
  titleLabel()->setFont(Font::system(12));
  setTitleColor(Color::white());
  Size size = bounds().size;
  // Each state gets a solid image sized from the bounds at this call, so the images are built once
  // and do not follow later resizes.
  setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("ec6941"), size), control_state::Normal);
  setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("c75937"), size), control_state::Highlighted);
  setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("999999"), size), control_state::Disabled);
}

// ---- side-by-side button ----

HorizontalAlignButton::HorizontalAlignButton(Rect frame) : Button(frame) { settingView(); }

void HorizontalAlignButton::awakeFromNib() {
  Button::awakeFromNib();
  settingView();
}

void HorizontalAlignButton::settingView() {
  gap_ = 5;
  setContentVerticalAlignment(VerticalAlignment::Center);
  setContentHorizontalAlignment(HorizontalAlignment::Left);
  // ready_ gates the change hooks, so title, image or size changes made before this point trigger
  // no layout.
  ready_ = true;
  updateContentOffset();
}

void HorizontalAlignButton::setGap(double g) {
  gap_ = g;
  if (ready_) updateContentOffset();
}

void HorizontalAlignButton::titleOrImageChanged() {
  if (ready_) updateContentOffset();
}

void HorizontalAlignButton::boundsSizeChanged(Size old) {
  Button::boundsSizeChanged(old);
  if (ready_) updateContentOffset();
}

void HorizontalAlignButton::updateContentOffset() {
  double W = bounds().width();
  auto img = currentImage();
  double i = img ? img->size().width : 0;
  const std::string& title = titleLabel()->text();
  double t = title.empty() ? 0 : zv::textSizeWithFont(title, titleLabel()->font()).width;
  double g = gap_;
  // m is the free width on each side of the title-gap-image group, e.g. W=100, i=20, t=40, g=5
  // gives m=17.5.
  double m = (W - (i + t + g)) / 2;
  // With left alignment the image starts at x=0 and the title at x=i, so the image moves right by
  // g+t+m and the title by m-i. In the example the title spans 17.5–57.5 and the image 62.5–82.5,
  // leaving 17.5 on both sides.
  setImageEdgeInsets({0, g + t + m, 0, -(g + t + m)});
  setTitleEdgeInsets({0, m - i, 0, -(m - i)});
}

// ---- stacked button ----

VerticalAlignButton::VerticalAlignButton(Rect frame) : Button(frame) { settingView(); }

void VerticalAlignButton::awakeFromNib() {
  Button::awakeFromNib();
  settingView();
}

void VerticalAlignButton::settingView() {
  setContentVerticalAlignment(VerticalAlignment::Top);
  setContentHorizontalAlignment(HorizontalAlignment::Left);
  ready_ = true;
  updateContentOffset();
}

void VerticalAlignButton::titleOrImageChanged() {
  if (ready_) updateContentOffset();
}

void VerticalAlignButton::boundsSizeChanged(Size old) {
  Button::boundsSizeChanged(old);
  if (ready_) updateContentOffset();
}

void VerticalAlignButton::updateContentOffset() {
  double W = bounds().width(), H = bounds().height();
  auto img = currentImage();
  Size is = img ? img->size() : Size{};
  const std::string& title = titleLabel()->text();
  Size ts = title.empty() ? Size{} : zv::textSizeWithFont(title, titleLabel()->font());
  // s is one of three equal vertical spaces, e.g. H=90, an image 40 high and a title 20 high give
  // s=10: the image spans y 10–50, the title 60–80, with 10 left below.
  double s = (H - is.height - ts.height) / 3;
  setImageEdgeInsets({s, (W - is.width) / 2, 0, 0});
  // The title's default x is just after the image, so subtracting is.width centres it; its top
  // lands one space s below the image's bottom.
  setTitleEdgeInsets({is.height + 2 * s, (W - ts.width) / 2 - is.width, 0, 0});
}

// ---- placeholder text view ----

PlaceholderTextView::PlaceholderTextView(Rect frame) : TextView(frame) { setUp(); }

PlaceholderTextView::~PlaceholderTextView() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (label_) label_->removeFromSuperview();
}

void PlaceholderTextView::awakeFromNib() {
  TextView::awakeFromNib();
  setUp();
}

// Runs from the frame constructor or from awakeFromNib; it registers the text-change observer and
// rebuilds the label, removing any label left from an earlier run.
void PlaceholderTextView::setUp() {
  PlaceholderTextView* self = this;  // the observer goes in the destructor
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kTextViewDidChangeNotification, [self](const platform::Notification&) { self->DidChange(); }, this);
  placeholderColor_ = Color::lightGray();
  if (label_) label_->removeFromSuperview();
  label_ = std::make_shared<Label>(Rect(5, 2, frame().width() - 10, 30));
  label_->setFont(placeholderFont_ ? *placeholderFont_ : font());
  label_->setTextColor(placeholderColor_);
  label_->setText(placeholder_);
  // The label is hidden whenever the view holds text, so a view that already has text starts
  // without the placeholder.
  label_->setHidden(!text().empty());
  addSubview(label_);
}

void PlaceholderTextView::setPlaceholder(const std::string& p) {
  placeholder_ = p;
  // label_ is created in setUp, so this setter and the two below rely on setUp having run.
  label_->setText(p);
  label_->setHidden(!text().empty());
}

void PlaceholderTextView::setPlaceholderColor(Color c) {
  placeholderColor_ = c;
  label_->setTextColor(c);
}

void PlaceholderTextView::setPlaceholderFont(const Font& f) {
  placeholderFont_ = f;
  label_->setFont(f);
}

void PlaceholderTextView::DidChange() { label_->setHidden(!text().empty()); }

void PlaceholderTextView::setText(const std::string& t) {
  TextView::setText(t);
  // label_ is null until setUp has run, so text set before that skips the placeholder update.
  if (label_) DidChange();
}

// ---- separator ----

ZVSeperatorView::ZVSeperatorView(Rect frame) : Control(frame) {}

void ZVSeperatorView::awakeFromNib() {
  Control::awakeFromNib();
  // Only nib-loaded separators get this light grey; one built in code keeps a null colour, which
  // drawRect strokes as black.
  lineColor_ = Color::rgb255(221, 221, 221);
}

void ZVSeperatorView::setLineColor(Color c) {
  lineColor_ = c;
  setNeedsDisplay();
}

void ZVSeperatorView::setLinePosition(unsigned mask) {
  linePosition_ = mask;
  setNeedsDisplay();
}

void ZVSeperatorView::setPositonType(unsigned type) {
  positonType_ = type;
  // Type 0 maps to mask 1 (top), 1 to 5 (top and bottom), 2 to 4 (bottom); any other type is
  // stored but leaves the mask unchanged.
  switch (type) {
    case 0: setLinePosition(1); break;
    case 1: setLinePosition(5); break;
    case 2: setLinePosition(4); break;
    default: break;
  }
}

Path ZVSeperatorView::pathLineFrom(Point from, Point to) { return Path::line(from, to); }

void ZVSeperatorView::drawRect(GraphicsContext& ctx, const Rect& rect) {
  Control::drawRect(ctx, rect);
  double w = frame().width(), h = frame().height();
  // Only bits 1 and 4 are read; any other bit draws nothing.
  if (linePosition_ & 1) ctx.addPath(pathLineFrom({0, 0}, {w, 0}));
  // The bottom line lies level on the bottom edge, as the top one does on the top edge.
  if (linePosition_ & 4) ctx.addPath(pathLineFrom({0, h}, {w, h}));
  ctx.setStrokeColor(lineColor_.isNull() ? Color::black() : lineColor_);
  ctx.setLineWidth(1);
  ctx.strokePath();
  // While pressed, the whole bounds are filled grey after the lines have been stroked.
  if (isHighlighted()) {
    ctx.setFillColor(Color(0.85, 0.85, 0.85, 1));
    ctx.fillRect(bounds());
  }
}

void ZVSeperatorView::setHighlighted(bool h) {
  Control::setHighlighted(h);
  setNeedsDisplay();
}

void ZVSeperatorView::touchesBegan(const Touches& t) {
  // The highlight changes before the base handler runs; setHighlighted requests a redraw, so the
  // grey appears and clears with the touch.
  setHighlighted(true);
  Control::touchesBegan(t);
}

void ZVSeperatorView::touchesEnded(const Touches& t) {
  setHighlighted(false);
  Control::touchesEnded(t);
}

void ZVSeperatorView::touchesCancelled(const Touches& t) {
  setHighlighted(false);
  Control::touchesCancelled(t);
}

// ---- underlined button ----

void HyperlinksButton::setLineColor(Color c) {
  lineColor_ = c;
  setNeedsDisplay();
}

void HyperlinksButton::drawRect(GraphicsContext& ctx, const Rect& rect) {
  Button::drawRect(ctx, rect);
  Rect f = titleLabel()->frame();
  double d = titleLabel()->font().descender();
  // A null colour leaves the context's current stroke colour in place.
  if (!lineColor_.isNull()) ctx.setStrokeColor(lineColor_);
  // The font's descender, negative for most fonts, lifts the line from the label's bottom toward
  // the baseline, and the line then sits 2 points below that.
  double y = f.y() + f.height() + d + 2;
  ctx.addLine({f.x(), y}, {f.x() + f.width(), y});
  ctx.strokePath();
}

// ---- touch pass-through ----

View* ZVTouchFilteredView::hitTest(Point p) {
  // A touch landing on this view but on none of its subviews returns null, so it falls through to
  // the views behind; subviews still receive their touches.
  View* v = View::hitTest(p);
  return v == this ? nullptr : v;
}
