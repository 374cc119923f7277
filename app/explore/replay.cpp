// A finding's path taken again, step by step, from the set-up screen.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/explore/session.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/services/share_service.h"

using namespace platform::ui;

namespace explore {

namespace {

using platform::Settings;
using platform::services::ShareService;

const char* const kLoginPlatforms[] = {"sina", "qq", "wxsession"};

bool signInCompletes(const std::string& platform) {
  const auto answer = Settings::value("services.login." + platform);
  return answer.is_object() && answer.value("code", 0) == ShareService::kLoginSuccess;
}

}  // namespace

void Explorer::noteSettings(PathStart* start) const {
  start->region = options_.region;
  start->settingsKnown = true;
  start->apps = Settings::strings("services.installed_apps");
  start->signIns.clear();
  for (const char* p : kLoginPlatforms)
    if (signInCompletes(p)) start->signIns.push_back(p);
}

bool Explorer::applySettings(const PathStart& start) {
  if (!start.settingsKnown) return true;
  // Names of applications as the settings list them; a sign-in only through the three it knows.
  auto appName = [](const std::string& name) {
    return !name.empty() && name.size() <= 32 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
  };
  for (const auto* names : {&start.apps, &start.signIns})
    for (const auto& name : *names)
      if (!appName(name) || (names == &start.signIns && !ShareService::isLoginPlatform(name))) {
        say("explore: REPLAY STOPPED before step 1: the path needs the outside application \"%s\", which "
                    "the explorer cannot set\n",
                    shortened(name, 40).c_str());
        return false;
      }
  PathStart now;
  noteSettings(&now);
  if (now.apps == start.apps && now.signIns == start.signIns) return true;
  // The outside sign-ins answer as they did in the run: those that completed complete (with a
  // token of the replay's own), the others are refused.
  platform::Json login = platform::Json::object();
  for (const char* p : kLoginPlatforms) {
    const bool wanted = std::find(start.signIns.begin(), start.signIns.end(), p) != start.signIns.end();
    if (wanted && !signInCompletes(p))
      login[p] = {{"code", ShareService::kLoginSuccess}, {"access_token", std::string("replay-") + p}};
    else if (!wanted && signInCompletes(p))
      login[p] = nullptr;
  }
  Settings::patchForTests({{"services", {{"installed_apps", start.apps}, {"login", login}}}});
  std::string apps, signIns;
  for (const auto& a : start.apps) apps += " " + a;
  for (const auto& a : start.signIns) signIns += " " + a;
  say("explore: the path's settings: outside applications%s, outside sign-ins%s\n",
              apps.empty() ? " none" : apps.c_str(), signIns.empty() ? " none" : signIns.c_str());
  return true;
}

bool Explorer::reachHome() {
  reachFirstScreen();
  if (loginScreen() && !signIn()) return false;
  return goHome();
}

bool Explorer::goTo(const Path& path, const std::string& key) {
  // Its taps are the way to a screen, no change the walk makes there.
  const Following following(following_);
  if (!goHome()) return false;
  for (const auto& step : path) {
    if (stopped()) return false;
    if (!takeStep(step, false)) return false;
  }
  return screenKey() == key;
}

void Explorer::memoryPass() {
  // A region's pass has its bound in all (its entry's time); a whole walk's, each screen.
  auto until = SteadyClock::now() + std::chrono::duration<double>(kMemoryPassSeconds);
  std::string unjudged;
  for (const auto& [name, count] : memory_.openings()) {
    if (static_cast<int>(count) >= kMemoryJudgedAt && content_.judged(name)) continue;
    if (!region_) until = SteadyClock::now() + std::chrono::duration<double>(kMemoryPassSeconds);
    // Each opening again by the path that first reached the screen, from the set-up screen (or
    // the path of its first opening, for a screen no walked path names: a question, a picker).
    // A live screen's path goes live (its openings come from the live pass), a screen left to
    // another region is judged there.
    const Path* path = nullptr;
    std::string key = name;
    if (const auto at = pathOf_.find(name); at != pathOf_.end()) {
      path = &at->second;
    } else if (const auto first = openingPath_.find(name); first != openingPath_.end()) {
      key = first->second.first;
      path = &first->second.second;
    }
    // The set-up screen (the paths' start) and the screens before it (the introduction, the
    // login screen) are not opened again by a path: they are named below with their openings.
    if (path && path->empty()) path = nullptr;
    const bool goesLive = path && std::any_of(path->begin(), path->end(), [](const Step& s) {
                            return s.action == "wait for chat";
                          });
    if (path && !goesLive && !leftToOtherRegion(name)) {
      say("explore: memory pass: %s opened again (%zu openings so far)\n", name.c_str(), count);
      // Until it has enough, its content compared over openings with no change between, or a way
      // there that opens no new instance of it.
      for (size_t before = count; !stopped() && SteadyClock::now() < until &&
                                  (static_cast<int>(before) < kMemoryJudgedAt || !content_.judged(name));) {
        if (!goTo(*path, key) || memory_.openings()[name] == before) break;
        before = memory_.openings()[name];
      }
    }
    if (const size_t now = memory_.openings()[name]; static_cast<int>(now) < kMemoryJudgedAt)
      unjudged += (unjudged.empty() ? "" : ", ") + name + " " + std::to_string(now);
  }
  goHome();
  // What the rule could not judge is said, so that no screen's memory goes unjudged unnoticed.
  say("explore: memory not judged (fewer than %d openings): %s\n", kMemoryJudgedAt,
              unjudged.empty() ? "none" : unjudged.c_str());
}

bool Explorer::takeStep(const Step& step, bool wait) {
  const std::string& a = step.action;
  if (wait && !sameScreen(step.screen, screenKey()))
    platform::dispatch::RunLoop::main().runUntil([&] { return sameScreen(step.screen, screenKey()); },
                                                 std::chrono::seconds(10));
  if (a == "sign in") return signIn();
  // The start of a live screen may pass through questions and a count-down.
  if (a == "wait for chat") return waitForChat();
  if (!sameScreen(step.screen, screenKey())) return false;
  if (a.rfind("registry ", 0) == 0) return openFromRegistry(a.substr(9));
  if (a == "back") return goBack();
  if (a == "rotate portrait" || a == "rotate landscape") {
    rotateTo(a == "rotate portrait" ? Orientation::Portrait : Orientation::LandscapeRight);
    return true;
  }
  if (a == kChatLine) return openChatPopup() != nullptr;
  auto t = find(a, step.text);
  // Under what its walk had closed in an earlier opening (a first-use tip that shows once): that
  // is closed as a person closes it, then the control is tapped.
  if (Window* w = keyWindow(); !t && w)
    if (const auto covered = coveredControl(*w, a)) {
      say("explore: %s is covered; what lies over it is closed first\n", a.c_str());
      t = uncover(covered);
    }
  if (!t) return false;
  if (step.arg.empty() || step.arg == "all")
    perform(*t, true);
  else
    perform(*t, false, std::strtoul(step.arg.c_str(), nullptr, 10));
  return true;
}

bool Explorer::replay(const Path& path, const PathStart& start) {
  say("explore: replaying %zu steps of %s\n", path.size(), options_.replayFile.c_str());
  // The path was walked on a platform in these states: without one of them its steps may not be
  // there, or its finding not come.
  if (const std::string lacking = missingState(start.states, runStates()); !lacking.empty()) {
    say("explore: REPLAY STOPPED before step 1: the path needs the platform's state %s, which this run was "
                "not started with\n",
                lacking.c_str());
    return false;
  }
  if (const std::string lacking = missingState(start.userFields, runUserFields()); !lacking.empty()) {
    say("explore: REPLAY STOPPED before step 1: the path needs the user field %s, which this run's platform "
                "was not given\n",
                shortened(lacking, 80).c_str());
    return false;
  }
  // What the controls show may hold the name of the account the walk signed in as.
  if (!start.user.empty() && ground_.application && start.user != options_.account) {
    say("explore: REPLAY STOPPED before step 1: the path signed in as %s, this run as %s (scripts/explore "
        "--replay signs in as the path's account)\n",
        shortened(start.user, 40).c_str(), shortened(options_.account, 40).c_str());
    return false;
  }
  const bool onLogin = startsOnLogin(path);
  if (!onLogin && !goHome()) return false;
  if (!onLogin && !applyStart(start)) {
    say("explore: REPLAY STOPPED before step 1: the set-up screen's %s camera cannot be chosen\n",
                start.camera.c_str());
    return false;
  }
  // The walk declined the phone question of the first start before the path went live: so
  // does the replay, through the path's steps up to its wait for the chat.
  if (!onLogin && start.declinePhone)
    if (auto live = std::find_if(path.begin(), path.end(), [](const Step& s) { return s.action == "wait for chat"; });
        live != path.end()) {
      declinePhoneQuestion(Path(path.begin(), live + 1));
      if (!goHome()) return false;
    }
  // The walk answered the question in its own way before the path: so does the replay, when its
  // first start asks it (see waitForChat).
  phoneAnswer_ = start.phoneAnswer;
  phoneAnswerPending_ = !phoneAnswer_.empty();
  bool lastNotThere = false;
  // The path's steps are a way taken again, no change of the walk's own (see noteContent).
  const Following following(following_);
  for (int round = 1; round <= start.rounds && !stopped(); ++round) {
    if (round > 1 && !(onLogin ? loginScreen() || signOut() : goHome())) return false;
    for (size_t i = 0; i < path.size() && !stopped(); ++i) {
      if (!takeStep(path[i], true)) {
        // A path that ends at the tap its walk could not take ends there again: its finding.
        if (i + 1 == path.size() && round == start.rounds && start.finding.rfind("step not taken [", 0) == 0) {
          lastNotThere = true;
          stepNotTaken("the path's last tap " + path[i].action + " was not there to take", path[i].action);
          break;
        }
        say("explore: REPLAY STOPPED at step %zu of %zu%s: %s: %s is not there (the screen is %s)\n", i + 1,
                    path.size(), start.rounds > 1 ? (" of round " + std::to_string(round)).c_str() : "",
                    path[i].screen.c_str(), path[i].action.c_str(), screenKey().c_str());
        return false;
      }
    }
  }
  if (lastNotThere)
    say("explore: replayed %zu of %zu steps, the last not there to take\n", path.size() - 1, path.size());
  else
    say("explore: replayed all %zu steps%s\n", path.size(),
        start.rounds > 1 ? (", " + std::to_string(start.rounds) + " times").c_str() : "");
  judgeSuspects();
  if (!start.finding.empty()) {
    const bool again = std::any_of(findingKinds_.begin(), findingKinds_.end(), [&](const std::string& f) {
      return findingKey(f) == findingKey(start.finding);
    });
    say("explore: the path's finding (%s) %s\n", start.finding.c_str(), again ? "came again" : "did not come again");
  }
  return true;
}

}  // namespace explore
