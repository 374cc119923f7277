/*
 * Builds and runs two kinds of alert. An AlertController keeps its actions and text fields, orders
 * the button titles, and in loadView lays a box over a dimmed root view. A tap, a press by title
 * or Escape all go through press, which dismisses the controller before the action's handler runs.
 * A stand-alone AlertView is held in a process-wide list from show until dismiss, lies in an
 * AlertViewLayer added to the key window, and reports taps to its delegate by button index. Both
 * draw their box with the same layout helper, so both share spacing and button style.
 */
#include "platform/ui/alert.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace platform::ui {

AlertController::AlertController(std::string title, std::string message, AlertStyle style)
    : alertTitle_(std::move(title)), message_(std::move(message)), style_(style) {
  modalPresentationStyle = PresentationStyle::OverFullScreen;
}

std::shared_ptr<AlertController> AlertController::make(std::string title, std::string message, AlertStyle style) {
  return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

void AlertController::addAction(AlertAction action) { actions_.push_back(std::move(action)); }

// Each field starts 240 by 24. The configure callback runs before the field is stored, and
// loadView later sets the field's frame to the box's width.
void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
  auto f = std::make_shared<TextField>(Rect(0, 0, 240, 24));
  if (configure) configure(*f);
  textFields_.push_back(f);
}

// Splits the titles into cancel-style and other actions, each group keeping the order in which
// they were added. For example, an alert with OK, Cancel and Delete shows OK, Delete, Cancel,
// while an alert with only OK and Cancel sits side by side and shows Cancel, OK. An action sheet
// puts the cancel titles last whatever the count.
std::vector<std::string> AlertController::buttonTitlesInDisplayOrder() const {
  std::vector<std::string> cancel, others;
  for (auto& a : actions_) (a.style == AlertActionStyle::Cancel ? cancel : others).push_back(a.title);
  std::vector<std::string> out;
  // Must agree with loadView's side-by-side test, which counts titles; the two counts are equal
  // because every action gives exactly one title.
  bool sideBySide = style_ == AlertStyle::Alert && actions_.size() == 2;
  if (sideBySide) {
    out = cancel;
    out.insert(out.end(), others.begin(), others.end());
  } else {
    out = others;
    out.insert(out.end(), cancel.begin(), cancel.end());
  }
  return out;
}

// Finds the first enabled action with that title, passing over a disabled one with the same title.
// The action is copied and a strong reference to the controller taken before dismissing, so the
// handler still runs from its own copy if dismissal drops the controller's last owner. The dismiss
// is skipped when nothing presents the controller, so press also works on an alert never shown.
bool AlertController::press(const std::string& title) {
  auto it = std::find_if(actions_.begin(), actions_.end(),
                         [&](const AlertAction& a) { return a.title == title && a.enabled; });
  if (it == actions_.end()) return false;
  AlertAction action = *it;
  auto keep = weak_from_this().lock();
  if (presentingViewController()) dismissViewController(false);
  if (action.handler) action.handler(action);
  return true;
}

// Presses the first enabled cancel-style action. Failing that, an alert whose only action is
// enabled has that action pressed. The result is true in every case, whether or not anything was
// pressed.
bool AlertController::takeCancelAction() {
  for (const auto& a : actions_)
    if (a.style == AlertActionStyle::Cancel && a.enabled) return press(a.title) || true;
  // Nothing to decline (a lone "确定" on an error): its one button, so Escape never goes dead.
  if (actions_.size() == 1 && actions_.front().enabled) press(actions_.front().title);
  return true;
}

namespace {

// The box of an alert `w` wide: its title, message and fields, then its buttons (side by side
// when `sideBySide`, else in a column), each telling `tapped` its place; returns the height.
double layOutAlertBox(View& box, double w, const std::string& title, const std::string& message,
                      const std::vector<std::shared_ptr<TextField>>& fields, const std::vector<std::string>& titles,
                      bool sideBySide, const std::function<void(size_t)>& tapped) {
  box.setBackgroundColor(Color::white(0.97));
  box.setClipsToBounds(true);
  // Layout runs top to bottom from a 16-point margin. Each non-empty label takes its fitted height
  // plus 6 and each field takes 30; then 10 comes before the buttons, which are 44 each. For a
  // title 20 high, no message or fields, and two buttons side by side, the height is 16 + 26 + 10
  // + 44 = 96.
  double y = 16;
  auto addLabel = [&](const std::string& text, const Font& font) {
    // An empty title or message adds neither a label nor any space.
    if (text.empty()) return;
    auto l = std::make_shared<Label>(Rect(16, y, w - 32, 0));
    l->setText(text);
    l->setFont(font);
    l->setNumberOfLines(0);
    l->setTextAlignment(TextAlignment::Center);
    Size s = l->sizeThatFits({w - 32, 0});
    l->setFrame(Rect(16, y, w - 32, s.height));
    box.addSubview(l);
    y += s.height + 6;
  };
  addLabel(title, Font::boldSystem(17));
  addLabel(message, Font::system(13));
  for (auto& f : fields) {
    f->setFrame(Rect(16, y, w - 32, 24));
    f->setBorderWidth(0.5);
    f->setBorderColor(Color::white(0.7));
    box.addSubview(f);
    y += 30;
  }
  y += 10;
  for (size_t i = 0; i < titles.size(); ++i) {
    // Side by side, button i takes half the width at x = i * w / 2, so only two fit; in a column,
    // each button sits 44 below the one before.
    Rect f = sideBySide ? Rect(i * w / 2, y, w / 2, 44) : Rect(0, y + 44 * i, w, 44);
    auto b = Button::make(f);
    b->setTitle(titles[i]);
    b->setTitleColor(Color(0, 122 / 255.0, 1.0));
    b->setTitleFont(Font::system(17));
    b->setBorderWidth(0.25);
    b->setBorderColor(Color::white(0.8));
    // The closure captures the display position, not an action; the caller maps that position back
    // to what to press.
    b->addAction(TouchUpInside, [tapped, i](Control&) { tapped(i); });
    box.addSubview(b);
  }
  y += sideBySide ? 44 : 44 * titles.size();
  return y;
}

// Flexible margins on all four sides keep the box at its place relative to the centre as the
// parent resizes, with the box's own size unchanged.
constexpr unsigned kStaysCentred = autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin |
                                   autoresizing::FlexibleTopMargin | autoresizing::FlexibleBottomMargin;
const Color kAlertDim(0, 0, 0, 0.4);

}  // namespace

void AlertController::loadView() {
  Rect screen = Screen::main().bounds();
  auto root = std::make_shared<ControllerRootView>(screen);
  root->setBackgroundColor(kAlertDim);
  setView(root);
  // An alert is 270 wide and centred on the screen. A sheet spans the screen less 10 on each side,
  // with its bottom edge 10 above the screen's.
  double w = style_ == AlertStyle::Alert ? 270 : screen.width() - 20;
  auto box = std::make_shared<View>(Rect(0, 0, w, 0));
  box->setCornerRadius(style_ == AlertStyle::Alert ? 12 : 10);
  auto titles = buttonTitlesInDisplayOrder();
  // Captured weakly, so a button inside the controller's own view does not keep the controller
  // alive, and a tap after the controller is gone does nothing. The titles are captured by value
  // and a tap presses by title, so when two actions share a title, the first enabled one is taken.
  std::weak_ptr<ViewController> weak = weak_from_this();
  double h = layOutAlertBox(*box, w, alertTitle_, message_, textFields_, titles,
                            style_ == AlertStyle::Alert && titles.size() == 2, [weak, titles](size_t i) {
                              if (auto self = std::static_pointer_cast<AlertController>(weak.lock()))
                                self->press(titles[i]);
                            });
  box->setFrame(Rect(0, 0, w, h));
  box->setCenter(style_ == AlertStyle::Alert ? screen.center() : Point{screen.midX(), screen.maxY() - h / 2 - 10});
  box->setAutoresizingMask(kStaysCentred);
  root->addSubview(box);
}

// Only the key window's top view controller is checked, so an alert with another controller
// presented above it is not found.
std::shared_ptr<AlertController> visibleAlertController() {
  auto w = Application::shared().keyWindow();
  if (!w) return nullptr;
  ViewController* top = w->topViewController();
  if (!top || !top->isKindOf("AlertController")) return nullptr;
  return std::static_pointer_cast<AlertController>(top->shared_from_this());
}

View* frontAlert(Window& window) {
  View* front = window.frontLayer();
  // A window whose front layer is the window itself has nothing drawn over it.
  if (!front || front == &window) return nullptr;
  if (front->isKindOf(AlertViewLayer::kClassName)) return front;
  if (ViewController* vc = front->viewController(); vc && vc->isKindOf(AlertController::kClassName)) return front;
  return nullptr;
}

// ---- stand-alone alert view ----

namespace {
// Holds each shown alert strongly, oldest first. This list is what keeps a shown alert alive and
// what isVisible reads.
std::vector<std::shared_ptr<AlertView>>& shown() {
  static std::vector<std::shared_ptr<AlertView>> list;
  return list;
}
}  // namespace

// The 270 by 140 frame is a start only; buildBox replaces the height with the laid-out one. When
// given, the cancel button is index 0 and the other titles follow in order, so cancelIndex_ is 0
// or -1.
AlertView::AlertView(std::string title, std::string message, std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : View(Rect(0, 0, 270, 140)), title_(std::move(title)), message_(std::move(message)) {
  if (cancelButtonTitle) {
    buttons_.push_back(*cancelButtonTitle);
    cancelIndex_ = 0;
  }
  for (auto& t : otherButtonTitles) buttons_.push_back(t);
  setCornerRadius(12);
}

std::shared_ptr<AlertView> AlertView::make(std::string title, std::string message,
                                           std::optional<std::string> cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles) {
  return std::make_shared<AlertView>(std::move(title), std::move(message), std::move(cancelButtonTitle),
                                     std::move(otherButtonTitles));
}

std::string AlertView::buttonTitleAtIndex(int i) const {
  // Out-of-range indexes, negative ones included, give an empty title.
  return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<size_t>(i)] : std::string();
}

int AlertView::addButtonWithTitle(const std::string& title) {
  buttons_.push_back(title);
  return numberOfButtons() - 1;
}

int AlertView::declineButtonIndex() const {
  // An index set explicitly wins even when it is out of range, giving -1 rather than falling back
  // to the cancel or lone button.
  if (declineIndex_) return *declineIndex_ >= 0 && *declineIndex_ < numberOfButtons() ? *declineIndex_ : -1;
  if (cancelIndex_ >= 0) return cancelIndex_;
  return numberOfButtons() == 1 ? 0 : -1;
}

void AlertView::buildBox() {
  // Iterates a copy of the subviews, since each removal changes the list; showing again after a
  // dismissal therefore does not stack a second box.
  for (auto& s : std::vector<ViewPtr>(subviews())) s->removeFromSuperview();
  // Two buttons side by side, the cancel button first (it is index 0); more in a column, the
  // cancel button last.
  std::vector<int> order;
  // order maps display position to button index. With cancel at 0 and buttons 1 and 2, order is 1,
  // 2, 0; with exactly two buttons it stays 0, 1, cancel first.
  for (int i = 0; i < numberOfButtons(); ++i)
    if (i != cancelIndex_ || numberOfButtons() == 2) order.push_back(i);
  if (cancelIndex_ >= 0 && numberOfButtons() != 2) order.push_back(cancelIndex_);
  std::vector<std::string> titles;
  for (int i : order) titles.push_back(buttonTitleAtIndex(i));
  std::weak_ptr<View> weak = weak_from_this();
  const double w = 270;
  double h = layOutAlertBox(*this, w, title_, message_, {}, titles, titles.size() == 2, [weak, order](size_t i) {
    if (auto a = std::static_pointer_cast<AlertView>(weak.lock())) a->pressButtonAtIndex(order[i]);
  });
  // Only the size is set here; show centres the alert in its layer.
  setBounds(Rect(0, 0, w, h));
}

void AlertView::show() {
  // An alert not owned by a shared_ptr cannot be locked here and is never shown, because the list
  // must hold it.
  auto self = std::static_pointer_cast<AlertView>(weak_from_this().lock());
  if (!self) return;  // only a shared alert can stay up on its own
  // Showing an alert already in the list does nothing, so it never gets a second layer.
  if (std::find(shown().begin(), shown().end(), self) != shown().end()) return;
  // Added before the window check, so with no key window the alert still counts as visible, and a
  // press or dismiss still reaches the delegate.
  shown().push_back(self);
  buildBox();
  std::shared_ptr<Window> window = Application::shared().keyWindow();
  if (!window) {
    // Kept (a window made later does not take it): said, since nobody sees it.
    platform::logf("[AlertView] no key window to show \"%s\" in", title_.c_str());
    return;
  }
  // The keyboard is the front layer's: typing does not go on into a field the alert covers.
  window->endEditing(true);
  // The layer holds the alert only weakly, and layer_ is weak as well, so neither keeps the other
  // alive.
  auto layer = std::make_shared<AlertViewLayer>(window->bounds(), self);
  setCenter(layer->bounds().center());
  setAutoresizingMask(kStaysCentred);
  layer->addSubview(self);
  window->addSubview(layer);
  layer_ = layer;
}

// True while the alert is in the shown list, which can be the case without it being on screen when
// no key window took it.
bool AlertView::isVisible() const {
  return std::any_of(shown().begin(), shown().end(), [&](auto& a) { return a.get() == this; });
}

// The strong reference keeps the alert alive through dismiss, which drops the list's reference,
// possibly the last one. The delegate hears the click while the alert is still listed, and hears
// of the dismissal after the alert has left the window.
bool AlertView::pressButtonAtIndex(int index) {
  if (!isVisible() || index < 0 || index >= numberOfButtons()) return false;
  auto keep = weak_from_this().lock();
  if (auto d = delegate()) d->alertViewClickedButton(*this, index);
  dismiss(index);
  return true;
}

// Takes the first button with that title, by its index.
bool AlertView::press(const std::string& title) {
  auto it = std::find(buttons_.begin(), buttons_.end(), title);
  if (it == buttons_.end()) return false;
  return pressButtonAtIndex(static_cast<int>(it - buttons_.begin()));
}

// Does nothing for an alert not in the list, so a second dismiss sends no second
// alertViewDidDismiss.
void AlertView::dismiss(int index) {
  auto keep = weak_from_this().lock();
  auto& l = shown();
  auto it = std::find_if(l.begin(), l.end(), [&](auto& a) { return a.get() == this; });
  if (it == l.end()) return;
  l.erase(it);
  if (auto layer = layer_.lock()) layer->removeFromSuperview();
  layer_.reset();
  removeFromSuperview();
  if (auto d = delegate()) d->alertViewDidDismiss(*this, index);
}

// Returns a copy, so alerts dismissed while a caller walks the result do not change it.
std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlertViews() { return shown(); }

void AlertView::dismissAllForTests() {
  // The list is emptied first and its old contents are kept until the loop ends; no delegate is
  // told of these dismissals.
  for (auto& a : std::exchange(shown(), {})) {
    if (auto layer = a->layer_.lock()) layer->removeFromSuperview();
    a->layer_.reset();
    a->removeFromSuperview();
  }
}

AlertViewLayer::AlertViewLayer(Rect frame, const std::shared_ptr<AlertView>& alert) : View(frame), alert_(alert) {
  setBackgroundColor(kAlertDim);
  // Flexible width and height make the layer follow the window's size.
  setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
}

// Presses the declining button when there is one, and returns true either way, as the controller's
// takeCancelAction does.
bool AlertViewLayer::takeCancelAction() {
  if (auto a = alert())
    if (int i = a->declineButtonIndex(); i >= 0) a->pressButtonAtIndex(i);
  return true;
}

}  // namespace platform::ui
