#include "app/explore/targets.h"

#include <cstdio>

#include "app/explore/path.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_toast.h"
#include "platform/ui/animation_state.h"
#include "platform/ui/application.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/finders.h"
#include "platform/ui/gesture.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/image_name.h"
#include "platform/ui/image_view.h"
#include "platform/ui/pickers.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/web_view.h"

using namespace platform::ui;

namespace explore {

Window* keyWindow() { return Application::shared().keyWindow().get(); }

ViewController* frontScreen() { return frontViewController(keyWindow()); }

ShownAlert shownAlert() {
  ShownAlert out;
  Window* w = keyWindow();
  View* front = w ? platform::ui::frontAlert(*w) : nullptr;
  if (!front) return out;
  if (auto* layer = dynamic_cast<platform::ui::AlertViewLayer*>(front)) {
    out.standAlone = layer->alert();
    if (!out.standAlone) return out;
    out.title = out.standAlone->title();
    out.message = out.standAlone->message();
  } else if (ViewController* vc = front->viewController()) {
    out.controller = std::dynamic_pointer_cast<platform::ui::AlertController>(vc->shared_from_this());
    if (!out.controller) return out;
    out.title = out.controller->alertTitle();
    out.message = out.controller->message();
  }
  out.view = front;
  return out;
}

namespace {

Button* drawnButton(View& v, const std::string& title) {
  if (v.isHidden() || v.alpha() < 0.01) return nullptr;
  if (auto* b = dynamic_cast<Button*>(&v); b && b->isEnabled() && b->currentTitle() == title) return b;
  for (const auto& sub : v.subviews())
    if (Button* found = drawnButton(*sub, title)) return found;
  return nullptr;
}

}  // namespace

Button* ShownAlert::button(const std::string& title) const { return view ? drawnButton(*view, title) : nullptr; }

bool ShownAlert::tap(const std::string& title) const {
  Button* b = button(title);
  return b && tapThroughHitTest(b);
}

std::string nameOf(const Target& t) {
  return t.id + (t.text.empty() || t.id.find('"') != std::string::npos ? "" : " \"" + t.text + "\"");
}

std::string identifiedStem(const std::string& name) {
  const size_t part = name.rfind('/');
  const size_t from = part == std::string::npos ? 0 : part + 1;
  const size_t open = name.find('[', from), close = name.find(']', from);
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return name.substr(0, close + 1);
}

// What the view shows: its title or first text, else nothing.
std::string textOf(View& v) {
  if (auto* b = dynamic_cast<Button*>(&v); b && !b->currentTitle().empty()) return shortened(b->currentTitle(), 16);
  auto texts = visibleTexts(v);
  if (!texts.empty()) return shortened(texts.front(), 16);
  return "";
}

namespace {

// The bundle picture a view shows: a button's own or its background, else an image view's
// inside it.
std::string pictureOf(View& v) {
  if (auto* b = dynamic_cast<Button*>(&v)) {
    for (const auto& image : {b->currentImage(), b->currentBackgroundImage()})
      if (std::string name = bundleNameOf(image.get()); !name.empty()) return name;
  }
  if (auto* iv = dynamic_cast<ImageView*>(&v)) return bundleNameOf(iv->image().get());
  for (const auto& sub : v.subviews())
    if (!sub->isHidden())
      if (std::string name = pictureOf(*sub); !name.empty()) return name;
  return "";
}

}  // namespace

std::string shownName(View& v) {
  // A field is named by its placeholder, never by what was typed in it.
  const auto* field = dynamic_cast<TextField*>(&v);
  if (dynamic_cast<TextView*>(&v)) return "";
  const std::string label = field ? shortened(field->placeholder(), 16) : textOf(v);
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    const bool digit = c >= '0' && c <= '9';
    if (digit && i > 0 && label[i - 1] >= '0' && label[i - 1] <= '9') continue;
    // A path file keeps a step on a line, its fields between tabs.
    out += digit ? 'N' : c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
  }
  if (!out.empty()) return " \"" + out + "\"";
  const std::string picture = field ? "" : pictureOf(v);
  return picture.empty() ? "" : " <" + picture + ">";
}

namespace {
// Set while coveredControl names the controls: those under something else count as if in view.
bool namingCovered = false;
}  // namespace

bool reachable(View& v, Window& w) {
  if (!v.window()) return false;
  const Point p = v.convertPointTo(v.bounds().center(), nullptr);
  if (!w.bounds().contains(p)) return false;
  if (namingCovered) return true;
  View* hit = w.hitTest(p);
  return hit && (hit == &v || hit->isDescendantOf(&v));
}

// A screen's view still in the window once its dismissal began: it goes with its transition, and
// nothing on it answers for the screen in front (its back button would seem to do nothing).
bool leaving(View& v, Window& w) {
  ViewController* vc = v.viewController();
  return vc && vc != w.rootViewController().get() && !vc->presentingViewController();
}

bool anyLeaving(Window& w) {
  for (const auto& sub : w.subviews())
    if (leaving(*sub, w)) return true;
  return false;
}

// A control that leads back or closes what covers the screen, by its identity or text.
bool isWayBack(const Target& t) {
  for (const char* word : {"back", "Back", "返回", "close", "Close", "Cancel", "取消", "×"})
    if (t.id.find(word) != std::string::npos || t.text.find(word) != std::string::npos) return true;
  return false;
}

// One that says it leads back to the screen before (not one that closes a panel).
bool isBackControl(const Target& t) {
  for (const char* word : {"back", "Back", "返回"})
    if (t.id.find(word) != std::string::npos || t.text.find(word) != std::string::npos) return true;
  return false;
}

// The class a target's identity starts with.
std::string classOf(const Target& t) {
  const size_t slash = t.id.rfind('/');
  const std::string own = slash == std::string::npos ? t.id : t.id.substr(slash + 1);
  return own.substr(0, own.find_first_of("[# "));
}

// What a row's target stands for among rows: the row's class and the way to the target inside
// it ("TableViewCell/Button#2": each row's second button), so each control of a form's rows is
// tapped once before rows are tapped again.
std::string rowKind(const Target& t) {
  const size_t slash = t.id.find('/');
  const std::string row = t.id.substr(0, slash);
  return row.substr(0, row.find_first_of("[# ")) + (slash == std::string::npos ? "" : t.id.substr(slash));
}

bool anyAnimating(View& v) {
  if (detail::animating(&v)) return true;
  for (const auto& sub : v.subviews())
    if (anyAnimating(*sub)) return true;
  return false;
}

std::string lookOf(View& v) {
  if (v.isHidden() || v.alpha() < 0.01) return "";
  std::string out = v.className();
  const Rect f = v.frame();
  const Color c = v.backgroundColor();
  char place[160];
  std::snprintf(place, sizeof place, " %.0f,%.0f,%.0fx%.0f a%.2f c%.2f,%.2f,%.2f,%.2f", f.x(), f.y(), f.width(),
                f.height(), v.alpha(), c.r, c.g, c.b, c.a);
  out += place;
  auto picture = [&](const void* image) {
    std::snprintf(place, sizeof place, " p%p", image);
    out += place;
  };
  if (auto* b = dynamic_cast<Button*>(&v)) {
    out += " \"" + b->currentTitle() + "\"";
    picture(b->currentImage().get());
    picture(b->currentBackgroundImage().get());
  }
  if (auto* control = dynamic_cast<Control*>(&v)) {
    if (control->isSelected()) out += " selected";
    if (!control->isEnabled()) out += " disabled";
  }
  // The focus (a caret in a field), and each control's own value.
  if (v.isFirstResponder()) out += " focus";
  if (auto* on = dynamic_cast<Switch*>(&v)) out += on->isOn() ? " on" : " off";
  if (auto* segments = dynamic_cast<SegmentedControl*>(&v)) out += " segment " + std::to_string(segments->selectedSegmentIndex());
  if (auto* slider = dynamic_cast<Slider*>(&v)) {
    std::snprintf(place, sizeof place, " value %g", slider->value());
    out += place;
  }
  if (auto* date = dynamic_cast<DatePicker*>(&v)) {
    std::snprintf(place, sizeof place, " date %.0f", date->date());
    out += place;
  }
  if (auto* picker = dynamic_cast<PickerView*>(&v))
    for (int c = 0; c < picker->numberOfComponents(); ++c) out += " row " + std::to_string(picker->selectedRow(c));
  // A page's loads (a reload of the same address shows the same page).
  if (auto* web = dynamic_cast<WebView*>(&v))
    out += " loads " + std::to_string(web->loadedURLs().size()) + (web->isLoading() ? " loading" : "");
  // The keyboard, or the picker a field shows in its place.
  if (dynamic_cast<Window*>(&v) && Keyboard::shared().isVisible()) {
    const Rect k = Keyboard::shared().frame();
    std::snprintf(place, sizeof place, " keyboard %.0f,%.0f,%.0fx%.0f", k.x(), k.y(), k.width(), k.height());
    out += place;
  }
  if (auto* label = dynamic_cast<Label*>(&v)) out += " \"" + label->text() + "\"";
  if (auto* field = dynamic_cast<TextField*>(&v)) out += " \"" + field->text() + "\"";
  if (auto* text = dynamic_cast<TextView*>(&v)) out += " \"" + text->text() + "\"";
  if (auto* image = dynamic_cast<ImageView*>(&v)) picture(image->image().get());
  if (auto* scroll = dynamic_cast<ScrollView*>(&v)) {
    std::snprintf(place, sizeof place, " at %.0f,%.0f", scroll->contentOffset().x, scroll->contentOffset().y);
    out += place;
  }
  out += " {";
  for (const auto& sub : v.subviews()) out += lookOf(*sub);
  return out + "}";
}

bool showsNothing(View& v) {
  if (v.isHidden() || v.alpha() < 0.01) return true;
  // A switch draws itself (its track and knob), with no view of its own for them.
  if (dynamic_cast<Switch*>(&v)) return false;
  if (v.backgroundColor().isVisible() || v.borderWidth() > 0) return false;
  if (auto* b = dynamic_cast<Button*>(&v);
      b && (!b->currentTitle().empty() || b->currentImage() || b->currentBackgroundImage()))
    return false;
  if (auto* label = dynamic_cast<Label*>(&v); label && !label->text().empty()) return false;
  if (auto* image = dynamic_cast<ImageView*>(&v); image && image->image()) return false;
  for (const auto& sub : v.subviews())
    if (!showsNothing(*sub)) return false;
  return true;
}

bool onWindow(const ViewController& vc, Window& w) {
  for (ViewController* on = w.rootViewController().get(); on; on = on->presentedViewController().get()) {
    for (const ViewController* held = &vc; held; held = held->parentViewController())
      if (held == on) return true;
    if (auto* nav = dynamic_cast<NavigationController*>(on))
      for (const auto& pushed : nav->viewControllers())
        for (const ViewController* held = &vc; held; held = held->parentViewController())
          if (held == pushed.get()) return true;
  }
  return false;
}

namespace {

View* findSpinner(View& v);

}  // namespace

bool withinWindow(View& v, Window& w) {
  if (v.isHidden() || v.alpha() < 0.01) return false;
  if (v.convertRectTo(v.bounds(), &w).intersects(w.bounds())) return true;
  for (const auto& sub : v.subviews())
    if (withinWindow(*sub, w)) return true;
  return false;
}

std::vector<std::shared_ptr<View>> looseViews(Window& w) {
  std::vector<std::shared_ptr<View>> out;
  const Keyboard& keys = Keyboard::shared();
  for (const auto& sub : w.subviews()) {
    if (sub->viewController() || sub->isHidden() || sub->alpha() < 0.01 || findSpinner(*sub)) continue;
    // A stand-alone alert's layer is read as the alert it is (see shownAlert), not as a loose view.
    if (sub->isKindOf(platform::ui::AlertViewLayer::kClassName)) continue;
    if (keys.isVisible() && keys.frame().intersects(sub->frame())) continue;
    // Kept just below the window for its next showing (a keyboard's bar once the keyboard went).
    if (!withinWindow(*sub, w)) continue;
    out.push_back(sub);
  }
  return out;
}

namespace {

bool hasTapGesture(View& v) {
  for (const auto& g : v.gestureRecognizers())
    if (g->isEnabled() && (g->isKindOf("TapGesture") || g->isKindOf("LongPressGesture"))) return true;
  return false;
}

}  // namespace

bool holdsControls(View& v) {
  for (const auto& sub : v.subviews())
    if (dynamic_cast<Control*>(sub.get()) || holdsControls(*sub)) return true;
  return false;
}

// Targets in the order of the view tree. Inside a list's row, and inside a control that holds
// controls (a sheet: its ground is a button), targets are named within their holder (`prefix`
// names it; its insides are counted on their own), so rows that come and go do not renumber the
// screen's controls, and a sheet's buttons are not taken for the screen's buttons of the same
// number. Inside a row (`inRow`), buttons, switches and fields are tapped as rows are; inside a
// holder (`part`), as the holder's part.
void collect(View& v, Window& w, std::vector<Target>& out, std::map<std::string, int>& names,
             const std::string& prefix, bool inRow, const std::string& part) {
  if (v.isHidden() || v.alpha() < 0.01 || !v.isUserInteractionEnabled()) return;
  // A toast's box: a button that only keeps touches from what lies under it while it shows.
  if (ZVToast::isToastBox(v)) return;
  const std::string cls = v.className();
  const std::string base = prefix + cls + (v.identifier().empty() ? "" : "[" + v.identifier() + "]");
  // A control is named by what it shows besides its identifier (screens give two panels' closes
  // the same identifier: "完成" and "×" are two controls); inside a row, by its place there (rows
  // stand for each other, whatever they show). Its former name (class, identifier and place) is
  // counted as before, for the path files that name it so.
  auto add = [&](Kind kind, const std::string& what, const std::string& text, int index = 0) {
    const std::string id = base + what;
    const std::string former = id + "#" + std::to_string(++names[id]);
    const bool named = kind == Kind::Tap || kind == Kind::Field;
    // By its title or label only where it has an identifier: a picture of its own changes with its
    // state (pressed, chosen), which does not make it another control.
    std::string shown = inRow || !named ? "" : shownName(v);
    if (!v.identifier().empty() && shown.rfind(" <", 0) == 0) shown.clear();
    const std::string name = shown.empty() ? former : id + shown + "#" + std::to_string(++names["\x1f" + id + shown]);
    out.push_back({v.weak_from_this(), name, text, kind, index, inRow, part, former});
  };
  if (auto* seg = dynamic_cast<SegmentedControl*>(&v)) {
    if (seg->isEnabled() && reachable(v, w))
      for (int i = 0; i < seg->numberOfSegments(); ++i)
        add(Kind::Segment, " segment " + std::to_string(i), seg->titleForSegment(i), i);
    return;
  }
  if (auto* field = dynamic_cast<TextField*>(&v)) {
    if (field->isEnabled() && reachable(v, w)) add(Kind::Field, "", field->placeholder());
    return;
  }
  if (auto* text = dynamic_cast<TextView*>(&v)) {
    if (text->editable && reachable(v, w)) add(Kind::Field, "", "");
    return;
  }
  if (dynamic_cast<PickerView*>(&v)) {
    if (reachable(v, w)) add(Kind::Picker, "", "");
    return;
  }
  if (auto* date = dynamic_cast<DatePicker*>(&v)) {
    if (date->isEnabled() && reachable(v, w)) add(Kind::DatePick, "", "");
    return;
  }
  if (auto* slider = dynamic_cast<Slider*>(&v)) {
    if (slider->isEnabled() && reachable(v, w)) add(Kind::Slider, "", "");
    return;
  }
  if (auto* control = dynamic_cast<Control*>(&v)) {
    if (!control->isEnabled()) return;
    if (holdsControls(v)) {
      // Counted whether it can be tapped or not, so its insides keep their names; tapped after
      // them (a sheet's ground closes the sheet).
      const std::string id = base + "#" + std::to_string(++names[base]);
      const std::string holder = inRow || !part.empty() ? part : id;
      std::map<std::string, int> own;
      for (const auto& sub : std::vector<ViewPtr>(v.subviews())) collect(*sub, w, out, own, id + "/", inRow, holder);
      if (reachable(v, w)) out.push_back({v.weak_from_this(), id, textOf(v), Kind::Tap, 0, inRow, holder});
      return;
    }
    if (reachable(v, w)) add(Kind::Tap, "", textOf(v));
  }
  if (!inRow && (dynamic_cast<TableViewCell*>(&v) || dynamic_cast<CollectionViewCell*>(&v))) {
    // Counted whether it can be tapped or not, so its insides keep their names.
    const std::string id = base + "#" + std::to_string(++names[base]);
    if (!dynamic_cast<Control*>(&v) && reachable(v, w))
      out.push_back({v.weak_from_this(), id, textOf(v), Kind::Tap, 0, true, part});
    std::map<std::string, int> own;
    for (const auto& sub : std::vector<ViewPtr>(v.subviews())) collect(*sub, w, out, own, id + "/", true, part);
    return;
  }
  if (!dynamic_cast<Control*>(&v) && hasTapGesture(v) && reachable(v, w)) add(Kind::Tap, "", textOf(v));
  if (auto* scroll = dynamic_cast<ScrollView*>(&v)) {
    if (scroll->contentSize().height > scroll->bounds().height() + 1 && reachable(v, w)) add(Kind::Scroll, " scroll", "");
  }
  for (const auto& sub : std::vector<ViewPtr>(v.subviews())) collect(*sub, w, out, names, prefix, inRow, part);
}

namespace {

bool findLoading(View& v) {
  if (v.isHidden()) return false;
  if (auto* web = dynamic_cast<WebView*>(&v); web && web->isLoading()) return true;
  for (const auto& sub : v.subviews())
    if (findLoading(*sub)) return true;
  return false;
}

View* findSpinner(View& v) {
  if (v.isHidden() || v.alpha() < 0.01) return nullptr;
  if (v.tag() == zv::kProgressSpinnerTag && v.isKindOf("ProgressHud")) return &v;
  for (const auto& sub : v.subviews())
    if (View* found = findSpinner(*sub)) return found;
  return nullptr;
}

}  // namespace

// Whether a web page on the screen is loading.
bool pageLoading() {
  Window* w = keyWindow();
  return w && findLoading(*w);
}

// The progress overlay in view, if any. Its tag alone does not make one: the emoticon panel's
// delete key carries the same number.
View* visibleSpinner() {
  Window* w = keyWindow();
  return w ? findSpinner(*w) : nullptr;
}

View* findGuide(View& v) {
  if (v.isHidden() || v.alpha() < 0.01) return nullptr;
  const std::string cls = v.className();
  if (cls.size() > 9 && cls.compare(cls.size() - 9, 9, "GuideView") == 0 && v.isUserInteractionEnabled()) return &v;
  for (const auto& sub : v.subviews())
    if (View* found = findGuide(*sub)) return found;
  return nullptr;
}

bool findKind(View& v, const char* kind) {
  if (v.isHidden() || v.alpha() < 0.01) return false;
  if (v.isKindOf(kind)) return true;
  for (const auto& sub : v.subviews())
    if (findKind(*sub, kind)) return true;
  return false;
}

std::shared_ptr<View> coveredControl(Window& w, const std::string& id) {
  std::vector<Target> all;
  std::map<std::string, int> names;
  namingCovered = true;
  for (const auto& sub : std::vector<ViewPtr>(w.subviews()))
    if (!leaving(*sub, w)) collect(*sub, w, all, names);
  namingCovered = false;
  for (const auto& t : all)
    if (t.id == id || t.formerId == id) return t.view.lock();
  return nullptr;
}

}  // namespace explore
