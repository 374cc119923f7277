// The explorer's hands: a tap, a text typed, a turn, a step back, signing in and out, and the
// waits that let the screens settle after each.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <utility>

#include "app/explore/session.h"
#include "app/login_driver.h"
#include "engine/capture/ag_simple_session.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/screen_registry.h"
#include "live/base_record_view_controller.h"
#include "live/zv_portrait_record_view_controller.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/request_count.h"
#include "platform/render/render.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/finders.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pickers.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"
#include "setup/zv_set_view_controller.h"

using namespace platform::ui;

namespace explore {

// Texts typed into every field: nothing, a normal line, a long line, emoji with several
// scripts, and markup characters.
std::vector<std::string> fieldTexts() {
  std::string longLine;
  while (longLine.size() < 1000) longLine += "长text";
  // 1,000 characters: "长" is one character of three bytes.
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += (i % 5 == 0) ? "长" : "a";
  return {"", "今晚八点开播 hello 123", thousand, "😀👍🏽 مرحبا 你好 Привет ♪", "<&>"};
}

void Explorer::settle(double atLeast) {
  auto& loop = platform::dispatch::RunLoop::main();
  loop.runFor(std::chrono::duration<double>(atLeast));
  // Endless animations (a spinner, a gift's effect) end this wait at its bound.
  loop.runUntil(
      [] {
        Window* w = keyWindow();
        for (ViewController* vc = w ? w->rootViewController().get() : nullptr; vc;
             vc = vc->presentedViewController().get())
          if (auto* nav = dynamic_cast<NavigationController*>(vc); nav && nav->isTransitioning()) return false;
        return !w || (!anyAnimating(*w) && !anyLeaving(*w));
      },
      std::chrono::milliseconds(1500));
  runUpdatePass();
  judgeLooseViews();
}

namespace {

// What covers a screen for a while below `v`: a control that holds controls (a sheet's ground).
void holders(View& v, std::vector<std::shared_ptr<View>>& out) {
  if (v.isHidden() || v.alpha() < 0.01) return;
  if (auto* control = dynamic_cast<Control*>(&v); control && control->isEnabled() && holdsControls(v))
    out.push_back(v.shared_from_this());
  for (const auto& sub : v.subviews()) holders(*sub, out);
}

}  // namespace

void Explorer::judgeLooseViews() {
  Window* w = keyWindow();
  // A finding's own waits settle again: the views are judged once.
  if (!w || judgingLoose_) return;
  judgingLoose_ = true;
  // Gone: off the window, hidden, or moved wholly outside it.
  auto gone = [w](const Loose& l) {
    auto v = l.view.lock();
    return !v || v->superview() != w || !withinWindow(*v, *w);
  };
  std::erase_if(loose_, gone);
  // A question's views belong to the screen it asks over.
  ViewController* front = frontScreen();
  if (front && front->isKindOf("AlertController") && front->presentingViewController()) {
    front = front->presentingViewController();
    if (auto* nav = dynamic_cast<NavigationController*>(front); nav && nav->topViewController()) front = nav->topViewController();
  }
  if (lastFrontName_.empty() && front) {
    lastFront_ = front->weak_from_this();
    lastFrontName_ = front->className();
  }
  const auto loose = looseViews(*w);
  for (const auto& v : loose)
    if (!lastFrontName_.empty() &&
        std::none_of(loose_.begin(), loose_.end(), [&](const Loose& l) { return l.view.lock() == v; }))
      loose_.push_back({v, lastFront_, lastFrontName_, actions_});
  if (front) {
    lastFront_ = front->weak_from_this();
    lastFrontName_ = front->className();
  }
  // What covers the screen now (the views on the window, the sheets): each new one noted with
  // the action that showed it; those that closed since are judged below.
  std::vector<std::shared_ptr<View>> covers = loose;
  holders(*w, covers);
  std::vector<Popup> closed;
  std::erase_if(popups_, [&](const Popup& p) {
    auto v = p.view.lock();
    const bool open = v && std::find(covers.begin(), covers.end(), v) != covers.end();
    if (!open) closed.push_back(p);
    return !open;
  });
  for (const auto& v : covers)
    if (std::none_of(popups_.begin(), popups_.end(), [&](const Popup& p) { return p.view.lock() == v; }))
      popups_.push_back({v, v->className(), actions_});
  auto& loop = platform::dispatch::RunLoop::main();
  // A view still there past the bound: a finding, with the steps since before it showed.
  auto judge = [&](const Loose& l, const std::string& closer) {
    if (loop.runUntil([&] { return gone(l); }, std::chrono::duration<double>(kLeftBehindSeconds))) return;
    if (auto v = l.view.lock()) {
      const std::string what = textOf(*v);
      char area[96];
      std::snprintf(area, sizeof area, " at %.0f,%.0f %.0fx%.0f", v->frame().x(), v->frame().y(), v->frame().width(),
                    v->frame().height());
      finding("left behind", std::string(v->className()) + (what.empty() ? "" : " \"" + what + "\"") + area + " of " +
                                 closer + " stays on the window " + std::to_string(static_cast<int>(kLeftBehindSeconds)) +
                                 " s after " + closer + " closed",
              "", &trail_, &trailStart_);
    }
  };
  // A popup that closed takes along what showed with it, whether its screen stays or not.
  for (const auto& p : closed)
    for (size_t i = 0; i < loose_.size() && !stopped(); ++i) {
      const Loose l = loose_[i];
      auto v = l.view.lock();
      if (l.born != p.born || !v || v == p.view.lock()) continue;
      judge(l, p.name);
      loose_.erase(loose_.begin() + static_cast<std::ptrdiff_t>(i--));
    }
  for (size_t i = 0; i < loose_.size() && !stopped(); ++i) {
    const Loose l = loose_[i];
    auto screen = l.screen.lock();
    if (screen && onWindow(*screen, *w)) continue;
    // Its screen closed: it goes with its own animation or timer (a toast), within a bound.
    judge(l, l.name);
    loose_.erase(loose_.begin() + static_cast<std::ptrdiff_t>(i--));
  }
  judgingLoose_ = false;
}

std::string Explorer::screenKey() {
  // An alert as it is drawn in front of the window (one only listed is seen by nobody).
  if (const ShownAlert a = shownAlert()) return "alert \"" + shortened(a.title + a.message, 20) + "\"";
  ViewController* vc = frontScreen();
  return vc ? vc->className() : "none";
}

std::vector<Target> Explorer::targets() {
  std::vector<Target> out;
  std::map<std::string, int> names;
  // An alert drawn in front: its buttons where they are drawn, each named by its place among the
  // alert's buttons (as path files name them).
  if (const ShownAlert a = shownAlert()) {
    if (a.controller) {
      for (size_t i = 0; i < a.controller->actions().size(); ++i)
        if (Button* b = a.controller->actions()[i].enabled ? a.button(a.controller->actions()[i].title) : nullptr)
          out.push_back({b->weak_from_this(), "alert button #" + std::to_string(i + 1), a.controller->actions()[i].title,
                         Kind::Alert, int(i)});
    } else {
      for (int i = 0; i < a.standAlone->numberOfButtons(); ++i)
        if (Button* b = a.button(a.standAlone->buttonTitleAtIndex(i)))
          out.push_back({b->weak_from_this(), "alert button #" + std::to_string(i + 1),
                         a.standAlone->buttonTitleAtIndex(i), Kind::AlertView, i});
    }
    return out;
  }
  Window* w = keyWindow();
  if (!w) return out;
  runUpdatePass();
  for (const auto& sub : std::vector<ViewPtr>(w->subviews()))
    if (!leaving(*sub, *w)) collect(*sub, *w, out, names);
  return out;
}

std::string Explorer::snapshot(const std::string& name) {
  Window* w = keyWindow();
  if (!w) return "";
  watchdog_.pause(true);
  runUpdatePass();
  std::string path = platform::render::snapshot(*w, options_.snapshotDir, name);
  watchdog_.pause(false);
  return path;
}

void Explorer::perform(const Target& t, bool allTexts, std::optional<size_t> textIndex) {
  // What the opening in front shows, compared before this action changes it.
  noteContentAlone();
  // What the window shows as the step is taken is reached: a part shown since the last step
  // settled (an answer's overlay) may be closed by this very step.
  if (Window* w = keyWindow(); w && frontScreen()) noteParts(*w, std::string(" on ") + frontScreen()->className());
  ++actions_;
  if (!following_) ++causes_;
  heldBeforeAction_ = heldSettled();
  const std::string screen = screenKey();
  say("act %d %.0fs [%s] %s\n", actions_, seconds(started_), screen.c_str(), nameOf(t).c_str());
  if (t.kind == Kind::Field && !allTexts && !textIndex) textIndex = rng_() % texts_.size();
  // A control's first tap is judged by what it changed (a later one may rightly change nothing:
  // a choice made already). A later one is judged too on another opening of its screen where the
  // window looks as it did before the first tap changed something (that state again: it should
  // change it again), and where
  // the first changed nothing and the window looks otherwise now (a reset at what it sets).
  auto v = t.view.lock();
  auto* control = dynamic_cast<Control*>(v.get());
  const std::string key = tapKey(screen, t.id);
  const bool tappable = t.kind == Kind::Tap && control && control->isEnabled();
  const bool first = tappable && !tapsOf_.count(key);
  const auto suspect = suspects_.find(key);
  const auto worked = worked_.find(key);
  Window* before = keyWindow();
  // Not over what covers the screen for a while (an alert, a question): its tap is the cover's.
  const std::string look = tappable && before && screen.rfind("alert", 0) != 0 &&
                                   (first || suspect != suspects_.end() || worked != worked_.end())
                               ? lookOf(*before)
                               : "";
  const bool again =
      !first && !look.empty() && !t.row &&
      (suspect != suspects_.end() ? look != suspect->second.look
                                  : worked != worked_.end() && look == worked->second.look &&
                                    worked->second.opening.lock().get() != frontScreen());
  const bool judged = first || again;
  const uint64_t requests = platform::net::requestsStarted();
  tapsOf_[key] += t.kind == Kind::Field && allTexts ? static_cast<int>(texts_.size()) : 1;
  stepAhead({screen, t.id, t.kind != Kind::Field ? "" : allTexts ? "all" : std::to_string(*textIndex), t.text});
  // The walk's own answer to the first start's phone question, for the paths after it.
  if (options_.replayFile.empty() && !following_ && !phoneDeclined_ && t.formerId.rfind(kPhoneQuestion, 0) == 0 &&
      t.formerId != kPhoneDecline)
    phoneAnswer_.push_back(path_.back());
  watchdog_.takeWorst();
  watchdog_.dropWhere();
  switch (t.kind) {
    case Kind::Alert:
    case Kind::AlertView:
      // Where it is drawn, as a person taps it.
      if (v) tapThroughHitTest(v.get());
      break;
    case Kind::Tap:
      if (v) tapThroughHitTest(v.get());
      // What a tap shows for a moment only (the focus point) is noted before it fades.
      platform::dispatch::RunLoop::main().runFor(std::chrono::milliseconds(50));
      if (Window* w = keyWindow(); w && frontScreen()) noteParts(*w, std::string(" on ") + frontScreen()->className());
      break;
    case Kind::Segment:
      if (auto* seg = dynamic_cast<SegmentedControl*>(v.get())) seg->tapSegment(t.index);
      break;
    case Kind::Field: {
      std::vector<std::string> texts = texts_;
      if (!allTexts) texts = {texts_[*textIndex % texts_.size()]};
      for (const auto& text : texts) {
        if (!v || !v->window() || !v->becomeFirstResponder()) break;
        if (auto* f = dynamic_cast<TextField*>(v.get())) {
          f->setText("");
          f->insertText(text);
        } else if (auto* tv = dynamic_cast<TextView*>(v.get())) {
          tv->setText("");
          tv->insertText(text);
        }
        settle(0.05);
        check();
      }
      if (v && v->window()) v->window()->endEditing(true);
      break;
    }
    case Kind::Picker:
      if (auto* p = dynamic_cast<PickerView*>(v.get()))
        for (int c = 0; c < p->numberOfComponents(); ++c) {
          const int rows = p->numberOfRows(c);
          for (int r : {1, rows - 1, 0})
            if (r >= 0 && r < rows && v->window()) p->spinTo(r, c);
        }
      break;
    case Kind::DatePick:
      if (auto* d = dynamic_cast<DatePicker*>(v.get())) d->spinTo(d->date() + 86400 * 3 + 3600);
      break;
    case Kind::Slider:
      if (auto* s = dynamic_cast<Slider*>(v.get())) {
        s->slideTo(s->maximumValue);
        s->slideTo((s->minimumValue + s->maximumValue) / 2);
      }
      break;
    case Kind::Scroll:
      if (auto* s = dynamic_cast<ScrollView*>(v.get())) {
        s->setContentOffset(Point{0, std::max(0.0, s->contentSize().height - s->bounds().height())}, false);
        settle(0.05);
        s->setContentOffset(Point{0, 0}, false);
      }
      break;
  }
  settle();
  check();
  noteScreen();
  if (judged && !look.empty() && !stopped()) {
    if (first)
      judgeInert(t, screen, look, requests);
    else
      judgeLaterTap(t, screen, look, requests);
  }
}

namespace {

// How many views' own looks (a view's kind, place, colour, contents, state: its piece of lookOf
// up to its insides) one look has that the other lacks, and the other way.
size_t lookDistance(const std::string& a, const std::string& b) {
  auto pieces = [](const std::string& look) {
    std::multiset<std::string> out;
    size_t from = 0;
    for (size_t i = 0; i <= look.size(); ++i)
      if (i == look.size() || look[i] == '{' || look[i] == '}') {
        if (i > from) out.insert(look.substr(from, i - from));
        from = i + 1;
      }
    return out;
  };
  const auto x = pieces(a), y = pieces(b);
  std::vector<std::string> onlyX, onlyY;
  std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(onlyX));
  std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(onlyY));
  return onlyX.size() + onlyY.size();
}

const char* const kNothingChanged = " (no screen, view, text, focus, control state, page load or request)";

}  // namespace

void Explorer::judgeLaterTap(const Target& t, const std::string& screen, const std::string& before, uint64_t requests) {
  const std::string key = tapKey(screen, t.id);
  const bool changed = changedAfterTap(screen, before, requests);
  if (const auto s = suspects_.find(key); s != suspects_.end()) {
    const Suspect suspect = s->second;
    suspects_.erase(s);
    // It took the window back toward the look of its first tap: what it sets was so then.
    Window* w = keyWindow();
    const std::string after = w && screenKey() == screen ? lookOf(*w) : "";
    if (changed && !after.empty() && lookDistance(after, suspect.look) < lookDistance(before, suspect.look)) {
      say("explore: %s of %s changed nothing on its first tap, where what it sets was so already: once the "
          "screen's state changed, its tap set it back\n",
          suspect.name.c_str(), screen.c_str());
      return;
    }
    if (changed)
      finding("inert", suspect.name + " of " + screen + " changed nothing on its first tap" + kNothingChanged +
                           "; a later one, in another state, did something else",
              "", &suspect.path, &suspect.start);
    else
      finding("inert", suspect.name + " of " + screen + " changed nothing on its first tap" + kNothingChanged +
                           ", nor on a later one after the screen's state changed");
    return;
  }
  const auto w = worked_.find(key);
  if (w == worked_.end()) return;
  const Worked worked = w->second;
  worked_.erase(w);
  if (changed) return;
  finding("inert", nameOf(t) + " of " + screen +
                       (worked.opened.empty() ? " changed something on its first tap, and nothing on a later one from the same look"
                                              : " opened " + worked.opened + " on its first tap, and changed nothing on a later one") +
                       kNothingChanged);
}

void Explorer::judgeSuspects() {
  auto left = std::exchange(suspects_, {});
  for (const auto& [key, s] : left)
    finding("inert", s.name + " of " + s.screen + " changed nothing on its first tap" + kNothingChanged, "", &s.path, &s.start);
}

bool Explorer::changedAfterTap(const std::string& screen, const std::string& before, uint64_t requests) {
  auto changed = [&] {
    Window* w = keyWindow();
    return !w || screenKey() != screen || platform::net::requestsStarted() != requests || lookOf(*w) != before;
  };
  // What answers late (a screen pushed after a delay) is waited for a while.
  return changed() || platform::dispatch::RunLoop::main().runUntil(changed, std::chrono::duration<double>(kInertSeconds));
}

bool Explorer::inertAgain(const Target& t, const std::string& screen) {
  // Only an opening from the registry may lack what the application gives the screen (the
  // navigation it shows it in): elsewhere the walk's state is the application's.
  ViewController* front = frontScreen();
  if (!options_.replayFile.empty() || !front ||
      std::none_of(registryOpened_.begin(), registryOpened_.end(), [&](const auto& o) { return o.lock().get() == front; }))
    return true;
  // The registry is its only way: a replay opens it so again.
  const auto way = pathOf_.find(screen);
  if (way == pathOf_.end() || std::any_of(way->second.begin(), way->second.end(), [](const Step& s) {
        return s.action.rfind("registry ", 0) == 0;
      }))
    return true;
  const std::string name = nameOf(t);
  say("explore: %s of %s (opened from the registry) changed nothing on its first tap: tried again where the "
      "walk's taps open it\n",
      name.c_str(), screen.c_str());
  std::optional<Target> again = goTo(way->second, screen) ? find(t.id) : std::nullopt;
  if (!again || stopped()) {
    say("explore: %s of %s not reported: not there where the walk's taps open it\n", name.c_str(), screen.c_str());
    return false;
  }
  Window* w = keyWindow();
  const std::string look = w ? lookOf(*w) : "";
  const uint64_t requests = platform::net::requestsStarted();
  perform(*again, false);
  if (look.empty() || changedAfterTap(screen, look, requests)) {
    say("explore: %s of %s not reported: where the walk's taps open it, its tap changes what shows\n", name.c_str(),
        screen.c_str());
    return false;
  }
  return true;
}

void Explorer::judgeInert(const Target& t, const std::string& screen, const std::string& before, uint64_t requests) {
  ViewController* front = frontScreen();
  const std::weak_ptr<ViewController> opening =
      front ? std::static_pointer_cast<ViewController>(front->shared_from_this()) : nullptr;
  if (changedAfterTap(screen, before, requests)) {
    const std::string now = screenKey();
    worked_.emplace(tapKey(screen, t.id), Worked{before, now != screen ? now : "", opening});
    return;
  }
  const std::string name = nameOf(t);
  // A control drawn as nothing (an empty bar item) is no control to a person.
  if (auto v = t.view.lock(); v && showsNothing(*v)) {
    say("explore: %s of %s changes nothing on its first tap: it shows nothing\n", name.c_str(), screen.c_str());
    return;
  }
  if (const char* why = waitsForAStep(screen, t.id)) {
    say("explore: %s of %s changes nothing on its first tap: %s\n", name.c_str(), screen.c_str(), why);
    return;
  }
  // What only an opening from the registry made (outside the navigation the screen has in the
  // application) is the walk's: reported only when it comes again where the walk's taps open it.
  if (!inertAgain(t, screen)) return;
  // Judged at a later tap once the window looks otherwise (a reset tapped at its defaults changes
  // nothing rightly), else at the end of the walk.
  say("explore: %s of %s changed nothing on its first tap: judged again at a later tap in another state, else at "
      "the end\n",
      name.c_str(), screen.c_str());
  suspects_.insert_or_assign(tapKey(screen, t.id), Suspect{screen, name, before, path_, pathStart_});
}

std::string Explorer::screenState() {
  std::string state = screenKey();
  Window* w = keyWindow();
  if (!w) return state + ", no window";
  if (auto* vc = frontScreen(); vc && !vc->isViewLoaded()) state += ", its view not loaded";
  if (visibleSpinner()) state += ", a progress overlay up";
  if (pageLoading()) state += ", a page loading";
  std::string over;
  for (const auto& v : looseViews(*w)) over += std::string(over.empty() ? "" : ", ") + v->className();
  if (!over.empty()) state += ", over it: " + over;
  const auto all = targets();
  std::string reach;
  size_t shown = 0;
  for (const auto& t : all)
    if (!t.row && shown++ < 12) reach += (reach.empty() ? "" : "; ") + t.id;
  state += all.empty() ? ", nothing in reach" : ", in reach: " + reach + (shown > 12 ? "; ..." : "");
  return state;
}

void Explorer::stepNotTaken(const std::string& step, const std::string& control) {
  if (!control.empty()) path_.push_back({screenKey(), control, "", ""});
  finding("step not taken", step + "; the screen: " + screenState());
  if (!control.empty()) path_.pop_back();
}

void Explorer::rotate() {
  for (Orientation o : {Orientation::LandscapeRight, Orientation::Portrait}) rotateTo(o);
}

void Explorer::rotateTo(Orientation o) {
  const char* action = o == Orientation::Portrait ? "rotate portrait" : "rotate landscape";
  ++actions_;
  say("act %d [%s] %s\n", actions_, screenKey().c_str(), action);
  stepAhead({screenKey(), action, "", ""});
  Device::current().setOrientation(o);
  settle();
  check();
}

bool Explorer::leftScreen(const std::string& before, bool* answered) {
  settle();
  if (answered) {
    Window* w = keyWindow();
    *answered = w && findKind(*w, "ProgressHud");
  }
  platform::dispatch::RunLoop::main().runUntil([&] { return screenKey() != before; }, std::chrono::seconds(3));
  return screenKey() != before;
}

namespace {

// A closed screen's capture session let go of later than this is still running when its close is
// read: that read is counted and not judged.
constexpr auto kEngineReleaseBound = std::chrono::seconds(10);

// Whether a screen in a window's tree of screens (a navigation's stack, a child, one presented,
// in front or covered) passes the test.
bool anyScreen(const std::function<bool(const ViewController&)>& test) {
  std::function<bool(const ViewController&)> walk = [&](const ViewController& at) {
    if (test(at)) return true;
    for (const auto& child : at.childViewControllers())
      if (child && walk(*child)) return true;
    const auto presented = at.presentedViewController();
    return presented && walk(*presented);
  };
  for (const auto& w : Window::allWindows())
    if (const auto root = w->rootViewController(); root && walk(*root)) return true;
  return false;
}

// Whether the screen is still there, in front or covered.
bool stillThere(const ViewController& vc) {
  return anyScreen([&](const ViewController& at) { return &at == &vc; });
}

// Whether a live screen, in front or not yet (one presented while the screen below still shows),
// runs a capture session: its frames in flight are no opening's.
bool captureRunning() {
  return anyScreen([](const ViewController& at) {
    const auto* live = dynamic_cast<const BaseRecordViewController*>(&at);
    return live && live->zvRecorderManager && live->zvRecorderManager->session();
  });
}

}  // namespace

void Explorer::noteEngines(OpenScreen& open, ViewController& vc) {
  auto* live = dynamic_cast<BaseRecordViewController*>(&vc);
  if (!live || !live->zvRecorderManager) return;
  if (const auto& session = live->zvRecorderManager->session();
      session && std::none_of(open.engines.begin(), open.engines.end(), [&](const auto& e) { return e.lock() == session; }))
    open.engines.push_back(session);
}

int64_t Explorer::heldSettled() {
  // The openings whose screens have closed: what each left is read once no live screen runs a
  // capture session (one over or beside it would count its frames in flight), at the first read
  // after it closed where none does. The capture sessions the closed screens ran go first (a
  // session outlives its screen while its push ends, with the main queue running); the engine's
  // teardowns of what they held after.
  for (auto& open : openScreens_) {
    const auto vc = open.screen.lock();
    if (vc && !open.closed && stillThere(*vc)) noteEngines(open, *vc);
    else open.closed = true;
  }
  std::vector<OpenScreen> closed;
  if (!captureRunning())
    std::erase_if(openScreens_, [&](OpenScreen& open) {
      const bool read = open.closed;
      if (read) closed.push_back(std::move(open));
      return read;
    });
  const auto engineHeld = [&] {
    for (const auto& c : closed)
      for (const auto& e : c.engines)
        if (!e.expired()) return true;
    return false;
  };
  // The wait holds the main thread (what runs on it meanwhile is the screens' own): the watch on
  // it would take it for a silence.
  watchdog_.pause(true);
  if (engineHeld()) platform::dispatch::RunLoop::main().runUntil([&] { return !engineHeld(); }, kEngineReleaseBound);
  const bool released = !engineHeld();
  bool tornDown = AGSimpleSession::waitForTeardowns(std::chrono::seconds(5));
  // What a capture session ran (its camera, encoder and chain threads) is let go of on their own
  // queues after it: the memory held is read once it has stopped falling.
  if (std::any_of(closed.begin(), closed.end(), [](const OpenScreen& c) { return !c.engines.empty(); })) {
    const auto until = SteadyClock::now() + kEngineReleaseBound;
    bool falling = true;
    const int64_t first = heldBytes();
    int looks = 0;
    for (int64_t last = first; falling && SteadyClock::now() < until; ++looks) {
      platform::dispatch::RunLoop::main().runFor(std::chrono::milliseconds(250));
      const int64_t now = heldBytes();
      falling = now < last - (1 << 20);
      last = now;
    }
    if (std::getenv("ZVLIVE_EXPLORE_TRACE"))
      say("explore: memory: after the capture session, %.1f MB held, %d looks until it stopped falling\n",
          first / 1048576.0, looks);
    tornDown = tornDown && !falling;
  }
  watchdog_.pause(false);
  const int64_t held = heldBytes();
  for (const auto& c : closed) {
    const bool settled = released && tornDown;
    if (!settled)
      say("explore: memory: the close of an opening of %s not judged (read with its capture session %s)\n",
          c.name.c_str(), released ? "still being torn down" : "still running");
    memory_.closed(c.opening, held, settled);
    if (std::getenv("ZVLIVE_EXPLORE_TRACE")) say("explore: memory: %s closed, %.1f MB held\n", c.name.c_str(), held / 1048576.0);
  }
  return held;
}

std::optional<Target> Explorer::uncover(const std::shared_ptr<View>& control) {
  // What covers it (a notice, a first-use tip, a panel) is closed first, as a person closes it: a
  // way back of the cover, else the control at its place, else the cover's others, one at a time.
  auto& loop = platform::dispatch::RunLoop::main();
  liveStuck_.clear();
  std::set<std::string> tried;
  for (int round = 0; round < 8 && control && control->window() && !stopped(); ++round) {
    Window* w = keyWindow();
    if (!w) break;
    std::optional<Target> next;
    auto all = targets();
    for (const auto& t : all)
      if (t.view.lock() == control) next = t;
    if (next) return next;
    if (shownAlert()) {
      goBack();
      continue;
    }
    View* hit = w->hitTest(control->convertPointTo(control->bounds().center(), nullptr));
    View* cover = hit;
    while (cover && cover->superview() && !control->isDescendantOf(cover->superview())) cover = cover->superview();
    const Target* pick = nullptr;
    if (!cover || control->isDescendantOf(cover)) {
      // The control is hidden with its row (a panel in its place, the beauty's): what closes the
      // panel over the screen, by its identity, brings the row back.
      for (const auto& t : all)
        if (auto v = t.view.lock(); !pick && t.kind == Kind::Tap && v && !tried.count(t.id) && !isBackControl(t) &&
                                    (isWayBack(t) || t.id.find("hide") != std::string::npos))
          pick = &t;
      if (!pick) {
        liveStuck_ = std::string("it is hidden and nothing closes what is in its place (") +
                     (hit ? hit->className() : "nothing") + ")";
        break;
      }
    }
    for (int pass = 0; pass < 3 && !pick; ++pass)
      for (const auto& t : all) {
        auto v = t.view.lock();
        if (pick || t.kind != Kind::Tap || !v || tried.count(t.id) || !(v.get() == cover || v->isDescendantOf(cover)))
          continue;
        if (pass == 0 ? isWayBack(t) : pass == 1 ? (hit == v.get() || hit->isDescendantOf(v.get())) : true) pick = &t;
      }
    if (!pick) {
      // A cover without controls passes (the count-down), or gets one (a notice once the
      // platform's word came).
      const bool gone = loop.runUntil(
          [&] {
            Window* now = keyWindow();
            View* at = now && control->window() ? now->hitTest(control->convertPointTo(control->bounds().center(), nullptr)) : nullptr;
            if (!at || !(at == cover || at->isDescendantOf(cover))) return true;
            for (const auto& t : targets())
              if (auto v = t.view.lock(); t.kind == Kind::Tap && v && (v.get() == cover || v->isDescendantOf(cover)))
                return true;
            return false;
          },
          std::chrono::duration<double>(kBlockingHudSeconds));
      settle();
      if (!gone) {
        liveStuck_ = std::string("it stays covered by ") + cover->className();
        break;
      }
      continue;
    }
    tried.insert(pick->id);
    perform(*pick, false);
  }
  return std::nullopt;
}

bool Explorer::stopBroadcast(BaseRecordViewController& live) {
  liveStuck_.clear();
  auto& loop = platform::dispatch::RunLoop::main();
  const auto keep = live.weak_from_this();
  auto summaryUp = [&] {
    auto summary = keep.expired() ? nullptr : live.liveEndView();
    return summary && summary->window() != nullptr;
  };
  // A start under way is over first (connected or refused), as a streamer waits for it.
  loop.runUntil([&] { return keep.expired() || live.streamState != KRStreamStateConnecting; }, std::chrono::seconds(30));
  if (keep.expired()) return false;
  // A start that failed has nothing to stop: its summary shows or not.
  if (live.streamState != KRStreamStateConnected) {
    liveStuck_ = "its start ended in state " + std::to_string(live.streamState);
    return summaryUp();
  }
  {
    // The portrait screen's stop is a button of its own; the others' is the live button.
    auto* portrait = dynamic_cast<zvPortraitRecordViewController*>(&live);
    const std::shared_ptr<View> stop = portrait ? std::shared_ptr<View>(portrait->endLiveButton.lock())
                                                : std::shared_ptr<View>(live.btnLive.lock());
    std::optional<Target> target = uncover(stop);
    const bool tapped = target.has_value();
    if (target) perform(*target, false);
    if (!tapped) {
      liveStuck_ = "its stop was not reached" + (liveStuck_.empty() ? std::string() : ": " + liveStuck_);
      return false;
    }
    for (const auto& t : targets())
      if ((t.kind == Kind::Alert || t.kind == Kind::AlertView) && !isWayBack(t)) {
        perform(t, false);
        break;
      }
  }
  const bool shown = loop.runUntil([&] { return keep.expired() || summaryUp(); }, std::chrono::seconds(20)) && summaryUp();
  settle();
  noteScreen();
  return shown;
}

bool Explorer::leaveLive(BaseRecordViewController& live, const std::string& before) {
  liveStuck_.clear();
  const auto keep = live.weak_from_this();
  auto summary = live.liveEndView();
  if (!summary || !summary->window()) {
    if (!stopBroadcast(live) || keep.expired()) return screenKey() != before;
    summary = live.liveEndView();
  }
  // The summary's own button closes it and the screen.
  std::optional<Target> close;
  for (auto& t : targets())
    if (auto v = t.view.lock(); t.kind == Kind::Tap && v && summary && v->isDescendantOf(summary.get())) {
      close = t;
      break;
    }
  if (!close) {
    liveStuck_ = "its summary has no control";
    return false;
  }
  perform(*close, false);
  return leftScreen(before);
}

bool Explorer::goBack(bool quiet) {
  // What the opening in front shows, compared before the step leaves it.
  noteContentAlone();
  const std::string before = screenKey();
  if (!quiet) {
    ++actions_;
    say("act %d [%s] back\n", actions_, before.c_str());
  }
  stepAhead({before, "back", "", ""});
  // An alert drawn in front: its cancel button (else its last) tapped where it is drawn.
  if (const ShownAlert a = shownAlert()) {
    std::string pick;
    if (a.controller) {
      for (const auto& act : a.controller->actions())
        if (act.enabled && (pick.empty() || act.style == AlertActionStyle::Cancel)) pick = act.title;
    } else if (const int n = a.standAlone->numberOfButtons(); n > 0) {
      pick = a.standAlone->buttonTitleAtIndex(a.standAlone->cancelButtonIndex() >= 0 ? a.standAlone->cancelButtonIndex() : n - 1);
    }
    if (pick.empty() || !a.tap(pick)) {
      finding("alert", "no button dismisses the alert \"" + a.title + "\"");
      if (a.controller)
        a.controller->dismissViewController(false);
      else
        a.view->removeFromSuperview();
    }
    settle();
    return true;
  }
  Window* w = keyWindow();
  ViewController* front = frontScreen();
  if (!w || !front) return false;
  w->endEditing(true);
  std::string deadBack;  // a back control tapped in vain
  NavigationController* nav = front->navigationController();
  // Where a back control must land: the screen below on the navigation stack, else the one that
  // presented the screen. A question on the way (an alert) is no landing. Held for the step: a
  // back that pops past it releases it, and then it still names the screen it missed.
  std::shared_ptr<ViewController> below;
  if (nav && nav->viewControllers().size() > 1) {
    below = nav->viewControllers()[nav->viewControllers().size() - 2];
  } else if (ViewController* by = (nav ? static_cast<ViewController*>(nav) : front)->presentingViewController()) {
    while (auto* n = dynamic_cast<NavigationController*>(by)) {
      if (!n->topViewController()) break;
      by = n->topViewController();
    }
    below = by->shared_from_this();
  }
  auto landed = [&](const std::string& control) {
    const auto& expected = below;
    ViewController* now = frontScreen();
    if (expected && now && now != expected.get() && !shownAlert())
      finding("back", control + " of " + before + " leads to " + now->className() + ", not to the screen below (" +
                          expected->className() + ")");
    return true;
  };
  // A live screen is never taken off while it broadcasts or shows its summary: its stop and the
  // summary's close leave it, or it cannot be left.
  auto* live = dynamic_cast<BaseRecordViewController*>(front);
  const auto hold = live ? live->shared_from_this() : nullptr;  // the screen stays to be asked
  if (live) {
    auto summary = live->liveEndView();
    const bool onAir = live->streamState == KRStreamStateConnecting || live->streamState == KRStreamStateConnected;
    if (onAir && !(summary && summary->window())) {
      // A step back closes what covers the screen first (a panel, a card), as a person's does.
      for (const auto& t : targets()) {
        auto v = t.view.lock();
        if (t.kind != Kind::Tap || !v || !isWayBack(t) || isBackControl(t)) continue;
        tapThroughHitTest(v.get());
        settle();
        if (!v->window() || !reachable(*v, *w)) return true;
      }
    }
    if (onAir || (summary && summary->window())) {
      if (leaveLive(*live, before)) return landed("the stop and the summary's close");
      // A start that failed meanwhile leaves the screen to its back controls below.
      summary = live->liveEndView();
      if (live->streamState == KRStreamStateConnecting || live->streamState == KRStreamStateConnected ||
          (summary && summary->window())) {
        finding("back", "no control leaves " + before + " while it broadcasts or shows its summary: " +
                            (liveStuck_.empty() ? std::string("the summary's close left it in front") : liveStuck_));
        return false;
      }
    }
  }
  if (nav && !nav->isNavigationBarHidden() && nav->viewControllers().size() > 1) {
    // A few taps: a web page goes back through its own history first.
    bool answered = false, tapped = false;
    for (int i = 0; i < 3 && !answered; ++i) {
      View* left = nav->navigationBar()->leftView();
      if (!left || !reachable(*left, *w)) break;
      tapThroughHitTest(left);
      tapped = true;
      if (leftScreen(before, &answered)) return landed("the bar's back button");
    }
    if (tapped && !answered) deadBack = "the bar's back button";
  }
  // The screen's ways back one at a time, looked for afresh after each (a closed sheet takes
  // its buttons along; tapping where they were would hit what lies beneath).
  std::set<std::string> tried;
  for (int round = 0; round < 8 && frontScreen() == front; ++round) {
    std::optional<Target> next;
    auto look = [&] {
      for (auto& t : targets())
        if (t.kind == Kind::Tap && isWayBack(t) && !tried.count(t.id)) {
          next = t;
          return true;
        }
      return false;
    };
    // A live screen is not taken off: what covers its back (a closing overlay, a notice) is
    // waited for a while.
    if (!look() && !(live && tried.empty() &&
                     platform::dispatch::RunLoop::main().runUntil(look, std::chrono::duration<double>(kBlockingHudSeconds))))
      break;
    const Target& t = *next;
    tried.insert(t.id);
    auto shown = t.view.lock();
    if (shown) tapThroughHitTest(shown.get());
    // A back control of a screen on its way out (a dismissal still animating over the one
    // before) answers for nothing on the screen in front.
    const bool ownBack = isBackControl(t) && shown && front->isViewLoaded() && shown->isDescendantOf(front->view());
    if (!ownBack) {
      settle();
      if (screenKey() != before) return true;
      continue;
    }
    bool answered = false;
    for (int i = 0; i < 3 && !answered; ++i) {
      if (i > 0) {
        auto again = find(t.id);
        if (!again) break;
        if (auto v = again->view.lock()) tapThroughHitTest(v.get());
      }
      if (leftScreen(before, &answered)) return landed(nameOf(t));
    }
    if (!answered && deadBack.empty()) deadBack = nameOf(t);
  }
  const bool pops = nav && nav->viewControllers().size() > 1;
  if (!pops && w->topViewController() == w->rootViewController().get()) return false;
  if (live) {
    // Its back button, once what covers it is closed.
    if (auto back = uncover(live->btnBack.lock())) {
      perform(*back, false);
      if (leftScreen(before)) return landed(back->id);
    }
    // Its broadcast's engine goes with the screen: what no control of it leaves stays in front.
    finding("back", "no control leaves " + before + (deadBack.empty() ? "" : " (" + deadBack + " leaves it as it was)") +
                        (liveStuck_.empty() ? "" : "; its back button: " + liveStuck_));
    return false;
  }
  if (!deadBack.empty()) finding("back", deadBack + " leaves the screen as it was");
  if (pops)
    nav->popViewController(true);
  else
    w->topViewController()->dismissViewController(true);
  return leftScreen(before);
}

bool Explorer::coverShown() {
  if (shownAlert()) return true;
  for (const auto& t : targets())
    if (t.kind == Kind::Tap && isWayBack(t) && !isBackControl(t)) return true;
  return false;
}

void Explorer::closeCovers() {
  for (int i = 0; i < 3; ++i) {
    std::optional<Target> close;
    ViewController* front = frontScreen();
    for (const auto& t : targets()) {
      auto v = t.view.lock();
      const bool ownBack =
          isBackControl(t) && v && front && front->isViewLoaded() && v->isDescendantOf(front->view());
      if (t.kind == Kind::Tap && isWayBack(t) && !ownBack) {
        close = t;
        break;
      }
    }
    if (!close) return;
    perform(*close, false);
  }
}

void Explorer::closeGuide() {
  for (int i = 0; i < 8 && !stopped(); ++i) {
    Window* w = keyWindow();
    View* guide = w ? findGuide(*w) : nullptr;
    if (!guide) return;
    noteScreen();
    std::vector<Target> inside;
    std::map<std::string, int> names;
    collect(*guide, *w, inside, names);
    ++actions_;
    say("act %d [%s] through the guide\n", actions_, screenKey().c_str());
    auto control = inside.empty() ? nullptr : inside.front().view.lock();
    tapThroughHitTest(control ? control.get() : guide);
    settle();
    check();
  }
}

PathStart Explorer::startState() {
  PathStart start;
  if (auto* home = dynamic_cast<zvSetViewController*>(frontScreen()))
    start.camera = home->isCameraPortrait ? "portrait" : "landscape";
  start.device = Device::current().orientation() == Orientation::Portrait ? "portrait" : "landscape";
  return start;
}

bool Explorer::applyStart(const PathStart& start) {
  if ((start.device == "portrait") != (Device::current().orientation() == Orientation::Portrait) &&
      !start.device.empty())
    rotateTo(start.device == "portrait" ? Orientation::Portrait : Orientation::LandscapeRight);
  if (start.camera.empty() || start.camera == startState().camera) return true;
  auto button = findById(start.camera == "portrait" ? "portraitBtn" : "landscapeBtn");
  if (!button) return false;
  perform(*button, false);
  return startState().camera == start.camera;
}

bool Explorer::atHome() {
  Window* w = keyWindow();
  return w && w->topViewController() == w->rootViewController().get() && screenKey() == ground_.home;
}

bool Explorer::signIn() {
  auto* login = loginScreen();
  if (!login || !login->isViewLoaded()) return false;
  const bool stored = login->accountTF->text() == options_.account;
  ++actions_;
  say("act %d [zvLoginViewController] sign in (%s)\n", actions_, stored ? "stored account" : "typed");
  stepAhead({"zvLoginViewController", "sign in", "", ""});
  if (stored && login->passwordTF->text().empty()) {
    // The account kept from the last time: only the password is typed.
    login->passwordTF->becomeFirstResponder();
    login->passwordTF->insertText(options_.password);
    tapThroughHitTest(login->loginBtn.get());
  } else if (stored) {
    tapThroughHitTest(login->loginBtn.get());
  } else {
    driveLoginScreen(*keyWindow(), options_.account, options_.password, "");
  }
  platform::dispatch::RunLoop::main().runUntil([this] { return screenKey() == kHome; }, std::chrono::seconds(30));
  settle();
  check();
  return screenKey() == kHome;
}

bool Explorer::goHome() {
  for (int i = 0; i < 20 && !stopped(); ++i) {
    if (atHome()) {
      closeGuide();
      closeCovers();
      // Paths start here; a view on the window that showed before keeps the steps since its
      // own start for its finding, a crash the earlier paths over its screens.
      closeSegment();
      path_.clear();
      pathStart_ = startState();
      if (loose_.empty()) {
        trail_.clear();
        trailStart_ = pathStart_;
      }
      return true;
    }
    if (loginScreen()) {
      if (!signIn()) return false;
      continue;
    }
    if (!goBack(true)) {
      if (screenKey() == ground_.home) return true;
      break;
    }
  }
  // A run stopped on the way (its first finding ends it) is no dead end.
  if (!atHome() && !stopped()) finding("dead end", "no way back to the set-up screen");
  return atHome();
}

std::optional<Target> Explorer::find(const std::string& id, const std::string& rowText) {
  std::optional<Target> found;
  // Rows stand for each other by place, but a list that fills as messages come (the chat) holds
  // other rows at that place on another run, and what a row offers depends on whose it is: the
  // row that shows the text, at the step's place where it does.
  if (const std::string kind = id.substr(0, id.find_first_of("[# ")); !rowText.empty() && id.find('/') == std::string::npos) {
    // Only while the screen shows rows of the kind: a step of any other target goes on at once.
    // Both sides on one line: a path file keeps the text so, a walk in memory as it showed.
    const std::string wanted = pathField(rowText);
    bool rows = false;
    platform::dispatch::RunLoop::main().runUntil(
        [&] {
          rows = false;
          for (auto& t : targets()) {
            if (!t.row || t.id.find('/') != std::string::npos || classOf(t) != kind) continue;
            rows = true;
            if (pathField(t.text) == wanted && (!found || t.id == id)) found = t;
          }
          return found.has_value() || !rows;
        },
        std::chrono::seconds(5));
    if (found) return found;
  }
  // A control of an identifier shows another title now (a state it holds): the one control of
  // that identifier, once the name itself did not come for a moment.
  const std::string stem = identifiedStem(id);
  std::optional<Target> sameStem;
  std::optional<SteadyClock::time_point> stemSince;
  platform::dispatch::RunLoop::main().runUntil(
      [&] {
        const auto all = targets();
        for (auto& t : all)
          if (t.id == id) found = t;
        // A path file written before controls were named by what they show names them by place;
        // the tap a step-not-taken finding meant names its control by the view's identifier.
        for (auto& t : all)
          if (!found && t.formerId == id) found = t;
        for (auto& t : all)
          if (auto v = t.view.lock(); !found && v && !id.empty() && v->identifier() == id) found = t;
        if (found || stem.empty()) return found.has_value();
        sameStem.reset();
        int stems = 0;
        for (auto& t : all)
          if (identifiedStem(t.id) == stem && ++stems == 1) sameStem = t;
        if (stems != 1) {
          stemSince.reset();
          return false;
        }
        if (!stemSince) stemSince = SteadyClock::now();
        return seconds(*stemSince) >= kSameStemSeconds;
      },
      std::chrono::seconds(5));
  if (!found && sameStem && stemSince && seconds(*stemSince) >= kSameStemSeconds) found = sameStem;
  return found;
}

std::optional<Target> Explorer::findById(const std::string& id, double seconds) {
  std::optional<Target> found;
  platform::dispatch::RunLoop::main().runUntil(
      [&] {
        for (auto& t : targets())
          if (auto v = t.view.lock(); v && v->identifier() == id) found = t;
        return found.has_value();
      },
      std::chrono::duration<double>(seconds));
  return found;
}

bool Explorer::openFromRegistry(const std::string& name) {
  auto* nav = dynamic_cast<NavigationController*>(keyWindow()->rootViewController().get());
  auto vc = ZVScreenRegistry::shared().make(name);
  if (!nav || !vc) return false;
  ++actions_;
  heldBeforeAction_ = heldSettled();
  say("act %d [%s] open %s from the registry\n", actions_, screenKey().c_str(), name.c_str());
  stepAhead({screenKey(), "registry " + name, "", ""});
  if (vc->isKindOf("BaseRecordViewController")) {
    // The live screens come over the set-up screen in a navigation of their own, as the
    // set-up screen presents them (their way back is a dismissal).
    auto own = zvNavigationViewController::make(vc);
    own->setNavigationBarHidden(true, false);
    nav->presentViewController(own, true);
  } else {
    // In the navigation the application shows it in: its parent below it first, unless there.
    for (const auto& [screen, parent] : kRegistryParents) {
      if (screen != name) continue;
      const auto stack = nav->viewControllers();
      if (std::none_of(stack.begin(), stack.end(), [&](const auto& s) { return s->className() == parent; }))
        if (auto below = ZVScreenRegistry::shared().make(std::string(parent))) {
          nav->pushViewController(below, false);
          settle();
        }
    }
    nav->pushViewController(vc, true);
  }
  registryOpened_.push_back(vc);
  settle();
  check();
  // An opening as a tap's is: the memory and content rules count it (a screen no tap reaches
  // gets its openings this way only).
  noteScreen();
  return true;
}

void Explorer::reachFirstScreen() {
  auto& loop = platform::dispatch::RunLoop::main();
  loop.runUntil([this] { return screenKey() != "none" && frontScreen()->isViewLoaded(); }, std::chrono::seconds(60));
  settle();
  noteScreen();
  if (Window* w = keyWindow(); w && screenKey() == "ZVIntroVideoViewController") {
    if (Button* b = findButton(*w, "进入直播伴侣")) {
      ++actions_;
      say("act %d [ZVIntroVideoViewController] 进入直播伴侣\n", actions_);
      tapThroughHitTest(b);
    }
    loop.runUntil([this] { return loginScreen() != nullptr; }, std::chrono::seconds(30));
    settle();
  }
  noteScreen();
}

bool Explorer::signInFirstTime() {
  reachFirstScreen();
  // The login screen first: its fields and buttons, the outside accounts among them; any of
  // them may sign in. One that does leaves the screen: the walk signs out again and goes on with
  // the controls it did not tap yet (each outside sign-in once).
  std::set<std::string> done, seen;
  for (int round = 0; round < 4; ++round) {
    auto* login = loginScreen();
    if (!login) break;
    known_.insert("zvLoginViewController");
    const size_t tapped = done.size();
    tapEachOnce("zvLoginViewController", login->loginBtn.get(), true, done, seen);
    // An outside sign-in under way ends before the login screen is left for good (its answer
    // may come after the last tap).
    platform::dispatch::RunLoop::main().runUntil(
        [this] { return screenKey() == kNewUserScreen; }, std::chrono::seconds(5));
    platform::dispatch::RunLoop::main().runUntil([] { return visibleSpinner() == nullptr; },
                                                 std::chrono::duration<double>(kBlockingHudSeconds));
    settle();
    check();
    noteScreen();
    if (loginScreen() || done.size() == tapped) break;
    if (screenKey() == kNewUserScreen && !leaveNewUserScreen()) return false;
    if (!loginScreen() && !signOut()) return false;
  }
  noteLeftUntapped("zvLoginViewController", done, seen);
  if (screenKey() == kNewUserScreen && !leaveNewUserScreen()) return false;
  // An outside account may have signed in above; the walk is the streamer's, typed first, then
  // once more from the account the login screen keeps.
  if (!loginScreen() && !signOut()) return false;
  if (!signIn() || !signOut()) return false;
  return goHome();
}

void Explorer::noteLeftUntapped(const std::string& key, const std::set<std::string>& done,
                                const std::set<std::string>& seen) {
  for (const auto& id : seen)
    if (!done.count(id)) neverTapped_.emplace(tapKey(key, id), "the walk left the screen before it");
}

void Explorer::tapEachOnce(const std::string& key, const View* skip, bool waysBack, std::set<std::string>& done,
                           std::set<std::string>& seen) {
  auto inFront = [&] { return frontScreen() && frontScreen()->className() == key; };
  for (int n = 0; n < options_.tapsPerScreen && inFront() && !stopped(); ++n) {
    const Target* next = nullptr;
    auto all = targets();
    for (const auto& t : all) {
      const bool wanted = t.view.lock().get() != skip && (waysBack || !isWayBack(t));
      if (wanted && !t.row && screenKey() == key) seen.insert(t.id);
      if (!next && wanted && !done.count(t.id)) next = &t;
    }
    if (!next) {
      if (screenKey() != key && goBack()) continue;
      // A passing overlay (a notice of a refused sign-in) takes the touches a while.
      if (all.empty() && platform::dispatch::RunLoop::main().runUntil(
                             [this] { return !targets().empty(); },
                             std::chrono::duration<double>(kBlockingHudSeconds)))
        continue;
      break;
    }
    done.insert(next->id);
    perform(*next, true);
  }
}

bool Explorer::leaveNewUserScreen() {
  std::set<std::string> done, seen;
  tapEachOnce(kNewUserScreen, nullptr, false, done, seen);
  noteLeftUntapped(kNewUserScreen, done, seen);
  for (int i = 0; i < 6 && !loginScreen() && !stopped(); ++i) {
    const ShownAlert a = shownAlert();
    if (a && a.message.find("放弃登录") != std::string::npos) {
      ++actions_;
      say("act %d [%s] 确定\n", actions_, screenKey().c_str());
      // Only the one that asked, where it is drawn.
      a.tap("确定");
      platform::dispatch::RunLoop::main().runUntil([this] { return loginScreen() != nullptr; }, std::chrono::seconds(10));
      settle();
      check();
      continue;
    }
    if (!goBack()) break;
  }
  if (!loginScreen()) finding("dead end", "no way back to the login screen from the nickname screen");
  return loginScreen() != nullptr;
}

bool Explorer::signOut() {
  if (!goHome() || !openFromRegistry("ZVPersonCenterViewController")) return false;
  Window* w = keyWindow();
  Button* out = w ? findButton(*w, "退出登录") : nullptr;
  if (!out) {
    platform::dispatch::RunLoop::main().runUntil(
        [&] { return (out = findButton(*keyWindow(), "退出登录")) != nullptr; }, std::chrono::seconds(10));
  }
  if (!out) return false;
  ++actions_;
  say("act %d [%s] 退出登录\n", actions_, screenKey().c_str());
  tapThroughHitTest(out);
  settle();
  ++actions_;
  say("act %d [%s] 退出\n", actions_, screenKey().c_str());
  if (const ShownAlert a = shownAlert()) a.tap("退出");
  platform::dispatch::RunLoop::main().runUntil([this] { return loginScreen() != nullptr; }, std::chrono::seconds(10));
  settle();
  return loginScreen() != nullptr;
}

}  // namespace explore
