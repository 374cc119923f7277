#include "app/explorer.h"

#include <cstdio>

#include "app/explore/session.h"

namespace explore {

std::atomic<bool> stopRequested{false};

int Explorer::run() {
  if (!options_.region.empty() && ground_.application) {
    region_ = findRegion(options_.region);
    if (!region_) {
      say("explore: no region %s\n", options_.region.c_str());
      return 2;
    }
  }
  say("explore: seed %llu, %g minutes of random taps after the walk\n",
              static_cast<unsigned long long>(options_.seed), options_.randomMinutes);
  previousSink_ = platform::setLogSink([this](platform::LogLevel level, std::string_view line) {
    sayTo(2, std::string(line) + "\n");
    if (level < platform::LogLevel::Error) return;
    std::lock_guard lock(errorsMutex_);
    errors_.emplace_back(line);
  });
  // A main thread silent for good is reported by the watch itself, which ends the run.
  watchdog_.start(ground_.hungSeconds,
                  [this](double silent, const std::string& threads) { reportHung(silent, threads); });
  started_ = SteadyClock::now();
  keepCrashPath();
  // A replay that cannot take a step fails the run as a finding does: what it was to show is
  // not shown.
  bool replayed = true;
  if (!options_.replayFile.empty()) {
    PathStart start;
    std::string error;
    auto path = readPathFile(options_.replayFile, &start, &error);
    if (path) {
      std::lock_guard lock(shownMutex_);
      replayStart_ = start;
    }
    if (!path) {
      say("explore: REPLAY STOPPED before step 1: %s\n", error.c_str());
      replayed = false;
    } else if (!applySettings(start)) {
      replayed = false;
    } else if (startsOnLogin(*path)) {
      // A finding on the login screen: its path starts there, before any sign-in.
      reachFirstScreen();
      if (!loginScreen() && !signOut()) {
        say("explore: REPLAY STOPPED before step 1: the login screen never came\n");
        replayed = false;
      } else {
        replayed = replay(*path, start);
      }
    } else if (reachHome()) {
      replayed = replay(*path, start);
    } else {
      finding("sign-in", "the set-up screen never came after signing in");
    }
  } else if (region_) {
    // The login screen's walk belongs to one region; the others sign in as the streamer does.
    say("explore: region %s\n", std::string(region_->name).c_str());
    if (region_->loginScreen ? signInFirstTime() : reachHome()) {
      walkRegion();
      livePass();
      registryPass();
      memoryPass();
      randomTaps();
    } else {
      finding("sign-in", "the set-up screen never came after signing in");
    }
  } else if (!ground_.application) {
    walk();
    livePass();
    if (ground_.memoryPass) memoryPass();
    randomTaps();
  } else if (signInFirstTime()) {
    // Through the screens' neighbours first, the room on the air as the simulator tells it (the
    // hub's live entries open); then each camera goes live; the registry only for what no tap
    // reached.
    walk();
    livePass();
    registryPass();
    memoryPass();
    randomTaps();
  } else {
    finding("sign-in", "the set-up screen never came after signing in");
  }
  if (options_.replayFile.empty()) {
    judgeSuspects();
    sayNeverTapped();
  }
  endCrashPath();
  watchdog_.stop();
  platform::setLogSink(previousSink_);
  std::string names;
  for (const auto& s : reached_) names += (names.empty() ? "" : ", ") + s;
  say("explore: screens reached (%zu): %s\n", reached_.size(), names.c_str());
  names.clear();
  for (const auto& s : parts_) names += (names.empty() ? "" : ", ") + s;
  say("explore: parts reached (%zu): %s\n", parts_.size(), names.c_str());
  names.clear();
  for (const auto& [name, count] : memory_.openings()) names += (names.empty() ? "" : ", ") + name + " " + std::to_string(count);
  say("explore: openings: %s\n", names.c_str());
  if (findings_ + knownFindings_ > 0)
    say("explore: the findings' path files and pictures are kept in %s\n", options_.snapshotDir.c_str());
  say("explore: %d actions in %.0f s, %d findings (%d known), seed %llu\n", actions_, seconds(started_),
              findings_, knownFindings_, static_cast<unsigned long long>(options_.seed));
  return findings_ == 0 && replayed ? 0 : 1;
}

}  // namespace explore

int runExplorer(const ExplorerOptions& options) { return explore::Explorer(options).run(); }

void stopExplorer() { explore::stopRequested = true; }
