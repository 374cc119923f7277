/*
 * A button that shows a title and a picture for each control state, on a shared label and image
 * view that are its subviews, over a background picture it draws itself. Every setter stores its
 * value per state and calls refresh(), which reads the values for the current state through the
 * fallback rules and pushes them into the label and image view. Layout then places the picture and
 * the title side by side inside the content rectangle, following the content alignments and each
 * one's insets.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

// The image view is added before the label, so the title is drawn above the picture where they
// overlap.
Button::Button(Rect frame, Type type) : Control(frame), type_(type) {
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::system(type == Type::System ? 15 : 18));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setLineBreakMode(LineBreak::TruncateMiddle);
  imageView_ = std::make_shared<ImageView>();
  imageView_->setContentMode(ContentMode::Center);
  addSubview(imageView_);
  addSubview(titleLabel_);
  // The label holds a callback into this button, so the destructor clears it: the label is shared
  // and may outlive the button.
  titleLabel_->contentObserver = [this] {
    setNeedsLayout();
    titleOrImageChanged();
  };
  // Only the normal state gets a colour; other states fall back to it through pick().
  titleColors_[control_state::Normal] =
      type == Type::System ? Color(0, 122 / 255.0, 1.0, 1.0) : Color::white();
}

Button::~Button() { titleLabel_->contentObserver = nullptr; }

std::shared_ptr<Button> Button::make(Rect frame, Type type) { return std::make_shared<Button>(frame, type); }

template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
  auto it = m.find(state);
  return it == m.end() ? nullptr : &it->second;
}

void Button::setTitle(const std::optional<std::string>& title, unsigned state) {
  // An empty optional removes the state's title, so the state falls back to another one's.
  if (title) titles_[state] = *title;
  else titles_.erase(state);
  refresh();
}

void Button::setTitleColor(Color color, unsigned state) {
  titleColors_[state] = color;
  refresh();
}

void Button::setImage(ImagePtr image, unsigned state) {
  if (image) images_[state] = std::move(image);
  else images_.erase(state);
  refresh();
}

void Button::setBackgroundImage(ImagePtr image, unsigned state) {
  if (image) backgrounds_[state] = std::move(image);
  else backgrounds_.erase(state);
  refresh();
}

void Button::setTitleFont(const Font& font) {
  titleLabel_->setFont(font);
  refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
  auto* t = lookup(titles_, state);
  return t ? std::optional<std::string>(*t) : std::nullopt;
}
Color Button::titleColorForState(unsigned state) const {
  auto* c = lookup(titleColors_, state);
  return c ? *c : Color();
}
ImagePtr Button::imageForState(unsigned state) const {
  auto* i = lookup(images_, state);
  return i ? *i : nullptr;
}
ImagePtr Button::backgroundImageForState(unsigned state) const {
  auto* i = lookup(backgrounds_, state);
  return i ? *i : nullptr;
}

namespace {
// The state's own value, else (for combined states) highlighted or selected alone, else normal.
template <class T, class Get>
T pick(unsigned state, Get get, T none) {
  // For Highlighted|Selected the order tried is the combined state, Selected, Highlighted, then
  // Normal, so selected wins over highlighted. When a bit is absent, the state itself is tried
  // again in its place.
  for (unsigned s : {state, state & control_state::Selected ? control_state::Selected : state,
                     state & control_state::Highlighted ? control_state::Highlighted : state,
                     control_state::Normal}) {
    T v = get(s);
    if (!(v == none)) return v;
  }
  return none;
}
}  // namespace

std::string Button::currentTitle() const {
  // Titles look only at the state itself, Selected, then Normal, so a highlighted button with no
  // title of its own shows the normal one.
  for (unsigned s : {state(), state() & control_state::Selected ? control_state::Selected : state(),
                     control_state::Normal})
    if (auto t = titleForState(s)) return *t;
  return {};
}
Color Button::currentTitleColor() const {
  return pick<Color>(state(), [&](unsigned s) { return titleColorForState(s); }, Color());
}
ImagePtr Button::currentImage() const {
  return pick<ImagePtr>(state(), [&](unsigned s) { return imageForState(s); }, nullptr);
}
ImagePtr Button::currentBackgroundImage() const {
  return pick<ImagePtr>(state(), [&](unsigned s) { return backgroundImageForState(s); }, nullptr);
}

void Button::refresh() {
  titleLabel_->setText(currentTitle());
  // A null colour (no state has one) draws in white.
  titleLabel_->setTextColor(currentTitleColor().isNull() ? Color::white() : currentTitleColor());
  imageView_->setImage(currentImage());
  setNeedsLayout();
  setNeedsDisplay();
  titleOrImageChanged();
}

void Button::setHighlighted(bool h) {
  Control::setHighlighted(h);
  refresh();
}
void Button::setSelected(bool s) {
  Control::setSelected(s);
  refresh();
}
void Button::setEnabled(bool e) {
  Control::setEnabled(e);
  refresh();
}

Size Button::titleSize() const {
  const std::string& t = titleLabel_->text();
  // Measured on one line with the label's font, so wrapping never changes the title's width.
  if (t.empty()) return {0, 0};
  return measureLine(t, titleLabel_->font());
}

Size Button::shownImageSize(const Rect& c) const {
  auto img = currentImage();
  if (!img) return {};
  const Size is = img->size();
  if (is.width <= 0 || is.height <= 0) return is;
  // A picture larger than the button's content shrinks to fit it, keeping its shape. (Where it
  // goes beside the title is the insets' business: they also stack the two.)
  const double k = std::min({1.0, std::max(0.0, c.width()) / is.width, std::max(0.0, c.height()) / is.height});
  return {is.width * k, is.height * k};
}

Rect Button::imageRectForContentRect(const Rect& c) const {
  Size is = shownImageSize(c);
  Size ts = titleSize();
  const Insets& in = imageInsets_;
  double x = 0, y = 0, w = is.width, h = is.height;
  switch (contentHorizontalAlignment()) {
    case HorizontalAlignment::Left: x = c.x() + in.left; break;
    // At the right edge the picture sits just left of the title.
    case HorizontalAlignment::Right: x = c.maxX() - ts.width - is.width - in.right; break;
    case HorizontalAlignment::Fill: x = c.x() + in.left; break;
    case HorizontalAlignment::Center:
      // Image and title are centred as one block; with a 100-wide content, a 20-wide picture and a
      // 40-wide title, the picture starts at 20.
      x = c.x() + (c.width() - is.width - ts.width) / 2 + (in.left - in.right) / 2;
      break;
  }
  switch (contentVerticalAlignment()) {
    case VerticalAlignment::Top: y = c.y() + in.top; break;
    case VerticalAlignment::Bottom: y = c.maxY() - is.height - in.bottom; break;
    // Fill stretches only the height; horizontally the picture stays at its size, as with Left.
    case VerticalAlignment::Fill:
      y = c.y() + in.top;
      h = c.height() - in.top - in.bottom;
      break;
    case VerticalAlignment::Center: y = c.y() + (c.height() - is.height) / 2 + (in.top - in.bottom) / 2; break;
  }
  return Rect(x, y, w, h);
}

Rect Button::titleRectForContentRect(const Rect& c) const {
  Size is = shownImageSize(c);
  Size ts = titleSize();
  const Insets& in = titleInsets_;
  // The title gets whatever width the picture and the insets leave, never less than zero, and is
  // cut to it.
  double avail = std::max(0.0, c.width() - is.width - in.left - in.right);
  double w = std::min(ts.width, avail), h = ts.height;
  double x = 0, y = 0;
  switch (contentHorizontalAlignment()) {
    case HorizontalAlignment::Left: x = c.x() + is.width + in.left; break;
    case HorizontalAlignment::Right: x = c.maxX() - w - in.right; break;
    case HorizontalAlignment::Fill:
      x = c.x() + is.width + in.left;
      w = avail;
      break;
    case HorizontalAlignment::Center:
      // Continuing the example above, the title starts at (100 − 20 − 40) / 2 + 20 = 40, right
      // after the picture.
      x = c.x() + (c.width() - is.width - w) / 2 + is.width + (in.left - in.right) / 2;
      break;
  }
  switch (contentVerticalAlignment()) {
    case VerticalAlignment::Top: y = c.y() + in.top; break;
    case VerticalAlignment::Bottom: y = c.maxY() - h - in.bottom; break;
    case VerticalAlignment::Fill:
      y = c.y() + in.top;
      h = c.height() - in.top - in.bottom;
      break;
    case VerticalAlignment::Center: y = c.y() + (c.height() - h) / 2 + (in.top - in.bottom) / 2; break;
  }
  return Rect(x, y, w, h);
}

void Button::layoutSubviews() {
  Rect content = contentRectForBounds(bounds());
  const Rect imageFrame = imageRectForContentRect(content);
  imageView_->setFrame(imageFrame);
  // Drawn at its own size unless it had to shrink.
  auto img = currentImage();
  // The small tolerance keeps a frame equal to the picture's size, give or take rounding, from
  // counting as shrunk.
  const bool shrunk = img && (imageFrame.width() < img->size().width - 1e-9 || imageFrame.height() < img->size().height - 1e-9);
  const ContentMode mode = shrunk ? ContentMode::ScaleAspectFit : ContentMode::Center;
  // The mode is set only when it changes, so an unchanged layout does not touch the image view.
  if (imageView_->contentMode() != mode) imageView_->setContentMode(mode);
  titleLabel_->setFrame(titleRectForContentRect(content));
  imageView_->setHighlighted(isHighlighted() && adjustsImageWhenHighlighted && false);
}

// The offered size is ignored. The picture counts at its own size, never shrunk, and a background
// picture sets the least size. Example: a 20-wide picture, a 41.3-wide title and insets of 8 on
// each side give 77.3, rounded up to 78.
Size Button::sizeThatFits(Size) const {
  auto img = currentImage();
  Size is = img ? img->size() : Size{};
  Size ts = titleSize();
  auto bg = currentBackgroundImage();
  double w = is.width + ts.width + contentInsets_.left + contentInsets_.right;
  double h = std::max(is.height, ts.height) + contentInsets_.top + contentInsets_.bottom;
  if (bg) {
    w = std::max(w, bg->size().width);
    h = std::max(h, bg->size().height);
  }
  return {std::ceil(w), std::ceil(h)};
}

Rect Button::backgroundImageFrame() const {
  auto bg = currentBackgroundImage();
  if (!bg) return {};
  // A picture keeps its shape, as large as fits and centred; a plain fill or a stretchable
  // picture has no shape to keep and covers the button.
  if (bg->isOneColor() || !(bg->capInsets() == Insets{})) return bounds();
  return imageRectFor(ContentMode::ScaleAspectFit, bg->size(), bounds());
}

void Button::drawRect(GraphicsContext& ctx, const Rect&) {
  // Only the background is drawn here; the title and the picture draw themselves as subviews.
  if (auto bg = currentBackgroundImage()) ctx.drawImage(*bg, backgroundImageFrame());
}

}  // namespace platform::ui
