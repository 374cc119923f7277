// The walk: every screen reached breadth-first with the path of taps that reached it, each camera
// live, the registry for what no tap reached, then random taps from a seed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "account/zv_person_center_bind_phone_view_controller.h"
#include "account/zv_select_country_view_controller.h"
#include "app/explore/session.h"
#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/chat/zv_danmaku_manage_flow.h"
#include "foundation/ui/screen_registry.h"
#include "live/base_record_view_controller.h"
#include "live/phone_confirm_view.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/control.h"
#include "platform/ui/finders.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"

using namespace platform::ui;

namespace explore {

namespace {

// The part of controls a tap showed on the screen itself (not a sheet or a panel of their own).
constexpr const char* kRevealed = "\tshown by a tap";
// Why a control seen was not tapped, where nothing the walk can do brings it back in the run.
constexpr const char* kShownOnce = "its part showed once only, closed by another of its controls";

// Whether a control a tap showed closes what showed with it rather than acting within it: a way
// back, one named for hiding, or a button the others lie over (the clear area around a panel that
// closes the panel). Tapped first, it would hide the others before their turn. A view that only
// answers a gesture under the others is the screen's own ground (a camera's preview, whose tap
// focuses where it lands): it acts where it is touched and closes nothing.
bool closesOthers(const Target& t, const std::vector<const Target*>& with) {
  // A plain close: a cross, a bare cancel, a control named for closing or going back.
  auto plainClose = [](const Target& c) {
    for (const char* word : {"back", "Back", "close", "Close"})
      if (c.id.find(word) != std::string::npos) return true;
    return c.text == "×" || c.text == "取消" || c.text == "关闭" || c.text == "返回";
  };
  if (isWayBack(t) || t.id.find("hide") != std::string::npos || t.id.find("Hide") != std::string::npos) {
    // A cancel that names what it undoes (a card's "取消房管", which takes a right back) acts within
    // the part where the part has a close of its own; without one it answers a question.
    constexpr std::string_view kCancel = "取消";
    const bool namesWhat = t.text.size() > kCancel.size() && t.text.rfind(kCancel, 0) == 0 && !plainClose(t);
    if (!namesWhat || std::none_of(with.begin(), with.end(), [&](const Target* o) { return o != &t && plainClose(*o); }))
      return true;
  }
  auto v = t.view.lock();
  if (!v || !dynamic_cast<Control*>(v.get())) return false;
  const Rect area = v->convertRectTo(v->bounds(), nullptr);
  for (const Target* other : with) {
    auto o = other->view.lock();
    if (other == &t || !o || o->isDescendantOf(v.get())) continue;
    // Both answer a touch at their centres: one whose centre lies within this one lies over it.
    if (area.contains(o->convertPointTo(o->bounds().center(), nullptr))) return true;
  }
  return false;
}

// The one of the controls a tap showed to take first: the first in the view's order that closes
// none of the others, else the first.
const Target* firstToTap(const std::vector<const Target*>& shown) {
  for (const Target* t : shown)
    if (!closesOthers(*t, shown)) return t;
  return shown.empty() ? nullptr : shown.front();
}

}  // namespace

void Explorer::walk() {
  enqueue(ground_.home, {});
  drain();
  otherRegionPass();
}

bool Explorer::leftToOtherRegion(const std::string& key) const {
  if (!region_ || key == regionRoot_) return false;
  const Region* owner = regionOf(key);
  return owner && owner != region_;
}

void Explorer::walkRegion() {
  if (region_->random || region_->registry || region_->loginScreen) return;
  if (region_->live & kCameraStill) {
    // Each camera's screen as the set-up screen opens it, before it goes live.
    for (const char* camera : {"portraitBtn", "landscapeBtn"}) {
      if (stopped() || !goHome()) return;
      auto choose = findById(camera, kStepSeconds);
      if (!choose) {
        stepNotTaken(std::string("the camera button ") + camera + " was not there to tap", camera);
        continue;
      }
      Path way{{kHome, choose->id, "", choose->text}};
      perform(*choose, false);
      auto start = findById("liveStartBtn", kStepSeconds);
      if (!start) {
        stepNotTaken("the start button liveStartBtn was not there to tap", "liveStartBtn");
        continue;
      }
      way.push_back({kHome, start->id, "", start->text});
      perform(*start, false);
      regionRoot_ = screenKey();
      enqueue(regionRoot_, std::move(way));
      drain();
    }
    return;
  }
  if (region_->camera) return;
  Path way;
  if (!goHome() || !reachRegionRoot(&way)) {
    finding("region", "the way to the region " + std::string(region_->name) +
                          " was not found through taps; the screen: " + screenState());
    return;
  }
  regionRoot_ = screenKey();
  if (region_->otherCountry) {
    pathOf_.emplace(regionRoot_, std::move(way));
    otherRegionPass();
    return;
  }
  enqueue(regionRoot_, std::move(way));
  drain();
  if (!region_->chatPopups.empty() && !stopped()) {
    const std::string screen(region_->chatPopups);
    if (const auto reached = pathOf_.find(screen); reached != pathOf_.end())
      chatPopupPass({screen, reached->second, true});
    else
      stepNotTaken("the chat popups of " + screen + " were to be walked, but the walk never reached it");
  }
  if (!region_->liveAfter.empty()) liveAfterVisit();
}

void Explorer::liveAfterVisit() {
  const auto visit = pathOf_.find(std::string(region_->liveAfter));
  if (visit == pathOf_.end() || stopped() || !goHome()) return;
  // The start's steps as the set-up screen offers them; the first start's phone question is
  // declined before, as the live regions decline it.
  Path live;
  for (const char* id : {"portraitBtn", "liveStartBtn", "startLiveButton"}) {
    auto t = findById(id, kStepSeconds);
    if (!t) {
      stepNotTaken(std::string("the live start's ") + id + " was not there to tap", id);
      return;
    }
    live.push_back({screenKey(), t->id, "", t->text});
    if (live.size() < 3) perform(*t, false);
  }
  live.push_back({live.back().screen, "wait for chat", "", ""});
  declinePhoneQuestion(live);
  // One path from the set-up screen: the visit, the way back, the start.
  say("explore: %s visited, then live from the set-up screen\n", visit->first.c_str());
  if (!goTo(visit->second, visit->first)) return;
  for (int i = 0; i < 8 && !atHome() && !stopped(); ++i)
    if (!goBack()) break;
  if (!atHome()) return;
  for (const auto& step : live)
    if (stopped() || !takeStep(step, true)) return;
  // Back as its streamer leaves a live screen: the stop, its question, the summary's close.
  goHome();
}

bool Explorer::reachRegionRoot(Path* way) {
  for (const auto next : region_->way) {
    const std::string from = screenKey();
    std::set<std::string> tried;
    bool reached = false;
    // The screen's own controls, then its rows, each once, until one opens the next screen.
    for (int n = 0; n < 60 && !reached && !stopped(); ++n) {
      // From the screen as the way left it: what a tap before opened over it (a sheet) closed.
      if (n > 0 && !goTo(*way, from)) return false;
      std::optional<Target> tap;
      for (int rows = 0; rows < 2 && !tap; ++rows)
        for (const auto& t : targets())
          if (t.kind == Kind::Tap && t.row == (rows == 1) && t.part.empty() && !isWayBack(t) && !tried.count(t.id)) {
            tap = t;
            break;
          }
      if (!tap) return false;
      tried.insert(tap->id);
      perform(*tap, false);
      if (screenKey() == next) {
        way->push_back({from, tap->id, "", tap->text});
        reached = true;
      }
    }
    if (!reached) return false;
  }
  return true;
}

bool Explorer::questionOfOtherRegion(const std::string& key, const Path& path) const {
  if (!region_ || !region_->camera || !(region_->live & kLiveWalk) || key.rfind("alert", 0) != 0 || path.empty())
    return false;
  for (const auto& r : regions())
    if ((r.live & kLiveQuestions) && r.camera && std::string_view(r.camera) == region_->camera)
      for (const auto id : r.questions) {
        // Built in place: a concatenation of temporaries here draws a false -Wrestrict.
        std::string named = "[";
        named.append(id).append("]");
        if (path.back().action.find(named) != std::string::npos) return true;
      }
  return false;
}

void Explorer::enqueue(const std::string& key, Path path) {
  if (leftToOtherRegion(key) || questionOfOtherRegion(key, path)) return;
  if (!known_.insert(key).second) return;
  pathOf_.emplace(key, path);
  const std::string png = snapshot("screen-" + std::to_string(known_.size()));
  say("explore: screen %zu %s via %s  %s\n", known_.size(), key.c_str(), pathText(path).c_str(), png.c_str());
  queue_.push_back({key, std::move(path)});
}

void Explorer::drain() {
  while (!queue_.empty() && !stopped()) {
    Node node = queue_.front();
    queue_.pop_front();
    say("explore: walking %s at %.0fs\n", node.key.c_str(), seconds(started_));
    exploreScreen(node);
  }
}

namespace {

// Where the steps of a question's path on the live screen start (those after its wait for the
// chat); 0 when the question is not asked over a live screen.
size_t liveSteps(const Path& path, const std::string& key) {
  if (key.rfind("alert", 0) != 0) return 0;
  size_t from = path.size();
  while (from > 0 && path[from - 1].action != "wait for chat") --from;
  return from == path.size() ? 0 : from;
}

}  // namespace

void Explorer::exploreScreen(const Node& node) {
  // A question over a live screen that is in front already is walked there (a start costs seconds).
  const bool asked = liveSteps(node.path, node.key) > 0 && screenKey() == node.key;
  if (!asked && (!goTo(node.path, node.key) || (node.live && !waitForChat()))) {
    // A screen a control opens only in some states (a field's value) may rightly not come again.
    say("explore: %s not reached again along its path\n", node.key.c_str());
    return;
  }
  // What the screen shows a user who stays still a while, once a run.
  for (const auto& [screen, idle] : kIdleShows)
    if (screen == node.key && idleWaited_.insert(node.key).second) {
      say("explore: %s left alone %.0f s, as a user who reads it\n", node.key.c_str(), idle);
      platform::dispatch::RunLoop::main().runFor(std::chrono::duration<double>(idle));
      settle();
      check();
      noteScreen();
    }
  std::set<std::string> done;
  struct Seen {
    bool row;
    std::string part;
  };
  std::map<std::string, Seen> seen;  // by identity
  std::map<std::string, std::weak_ptr<View>> viewOf;
  std::map<std::string, int> rowsOfClass;
  std::set<std::string> rowsOfKind;
  // A part over the screen (a sheet) gets taps of its own: one of its controls may close it
  // before the others were tapped, so it is opened again by the tap that showed it.
  std::map<std::string, int> partTaps, reopened;
  std::map<std::string, std::string> openedBy;  // identity: the tap on the screen that showed it
  // The same for every control that came after a tap on the screen (a popup's, a panel's): the
  // tap that shows it again for its second tap.
  std::map<std::string, std::string> shownBy;
  std::map<std::string, int> shownAt;  // the number of the screen's taps before it showed
  std::set<std::string> lastIds;       // the controls there at the last look
  int tapsTaken = 0;
  auto openerOf = [&](const std::string& id) {
    for (const auto* by : {&openedBy, &shownBy})
      if (const auto at = by->find(id); at != by->end()) return at->second;
    return std::string();
  };
  std::string lastTap;                          // the last tap, while the screen stayed in front
  bool rotated = false;
  int uncover = 0;
  // A live screen holds its popups and panels behind many controls: it gets taps enough for all.
  int taps = node.live ? std::max(options_.tapsPerScreen, kTapsWhileLive) : options_.tapsPerScreen;
  // Each of the screen's own controls once at least (up to twice the taps): its neighbours are
  // reached through them, not through the registry.
  // So do its rows of each text and each kind (a form's rows each hold a setting of their own).
  // The count follows the controls as they come: a screen may add its own after its appearance
  // (the landscape camera's share panel, made once the screen is in front).
  const int baseTaps = taps;
  std::set<std::string> own, rowSorts;
  auto countOwn = [&](const Target& t) {
    if (!t.row && t.part.empty()) own.insert(t.id);
    if (!t.row) return;
    rowSorts.insert(rowKind(t));
    rowSorts.insert(classOf(t) + "\t" + t.text);
  };
  auto budget = [&] {
    taps = std::max(taps, std::min(static_cast<int>(own.size() + rowSorts.size()) + 2, 2 * baseTaps));
  };
  for (const auto& t : targets()) countOwn(t);
  budget();
  // Each part up to the screen's taps, all of them up to four times that.
  const int partBudget = options_.tapsPerScreen;
  int partsTapped = 0;
  auto pending = [&](const std::string& id, const Seen& s) {
    return !done.count(id) && !s.row &&
           (s.part.empty() || (partTaps[s.part] < partBudget && partsTapped < 4 * partBudget));
  };
  // A part whose tap showed it no more once one of its controls closed it (a question asked at
  // the first start only): its other controls are named apart, as out of reach for the run.
  std::set<std::string> shownOnce;
  // What shows it: the tap that showed it, and those that showed that one, the first first.
  auto onceOf = [&](const std::string& id) {
    Once once{node, openerOf(id)};
    std::set<std::string> met{id};
    for (std::string by = once.opener; !by.empty() && met.insert(by).second && once.before.size() < 4;) {
      by = openerOf(by);
      if (!by.empty()) once.before.insert(once.before.begin(), by);
    }
    return once;
  };
  // The controls seen on the screen and not tapped (not a row, which stands for the others), for
  // the run's summary, and for a first tap after the walk (not those out of reach for the run).
  auto noteNeverTapped = [&] {
    for (const auto& [id, s] : seen)
      if (!s.row && !done.count(id)) {
        const std::string key = tapKey(node.key, id);
        const bool out = shownOnce.count(s.part) > 0;
        neverTapped_.emplace(key, out ? kShownOnce : s.part.empty() ? "not in reach again" : "its part's taps were over");
        if (!out) untapped_.emplace(key, onceOf(id));
      }
  };
  // Back to the screen after a tap that left it, but not off the set-up screen (that way lies
  // the login screen); false when it cannot be reached again.
  auto backToScreen = [&] {
    if (screenKey() == node.key) return true;
    lastTap.clear();
    if (askedAgainWhileLive(node)) return true;
    for (int i = 0; i < 3 && screenKey() != node.key && !atHome() && goBack(); ++i) {
    }
    const bool back = screenKey() == node.key || (goTo(node.path, node.key) && (!node.live || waitForChat()));
    if (!back) noteNeverTapped();
    return back;
  };
  // A screen a tap opened joins the queue with the path that reached it.
  auto opened = [&](const Target& t) {
    const std::string key = screenKey();
    lastTap = key == node.key && t.kind == Kind::Tap ? t.id : "";
    if (key == node.key) return;
    Path p = node.path;
    if (const auto by = openedBy.find(t.id); by != openedBy.end()) p.push_back({node.key, by->second, "", ""});
    p.push_back({node.key, t.id, t.kind == Kind::Field ? "all" : "", t.text});
    enqueue(key, std::move(p));
  };
  // The controls tapped once below, in the order of their first taps: each gets a second tap
  // once the screen's taps are over.
  // Those that left the screen come last: the screen opens again only between them.
  std::vector<std::string> tappedOnce, leftOnce;
  // Rows of a class past the bound: those of a text not tapped yet, while the rows that opened a
  // screen each opened one of its own (a menu, a form), not once two led to the same (a list of
  // choices).
  std::map<std::string, std::set<std::string>> rowScreens;
  std::set<std::string> rowsRepeat, rowTexts;
  // The screen's fields and its rows' are typed into after its other controls and rows: the
  // texts end with one a number field takes nothing of, and a form's rows may refuse while a
  // field they depend on is empty (the assistant's filter rows while the gift threshold is).
  // A sheet's fields keep their place among the sheet's controls.
  auto typedLast = [](const Target& t) { return t.kind == Kind::Field && t.part.empty(); };
  // The taps count; the ways back between them only against a bound of their own.
  int performed = 0;
  // A question over a live screen: once each answer is taken it is not asked again (the last
  // may have ended the broadcast).
  const bool overLive = liveSteps(node.path, node.key) > 0;
  for (int n = 0; performed < taps && n < 3 * taps + partsTapped && !stopped(); ++n) {
    if (overLive && !seen.empty() &&
        std::none_of(seen.begin(), seen.end(), [&](const auto& s) { return pending(s.first, s.second); }))
      break;
    if (!backToScreen()) return;
    auto all = targets();
    if (std::getenv("ZVLIVE_EXPLORE_TRACE")) {
      say("targets:");
      for (const auto& t : all) say(" [%s \"%s\"]", t.id.c_str(), t.text.c_str());
      say("\n");
    }
    const Target* next = nullptr;
    std::set<std::string> nowIds;
    for (const auto& t : all) {
      nowIds.insert(t.id);
      if (!t.part.empty() && !seen.count(t.id) && !lastTap.empty()) openedBy.emplace(t.id, lastTap);
      // A control seen before that the last tap brought back (a panel's, seen first as the screen
      // turned) is shown by that tap from now on.
      if (!lastTap.empty() && (!seen.count(t.id) || (!lastIds.count(t.id) && !done.count(t.id) && t.part.empty()))) {
        shownBy.insert_or_assign(t.id, lastTap);
        shownAt.insert_or_assign(t.id, tapsTaken);
      }
      if (!seen.count(t.id)) countOwn(t);
      seen[t.id] = {t.row, t.part};
      viewOf[t.id] = t.view;
    }
    // A control no tap showed (a list that came to scroll as its lines came) that the last tap
    // hid (the chat folded) is shown again by that tap, as a toggle is.
    if (!lastTap.empty())
      for (const auto& id : lastIds)
        if (const auto s = seen.find(id); !nowIds.count(id) && s != seen.end() && s->second.part.empty() && id != lastTap &&
                                          pending(id, s->second))
          shownBy.emplace(id, lastTap);
    lastIds = std::move(nowIds);
    budget();
    // The screen's own controls and its parts' before the rows of its lists, which stand for
    // each other; the screen's fields and its rows' last (see typedLast). Those the last tap
    // showed first: another of them may hide them again (a menu's fold). Among those a tap
    // showed, what closes them comes last (see closesOthers).
    bool revealedPick = false;
    for (const bool revealed : {true, false}) {
      std::vector<const Target*> shownNow;
      for (const auto& t : all) {
        const auto by = shownBy.find(t.id);
        if (pending(t.id, seen[t.id]) && !typedLast(t) &&
            (!revealed || (!lastTap.empty() && by != shownBy.end() && by->second == lastTap)))
          shownNow.push_back(&t);
      }
      next = revealed ? firstToTap(shownNow) : shownNow.empty() ? nullptr : shownNow.front();
      // Then those an earlier tap showed and that are still there, the latest shown first: a tap
      // among the screen's own may hide them (a panel's keys, once its first key was tapped).
      int latest = -1;
      for (const auto& t : all)
        if (const auto at = shownAt.find(t.id); revealed && !next && at != shownAt.end() && at->second > latest &&
                                                 pending(t.id, seen[t.id]) && !typedLast(t))
          latest = at->second;
      std::vector<const Target*> shownBefore;
      for (const auto& t : all)
        if (const auto at = shownAt.find(t.id); latest >= 0 && !next && at != shownAt.end() && at->second == latest &&
                                                 pending(t.id, seen[t.id]) && !typedLast(t))
          shownBefore.push_back(&t);
      if (!next) next = firstToTap(shownBefore);
      if (next) {
        revealedPick = revealed;
        break;
      }
    }
    // A part closed before all its controls were tapped: the tap that showed it, again.
    std::string reopens;  // the part it opens again
    for (const auto& [id, s] : seen) {
      if (next) break;
      const auto by = openedBy.find(id);
      if (!pending(id, s) || by == openedBy.end() || reopened[by->second] >= kReopens) continue;
      for (const auto& t : all)
        if (t.id == by->second) {
          next = &t;
          reopens = s.part;
          break;
        }
    }
    for (const bool typed : {false, true}) {
      // The fields, once the rest is tapped.
      for (const auto& t : all)
        if (!next && typed && typedLast(t) && !t.row && pending(t.id, seen[t.id])) next = &t;
      // Rows: a kind not tapped yet first, then each class up to its bound.
      for (const auto& t : all)
        if (!next && t.row && typedLast(t) == typed && !done.count(t.id) && !rowsOfKind.count(rowKind(t))) next = &t;
      // Rows that show a text not tapped yet before those that repeat one (rows renumber as a
      // form's switch adds or takes rows).
      for (int pass = 0; pass < 2 && !next; ++pass)
        for (const auto& t : all) {
          if (next) break;
          if (done.count(t.id) || !t.row || typedLast(t) != typed ||
              (pass == 0 && rowTexts.count(classOf(t) + "\t" + t.text)))
            continue;
          const std::string cls = classOf(t);
          const int tapped = rowsOfClass[cls];
          if (tapped < kRowsPerList || (tapped < kRowsOfMenu && pass == 0 && !rowsRepeat.count(cls)))
            next = &t;
        }
    }
    // A control a tap showed and another hid again (a menu folded): the tap that shows it, again;
    // where that tap went with it (a panel's key that showed a page of the panel), the tap that
    // showed that one, and so on a few taps back. Only once what is in reach now (a panel's rows
    // too) is tapped: such a tap may close it.
    bool reveals = false;
    std::set<std::string> chain;  // the taps between the one taken and the control
    for (const auto& [id, s] : seen) {
      if (next) break;
      if (!pending(id, s) || !s.part.empty()) continue;
      chain.clear();
      auto by = shownBy.find(id);
      for (int back = 0; back < 4 && !next && by != shownBy.end() && chain.insert(by->second).second; ++back) {
        const std::string& opener = by->second;
        if (reopened[opener] < kReopens)
          for (const auto& t : all)
            if (t.id == opener) {
              next = &t;
              reopens = kRevealed;
              reveals = true;
              break;
            }
        by = shownBy.find(opener);
      }
    }
    // Controls seen before and not tapped yet are covered (a sheet, a panel): close what covers them.
    if (!next && uncover < 3) {
      bool covered = false;
      for (const auto& [id, s] : seen)
        if (pending(id, s)) covered = true;
      // A live screen's back stops its broadcast (and the walk would start it again): it closes
      // what is over the screen (a panel, a card), else what covers a control left is closed or
      // waited out as its streamer does.
      if (covered && node.live) {
        ++uncover;
        if (coverShown()) {
          goBack();
          continue;
        }
        std::shared_ptr<View> left;
        for (const auto& [id, s] : seen)
          if (auto v = viewOf[id].lock(); !left && v && v->window() && pending(id, s)) left = v;
        if (left && this->uncover(left)) continue;
        covered = false;
      }
      if (covered) {
        ++uncover;
        goBack();
        continue;
      }
    }
    if (!next) {
      // A passing overlay (a count-down, a toast that takes touches) is no dead end.
      if (all.empty())
        platform::dispatch::RunLoop::main().runUntil([this] { return !targets().empty(); },
                                                     std::chrono::duration<double>(kBlockingHudSeconds));
      if (targets().empty() && screenKey() != kHome) {
        Window* w = keyWindow();
        auto* nav = frontScreen() ? frontScreen()->navigationController() : nullptr;
        const bool backShown = nav && !nav->isNavigationBarHidden() && nav->navigationBar()->leftView();
        if (w && !backShown) finding("dead end", "nothing on the screen answers a touch for 10 s and no back button");
      }
      if (rotated || node.key.rfind("alert", 0) == 0) break;
      rotated = true;
      rotate();
      continue;
    }
    const Target t = *next;
    const std::string part = reopens.empty() ? t.part : reopens;
    if (!reopens.empty()) {
      ++reopened[t.id];
    } else {
      done.insert(t.id);
      if (t.row) {
        ++rowsOfClass[classOf(t)];
        rowsOfKind.insert(rowKind(t));
      }
    }
    ++tapsTaken;
    perform(t, true);
    // A part that shows once only (the phone question of the first start) is not asked for again:
    // each try would cost what its tap does (a broadcast started and ended).
    if (!reopens.empty() && screenKey() == node.key) {
      const auto now = targets();
      if (std::none_of(now.begin(), now.end(), [&](const Target& shown) {
            if (!reveals) return shown.part == reopens;
            const auto by = shownBy.find(shown.id);
            return by != shownBy.end() && by->second == t.id &&
                   (pending(shown.id, seen[shown.id]) || chain.count(shown.id));
          })) {
        reopened[t.id] = kReopens;
        if (!reveals &&
            std::any_of(seen.begin(), seen.end(), [&](const auto& c) { return c.second.part == reopens && done.count(c.first); }))
          shownOnce.insert(reopens);
      }
    }
    if (part.empty()) {
      ++performed;
    } else {
      ++partTaps[part];
      ++partsTapped;
    }
    const std::string key = screenKey();
    if (t.row && reopens.empty()) {
      rowTexts.insert(classOf(t) + "\t" + t.text);
      if (key != node.key && key.rfind("alert", 0) != 0 && !rowScreens[classOf(t)].insert(key).second)
        rowsRepeat.insert(classOf(t));
    }
    if (reopens.empty() && t.kind != Kind::Field && tapsOf_[tapKey(node.key, t.id)] < 2) {
      (key == node.key ? tappedOnce : leftOnce).push_back(t.id);
      onceOnly_.insert({tapKey(node.key, t.id), {node, openerOf(t.id)}});
    }
    opened(t);
    // A control a tap showed gets its second tap at once while it is still there (a fault may
    // wait for the second): later, what showed it may be closed and its way back cost taps.
    if (revealedPick && reopens.empty() && !overLive && t.kind != Kind::Field && screenKey() == node.key &&
        tapsOf_[tapKey(node.key, t.id)] < 2) {
      // The same control, though its name may have changed with what it shows (a fold's "收起"
      // that shows "展开" now, or another fold of the same title renumbered).
      const auto now = targets();
      const auto tapped = t.view.lock();
      const auto again =
          std::find_if(now.begin(), now.end(), [&](const Target& shown) { return tapped && shown.view.lock() == tapped; });
      if (again != now.end()) {
        perform(*again, true);
        opened(*again);
      }
    }
    // An answer that left the broadcast on gets its second tap at once, the question asked again
    // on the live screen: those that end it come after, each costing a fresh start.
    if (overLive && reopens.empty() && tapsOf_[tapKey(node.key, t.id)] < 2 && askedAgainWhileLive(node)) {
      perform(t, true);
      opened(t);
    }
  }
  noteNeverTapped();
  // The second taps: one each, back to the screen between them as between the first.
  tappedOnce.insert(tappedOnce.end(), leftOnce.begin(), leftOnce.end());
  for (const auto& id : tappedOnce) {
    if (tapsOf_[tapKey(node.key, id)] >= 2) continue;
    if (stopped() || !backToScreen()) return;
    auto find = [&](const std::string& which) -> std::optional<Target> {
      for (auto& t : targets())
        if (t.id == which) return t;
      return std::nullopt;
    };
    std::optional<Target> t = find(id);
    // Still shown but under what a tap before it opened (a panel over the screen): that closed.
    if (auto v = viewOf[id].lock(); !t && v && v->window() && isVisibleInTree(v.get()) && !node.live) t = this->uncover(v);
    // Gone with what showed it (a popup its first tap closed): the tap that showed it, again.
    if (const std::string opener = openerOf(id); !t && !opener.empty())
      if (auto by = find(opener)) {
        perform(*by, true);
        opened(*by);
        if (screenKey() == node.key) t = find(id);
      }
    if (t) {
      perform(*t, true);
      opened(*t);
    }
  }
}

bool Explorer::askedAgainWhileLive(const Node& node) {
  const size_t from = liveSteps(node.path, node.key);
  if (from == 0 || node.path[from].screen != screenKey()) return false;
  auto* live = dynamic_cast<BaseRecordViewController*>(frontScreen());
  if (!live || live->streamState != KRStreamStateConnected) return false;
  if (auto summary = live->liveEndView(); summary && summary->window()) return false;
  for (size_t i = from; i < node.path.size(); ++i) {
    if (stopped()) return false;
    if (identified(node.path[i].action)) {
      auto t = uncoverLive(node.path[i].action);
      if (!t) return false;
      perform(*t, true);
    } else if (!takeStep(node.path[i], false)) {
      return false;
    }
  }
  return screenKey() == node.key;
}

bool Explorer::identified(const std::string& id) {
  const size_t open = id.find('['), close = id.find(']');
  Window* w = keyWindow();
  return w && open != std::string::npos && close > open &&
         w->viewWithIdentifier(std::string_view(id).substr(open + 1, close - open - 1));
}

std::optional<Target> Explorer::uncoverLive(const std::string& id) {
  if (!identified(id)) return std::nullopt;
  const size_t open = id.find('[');
  View* own = keyWindow()->viewWithIdentifier(std::string_view(id).substr(open + 1, id.find(']') - open - 1));
  // One the screen hides itself (a reminder once sent) does not come back by closing others.
  if (own->isHidden()) return std::nullopt;
  return uncover(own->shared_from_this());
}

void Explorer::otherRegionPass() {
  // The verify screen of a phone outside the mainland (a text message to the service number in
  // place of a voice call) opens only from the binding form with another country chosen and a
  // number typed: the walk types every text into the country code, the last of which names no
  // country, so it is taken here as a user takes it.
  const auto at = pathOf_.find(std::string(ZVPersonCenterBindPhoneViewController::kClassName));
  if (at == pathOf_.end() || stopped() || !goTo(at->second, at->first)) return;
  auto* form = dynamic_cast<ZVPersonCenterBindPhoneViewController*>(frontScreen());
  if (!form) return;
  const auto keep = form->weak_from_this();
  Path path = at->second;
  // A step of the path: the target showing this view, or (no view) the first row of a list.
  auto step = [&](const View* view, std::optional<size_t> text = std::nullopt) {
    for (const auto& t : targets())
      if (view ? t.view.lock().get() == view : t.row && t.kind == Kind::Tap) {
        const std::string screen = screenKey();
        perform(t, false, text);
        path.push_back({screen, t.id, text ? std::to_string(*text) : "", t.text});
        return true;
      }
    return false;
  };
  if (!step(form->btnCountry.get()) || screenKey() != ZVSelectCountryViewController::kClassName || !step(nullptr) ||
      keep.expired() || frontScreen() != form || form->txtNumber->text() == "+86" ||
      !step(form->txtPhone.get(), size_t{1}) || !step(form->btnNext.get())) {
    say("explore: the binding form did not open the verify screen of another region\n");
    return;
  }
  const std::string key = screenKey();
  if (known_.count(key)) {
    exploreScreen({key, path});
  } else {
    enqueue(key, std::move(path));
    drain();
  }
}

std::string tapKey(const std::string& screen, const std::string& id) { return screen + "\t" + id; }

void Explorer::sayNeverTapped() {
  size_t n = 0, once = 0;
  std::string names, onceNames;
  for (const auto& [key, why] : neverTapped_)
    if (tapsOf_[key] == 0) {
      const bool out = why == kShownOnce;
      ++(out ? once : n);
      const size_t tab = key.find('\t');
      (out ? onceNames : names) += " [" + key.substr(0, tab) + "] " + key.substr(tab + 1) + (out ? ";" : " (" + why + ");");
    }
  if (n)
    say("explore: %zu controls seen and never tapped:%s\n", n, names.c_str());
  else
    say("explore: controls seen and never tapped: none\n");
  if (once) say("explore: %zu controls seen and out of reach for the run (%s):%s\n", once, kShownOnce, onceNames.c_str());
}

void Explorer::secondTaps() {
  // The controls the walk tapped once only (a sheet's, which closed it; a screen's visit cut
  // short), each from its screen's path, with the tap that shows its part first.
  // First, those the walk saw and did not tap (what showed them hidden again before their turn).
  std::vector<std::pair<std::string, Once>> left;
  for (const auto& [key, once] : untapped_)
    if (tapsOf_[key] == 0) left.emplace_back(key, once);
  const size_t untapped = left.size();
  for (const auto& [key, once] : onceOnly_)
    if (tapsOf_[key] < 2) left.emplace_back(key, once);
  say("explore: first taps of %zu controls the walk saw and did not tap, second taps of %zu it tapped once\n", untapped,
      left.size() - untapped);
  size_t missed = 0;
  std::string missedNames;
  for (const auto& [key, once] : left) {
    if (stopped()) return;
    if (tapsOf_[key] >= 2) continue;
    const std::string id = key.substr(key.find('\t') + 1);
    const Node& node = once.node;
    bool there = screenKey() == node.key;
    for (int i = 0; i < 3 && !there && !atHome() && goBack(); ++i) there = screenKey() == node.key;
    if (!there) there = goTo(node.path, node.key) && (!node.live || waitForChat());
    auto find = [&](const std::string& which) -> std::optional<Target> {
      for (auto& t : targets())
        if (t.id == which) return t;
      return std::nullopt;
    };
    std::optional<Target> t = there ? find(id) : std::nullopt;
    // A live screen's own control may lie under what showed meanwhile (a card, a notice): what
    // closes is closed first, else what covers the control.
    if (there && !t && node.live) {
      closeCovers();
      t = find(id);
      if (!t) t = uncoverLive(id);
    }
    // Gone with what showed it: the tap that showed it, else the one that showed that tap first.
    bool openerThere = false;
    std::vector<std::string> openers = once.before;
    if (!once.opener.empty()) openers.push_back(once.opener);
    std::set<std::string> tapped;
    while (there && !t && screenKey() == node.key) {
      std::optional<Target> by;
      for (auto o = openers.rbegin(); o != openers.rend() && !by; ++o)
        if (!tapped.count(*o)) by = find(*o);
      if (!by) break;
      openerThere = true;
      tapped.insert(by->id);
      perform(*by, false);
      if (screenKey() == node.key) t = find(id);
    }
    if (t) {
      perform(*t, true);
    } else {
      ++missed;
      const char* why = !there                ? "its screen was not reached again along its path"
                        : once.opener.empty() ? "not on its screen again"
                        : openerThere         ? "not shown again by the tap that showed it"
                                              : "the tap that showed it was not there";
      missedNames += " [" + node.key + "] " + id + " (" + why + ");";
    }
  }
  if (missed) say("explore: %zu controls tapped once only (or not at all):%s\n", missed, missedNames.c_str());
}

void Explorer::livePass() {
  for (const auto& camera : ground_.cameras) {
    const std::string& orientation = camera.opens.front();
    if (region_ && (!region_->camera || region_->camera != orientation)) continue;
    if (stopped() || !goHome()) return;
    Path path;
    for (const auto& id : camera.opens) {
      auto t = findById(id, kStepSeconds);
      if (!t) break;
      path.push_back({ground_.home, t->id, "", t->text});
      // The orientation is a choice the set-up screen keeps; the start opens the camera screen.
      perform(*t, false);
    }
    if (path.size() != camera.opens.size() || screenKey() != camera.screen) {
      stepNotTaken("the " + orientation + " camera's screen " + camera.screen + " did not open from " + ground_.home +
                   " (" + std::to_string(path.size()) + " of its " + std::to_string(camera.opens.size()) +
                   " taps taken)");
      continue;
    }
    auto start = findById(camera.start, kStepSeconds);
    if (!start) {
      stepNotTaken("the start button " + camera.start + " of " + camera.screen + " was not there to tap", camera.start);
      continue;
    }
    path.push_back({camera.screen, start->id, "", start->text});
    path.push_back({camera.screen, "wait for chat", "", ""});
    // Where the camera's screen is not walked before it goes live, the phone question of the
    // first start is declined.
    if (region_) declinePhoneQuestion(path);
    // The camera's screen before it goes live is the camera region's: what leads back to it from
    // the live screen (a stop question's cancel) is not walked again here.
    if (region_) known_.insert(camera.screen);
    if (!region_ || (region_->live & kLiveWalk)) {
      say("explore: walking %s while live\n", camera.screen.c_str());
      exploreScreen({camera.screen, path, true});
    }
    if (region_ && (region_->live & kLiveQuestions)) questionsPass({camera.screen, path, true});
    if (!region_ || (region_->live & kLiveChat)) {
      chatPopupPass({camera.screen, path, true});
      endPass({camera.screen, path, true});
    }
    drain();
  }
}

void Explorer::questionsPass(const Node& node) {
  for (const auto id : region_->questions) {
    if (stopped()) return;
    // On the air, as the path reaches the live screen (the stop's question answered before may
    // have ended the broadcast).
    auto* live = dynamic_cast<BaseRecordViewController*>(frontScreen());
    auto summary = live ? live->liveEndView() : nullptr;
    if ((screenKey() != node.key || !live || live->streamState != KRStreamStateConnected ||
         (summary && summary->window())) &&
        !goTo(node.path, node.key))
      return;
    Window* w = keyWindow();
    View* control = w ? w->viewWithIdentifier(id) : nullptr;
    std::optional<Target> t = control ? uncover(control->shared_from_this()) : std::nullopt;
    if (!t) {
      say("explore: %s of %s not reached: %s\n", std::string(id).c_str(), node.key.c_str(), liveStuck_.c_str());
      continue;
    }
    perform(*t, false);
    const std::string key = screenKey();
    if (key.rfind("alert", 0) != 0) {
      say("explore: %s of %s asked nothing\n", std::string(id).c_str(), node.key.c_str());
      continue;
    }
    Path path = node.path;
    path.push_back({node.key, t->id, "", t->text});
    enqueue(key, std::move(path));
    drain();
  }
}

void Explorer::answerPhoneQuestion() {
  phoneAnswerPending_ = false;
  say("explore: the first start asks for the phone: answered as the walk answered it (%zu steps)\n", phoneAnswer_.size());
  for (const auto& step : phoneAnswer_) {
    Window* w = keyWindow();
    View* question = w ? w->findKindOf("phoneConfirmView") : nullptr;
    if (!question || !isVisibleInTree(question)) break;
    Step here = step;
    here.screen = screenKey();
    if (!takeStep(here, false)) break;
  }
}

void Explorer::declinePhoneQuestion(const Path& path) {
  if (stopped() || !goHome()) return;
  for (size_t i = 0; i + 1 < path.size(); ++i)
    if (!takeStep(path[i], true)) return;
  std::optional<Target> decline;
  phoneConfirmView* question = nullptr;
  platform::dispatch::RunLoop::main().runUntil(
      [&] {
        // Named by its place, whatever it shows.
        for (auto& t : targets())
          if (t.formerId == kPhoneDecline) decline = t;
        Window* w = keyWindow();
        View* chat = w ? w->findKindOf("ZVChatView") : nullptr;
        question = dynamic_cast<phoneConfirmView*>(w ? w->findKindOf("phoneConfirmView") : nullptr);
        return decline || (question && isVisibleInTree(question)) ||
               (chat && isVisibleInTree(chat) && chat->findKindOf("TableViewCell"));
      },
      std::chrono::seconds(30));
  // The question may come under what the screen shows at its first use (a tip over the screen):
  // that is closed first.
  if (!decline && question && isVisibleInTree(question)) decline = uncover(question->phoneCancel.lock());
  if (decline) {
    perform(*decline, false);
    phoneDeclined_ = true;
  }
  // The screen's back, once what the screen shows at its first use over it is closed.
  if (auto* screen = dynamic_cast<BaseRecordViewController*>(frontScreen()))
    if (auto back = uncover(screen->btnBack.lock())) perform(*back, false);
  goHome();
}

void Explorer::endPass(const Node& node) {
  // A start the server refuses (on a loaded machine it may still hold the broadcast just left:
  // "already publishing") is tried once more, as a streamer would.
  bool live = false;
  for (int i = 0; i < 2 && !live && !stopped(); ++i) live = goHome() && goTo(node.path, node.key);
  auto* screen = dynamic_cast<BaseRecordViewController*>(frontScreen());
  if (!live || !screen) return;
  const bool shown = stopBroadcast(*screen);
  say("explore: the summary of %s %s\n", node.key.c_str(), shown ? "shows" : "did not show");
}

void Explorer::chatPopupPass(const Node& node) {
  // Its buttons are taken by their place (their titles change with what they did: a hidden
  // sender's button offers to show it), its actions first and the close last.
  size_t tapped = 0, total = SIZE_MAX;
  // Each action from a fresh start of the screen (the one before may have hidden the sender or
  // the line): the screen's openings are what the memory rule judges.
  for (int round = 0; round < 8 && tapped < total && !stopped(); ++round) {
    goHome();
    if (!goTo(node.path, node.key) || !waitForChat()) return;
    View* popup = openChatPopup();
    if (!popup) {
      say("explore: no chat line on %s opened its sender's popup\n", node.key.c_str());
      return;
    }
    std::vector<Target> actions, closes, hides;
    for (auto& t : targets()) {
      auto v = t.view.lock();
      const bool close = t.text.find("×") != std::string::npos || t.id.find("lose") != std::string::npos ||
                         t.text.find("lose") != std::string::npos;
      // Hiding the sender hides the lines the other actions are opened from (the room may have
      // no other talker for a while): it comes last, after the close.
      const bool hiding = t.text == "屏蔽用户" || t.text == "取消屏蔽";
      if (v && v->isDescendantOf(popup)) (hiding ? hides : close ? closes : actions).push_back(t);
    }
    actions.insert(actions.end(), closes.begin(), closes.end());
    actions.insert(actions.end(), hides.begin(), hides.end());
    total = actions.size();
    if (tapped >= actions.size()) {
      goBack();
      return;
    }
    const Target next = actions[tapped++];
    perform(next, true);
    for (int i = 0; i < 2 && screenKey().rfind("alert", 0) == 0; ++i) {
      auto answers = targets();
      if (answers.empty()) break;
      perform(answers.back(), false);
    }
  }
}

View* Explorer::openChatPopup() {
  auto& loop = platform::dispatch::RunLoop::main();
  std::shared_ptr<View> cell, covered;  // covered: a said line's row under something else
  bool said = false;
  auto look = [&] {
    cell.reset();
    covered.reset();
    said = false;
    Window* w = keyWindow();
    auto* chat = dynamic_cast<ZVChatView*>(w ? w->findKindOf("ZVChatView") : nullptr);
    if (!chat || !chat->tableView || !isVisibleInTree(chat)) return false;
    for (const auto& ip : chat->tableView->indexPathsForVisibleRows()) {
      const auto row = static_cast<size_t>(ip.row);
      if (ip.row < 0 || row >= chat->arrayDanmuModel.size() || !chat->arrayDanmuModel[row]) continue;
      const auto& model = *chat->arrayDanmuModel[row];
      auto c = chat->tableView->cellForRow(ip);
      if (!c || !zvmanage::opensPopupFor(model, chat->isDanmuManagementSupported(model))) continue;
      const bool line = model.type != kZVDanMuGift && model.type != kZVDanMuUserEnter;
      if (!reachable(*c, *w)) {
        if (line) covered = c;
        continue;
      }
      if (line || !said) {
        cell = c;
        said = line;
      }
    }
    // Gifts and entrances push the lines said out of view: the chat is scrolled back to the
    // newest one, as a streamer scrolls to it.
    if (!said)
      for (size_t row = chat->arrayDanmuModel.size(); row-- > 0;) {
        const auto& model = chat->arrayDanmuModel[row];
        if (!model || model->type == kZVDanMuGift || model->type == kZVDanMuUserEnter ||
            !zvmanage::opensPopupFor(*model, chat->isDanmuManagementSupported(*model)))
          continue;
        chat->tableView->scrollToRow({0, static_cast<int>(row)}, ScrollPosition::Middle, false);
        break;
      }
    return said;
  };
  // What lies over the said lines and answers a touch (the first-use tip over the chat, a notice
  // once it offers its close) is tapped away, as a streamer taps it, while the wait for a line
  // goes on.
  auto coverOver = [&]() -> std::optional<Target> {
    Window* w = keyWindow();
    if (!covered || !w || !covered->window()) return std::nullopt;
    View* hit = w->hitTest(covered->convertPointTo(covered->bounds().center(), nullptr));
    if (!hit || hit->isDescendantOf(covered.get())) return std::nullopt;
    View* cover = hit;  // the whole of what lies over the line
    while (cover->superview() && !covered->isDescendantOf(cover->superview())) cover = cover->superview();
    std::optional<Target> close;
    for (const auto& t : targets())
      if (auto v = t.view.lock(); t.kind == Kind::Tap && v && v->isDescendantOf(cover) &&
                                  (isWayBack(t) || hit->isDescendantOf(v.get())) && (!close || isWayBack(t)))
        close = t;
    return close;
  };
  // A gift's or an entrance's row when no line was said meanwhile.
  const auto until = SteadyClock::now() + std::chrono::seconds(30);
  for (int taps = 0; !look() && SteadyClock::now() < until && !stopped();) {
    if (auto close = taps < 4 ? coverOver() : std::nullopt) {
      ++taps;
      perform(*close, false);
      continue;
    }
    loop.runUntil([&] { return look() || (taps < 4 && coverOver()); },
                  std::chrono::duration<double>(until - SteadyClock::now()));
  }
  if (!cell) return nullptr;
  perform({cell, kChatLine, "", Kind::Tap, 0}, false);
  View* popup = nullptr;
  loop.runUntil(
      [&] {
        Window* w = keyWindow();
        popup = w ? w->findKindOf("zvDanmakuManageView") : nullptr;
        return popup && isVisibleInTree(popup);
      },
      std::chrono::seconds(5));
  settle();
  return popup && isVisibleInTree(popup) ? popup : nullptr;
}

bool Explorer::waitForChat() {
  auto chatShows = [] {
    Window* w = keyWindow();
    View* chat = w ? w->findKindOf("ZVChatView") : nullptr;
    return chat && isVisibleInTree(chat) && chat->findKindOf("TableViewCell") != nullptr;
  };
  stepAhead({screenKey(), "wait for chat", "", ""});
  auto asked = [] {
    Window* w = keyWindow();
    View* question = w ? w->findKindOf("phoneConfirmView") : nullptr;
    return question && isVisibleInTree(question);
  };
  bool shows = platform::dispatch::RunLoop::main().runUntil(
      [&] { return chatShows() || (phoneAnswerPending_ && asked()); }, std::chrono::seconds(60));
  if (!chatShows() && phoneAnswerPending_ && asked()) {
    answerPhoneQuestion();
    shows = platform::dispatch::RunLoop::main().runUntil(chatShows, std::chrono::seconds(60));
  }
  settle();
  // A room told at its login that it broke the rules: its streamer waits for the verdict (the
  // pass, or the warning that stays) before going on, so what the walk meets next does not hang
  // on how fast it is.
  auto warned = [] {
    Window* w = keyWindow();
    View* notice = w ? w->findKindOf("ZVPortraitIllegalView") : nullptr;
    if (!notice || !isVisibleInTree(notice)) return false;
    View* pass = notice->viewWithIdentifier("passText");
    return !pass || !isVisibleInTree(pass);
  };
  if (shows && warned()) {
    noteScreen();
    say("explore: the room was warned at its login: its verdict waited for (%.0f s at most)\n", kVerdictSeconds);
    platform::dispatch::RunLoop::main().runUntil([&] { return !warned(); },
                                                 std::chrono::duration<double>(kVerdictSeconds));
    settle();
    noteScreen();
  }
  return shows;
}

void Explorer::registryPass() {
  for (const auto& name : ZVScreenRegistry::shared().names()) {
    if (stopped()) return;
    if (reached_.count(name)) continue;
    // A region opens its own screens; the registry's region those that belong to none.
    if (region_ && regionOf(name) != region_ && (!region_->registry || regionOf(name))) continue;
    if (!goHome() || !openFromRegistry(name)) continue;
    const std::string key = screenKey();
    if (known_.count(key)) continue;
    say("explore: %s reached only from the registry\n", name.c_str());
    enqueue(key, {{kHome, "registry " + name, "", ""}});
    drain();
  }
}

void Explorer::randomTaps() {
  secondTaps();
  rng_.seed(options_.seed);
  say("explore: random taps, seed %llu\n", static_cast<unsigned long long>(options_.seed));
  // From the set-up screen, so that a path from there replays it; every draw comes from the
  // seed, among targets in the order of their identities (not of the view tree, which moves).
  goHome();
  const auto started = SteadyClock::now();
  while (seconds(started) < options_.randomMinutes * 60 && !stopped()) {
    if (loginScreen()) {
      signIn();
      continue;
    }
    const unsigned roll = rng_() % 100;
    if (roll < 6) {
      goBack();
    } else if (roll < 8) {
      rotate();
    } else if (roll < 10) {
      goHome();
    } else {
      auto all = targets();
      if (all.empty()) {
        if (!goBack()) goHome();
        continue;
      }
      std::stable_sort(all.begin(), all.end(), [](const Target& a, const Target& b) { return a.id < b.id; });
      // The controls tapped least are drawn most: a control's weight falls with the square of
      // its taps so far.
      const std::string screen = screenKey();
      std::vector<uint64_t> weights;
      uint64_t total = 0;
      for (const auto& t : all) {
        const uint64_t n = static_cast<uint64_t>(tapsOf_[tapKey(screen, t.id)]) + 1;
        weights.push_back(kDrawWeight / (n * n) + 1);
        total += weights.back();
      }
      uint64_t draw = rng_() % total;
      size_t pick = 0;
      while (draw >= weights[pick]) draw -= weights[pick++];
      perform(all[pick], false);
    }
  }
}

}  // namespace explore
