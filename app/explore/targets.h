#pragma once
// What the explorer can touch on the screen in front: its targets, named as a person names them
// (their kind, the identifier their screen gives them, else what they show: their label or
// picture; their place among the controls of that name only as the last word), so that two
// controls of a screen never share a name and a path finds them again; and what the window tells
// about the screens (which is in front, what leaves, what covers it).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace explore {

using platform::ui::View;
using platform::ui::ViewController;
using platform::ui::Window;

enum class Kind { Tap, Alert, AlertView, Field, Picker, DatePick, Segment, Scroll, Slider };

struct Target {
  std::weak_ptr<View> view;
  // Its identity on the screen, as a path names it: class, identifier or what it shows (a row's
  // insides: their place in the row; rows stand for each other), and its number among the
  // controls of that name.
  std::string id;
  std::string text;  // what it shows now: for the reader, and for telling a way back
  Kind kind = Kind::Tap;
  int index = 0;     // a segment; a button of an alert
  bool row = false;  // a list's row or a control inside one: rows stand for each other
  // The control that holds it, or itself when it holds controls (a sheet over the screen and its
  // ground): such a part gets taps of its own, not the screen's.
  std::string part;
  // Its name by class, identifier and place alone, as path files written before named it.
  std::string formerId;
};
// Its name for the reader: its identity, and what it shows where the identity does not say it.
std::string nameOf(const Target& t);
// The name of a control its screen gives an identifier, without what it shows and its number
// ("Button[closeButton]" of `Button[closeButton] "完成"#1`); empty for a control without one.
std::string identifiedStem(const std::string& name);
Window* keyWindow();
// The alert drawn in front of the key window, as a person sees it (a presented alert's view or a
// stand-alone alert's layer, when it is the window's front layer): what it says, and which alert
// it is, to map a drawn button to its place among the alert's buttons. Empty when none is drawn.
struct ShownAlert {
  View* view = nullptr;
  std::shared_ptr<platform::ui::AlertController> controller;
  std::shared_ptr<platform::ui::AlertView> standAlone;
  std::string title, message;
  explicit operator bool() const { return view != nullptr; }
  // The button drawn with this title, if any.
  platform::ui::Button* button(const std::string& title) const;
  // Taps the button of this title where it is drawn, through the window's hit test; false when
  // none is drawn.
  bool tap(const std::string& title) const;
};
ShownAlert shownAlert();
ViewController* frontScreen();
// What the view shows: its title or first text, else nothing.
std::string textOf(View& v);
// What a control shows as a part of its name: ` "label"` (digits as N: a count does not rename
// it), else ` <picture>` (the bundle picture it shows), else nothing.
std::string shownName(View& v);
// Whether a touch at its centre lands on it.
bool reachable(View& v, Window& w);
// A screen's view still in the window once its dismissal began: it goes with its transition, and
// nothing on it answers for the screen in front (its back button would seem to do nothing).
bool leaving(View& v, Window& w);
bool anyLeaving(Window& w);
// A control that leads back or closes what covers the screen, by its identity or text.
bool isWayBack(const Target& t);
// One that says it leads back to the screen before (not one that closes a panel).
bool isBackControl(const Target& t);
// The class a target's identity starts with.
std::string classOf(const Target& t);
// What a row's target stands for among rows: the row's class and the way to the target inside
// it ("TableViewCell/Button#2": each row's second button), so each control of a form's rows is
// tapped once before rows are tapped again.
std::string rowKind(const Target& t);
bool anyAnimating(View& v);
// Whether a control lies anywhere below the view.
bool holdsControls(View& v);
// What a person sees of the view and all it shows, as text to compare: each visible view's kind,
// place, colour and contents (titles, texts, pictures, a control's state, a list's offset).
std::string lookOf(View& v);
// Whether the view shows nothing a person could see (no colour, border, text or picture in all
// its tree): a control so drawn is no control to a person, whatever its tap does.
bool showsNothing(View& v);
// Whether a screen is still on the window: the root, presented over it, on a navigation stack or
// held by one of those (a screen pushed over it only covers it).
bool onWindow(const ViewController& vc, Window& w);
// Views on the window that belong to no screen's own view (a toast, a mask, a panel a screen put
// there), not the keyboard's nor a progress overlay (those have rules of their own), nor one wholly
// outside the window.
std::vector<std::shared_ptr<View>> looseViews(Window& w);
// Whether the view, or any view it holds (which it need not clip), lies at least in part within
// the window: one wholly outside shows nothing and takes no touch.
bool withinWindow(View& v, Window& w);
// Targets in the order of the view tree (see collect in targets.cpp).
void collect(View& v, Window& w, std::vector<Target>& out, std::map<std::string, int>& names,
             const std::string& prefix = "", bool inRow = false, const std::string& part = "");
// The control a path names, counted as if nothing covered a control (what a first-use tip or a
// panel lies over is named as when it is in view); nullptr when none has that name.
std::shared_ptr<View> coveredControl(Window& w, const std::string& id);
// Whether a web page on the screen is loading.
bool pageLoading();
// The progress overlay in view, if any.
View* visibleSpinner();
// The first-use guide in view (a view over the screen whose class says it is a guide), if any.
View* findGuide(View& v);
// Whether a visible view of this kind lies in the view's tree.
bool findKind(View& v, const char* kind);

}  // namespace explore
