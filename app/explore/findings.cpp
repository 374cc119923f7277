// What the explorer reports: a silent main thread, error lines, an overlay that does not go;
// each finding with its path, a picture and a path file that --replay takes.

#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/explore/session.h"
#include "platform/base/death_calls.h"
#include "platform/dispatch/run_loop.h"

using namespace platform::ui;

namespace explore {

namespace {

// Findings whose faults are being mended elsewhere: reported as known, they do not fail the
// run. Each entry: the screen and the start of the finding's text. Remove an entry once its
// fault is mended.
struct KnownFinding {
  const char* screen;
  const char* finding;
};
const std::vector<KnownFinding> kKnownFindings = {};

// Error-level lines a step may cause on purpose: the explorer types nonsense and taps every
// button, so the application's own refusals of bad input are expected.
const char* const kExpectedErrors[] = {
    "http status",
};

}  // namespace

// Only the first line of a stall waits: a reader that stays away costs the walk a fifth of a second
// once, not at every step.
void sayTo(int fd, std::string_view text) { platform::sayWithoutStalling(fd, text); }

void say(const char* format, ...) {
  va_list args, copy;
  va_start(args, format);
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  sayTo(1, text);
}

namespace {

// Whether the standard output is a file of its own (a test that keeps the explorer's output in
// a file, a run written to a file) rather than where the standard error goes: what ends the
// process there would be read by no one.
bool outputIsAFileOfItsOwn() {
  struct stat out {}, err {};
  if (::fstat(1, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  return ::fstat(2, &err) != 0 || out.st_dev != err.st_dev || out.st_ino != err.st_ino;
}

}  // namespace

PathStart Explorer::fileStart(const std::string& kind, const std::string& screen, const Path* pathOf,
                               const PathStart* from) {
  const Path& steps = pathOf ? *pathOf : path_;
  PathStart start = from ? *from : pathStart_;
  start.finding = kind + " [screen " + screen + "]";
  if (ground_.application) start.user = options_.account;
  start.states = runStates();
  start.userFields = runUserFields();
  noteSettings(&start);
  // Memory kept per opening comes again only over as many openings as were judged.
  if (kind == "memory") start.rounds = kMemoryJudgedAt;
  // So does content that grows at each opening.
  else if (kind == "content") start.rounds = kContentGrowths + 1;
  // A fault on a later tap of the path's last control (a block on its second) comes again
  // only over as many taps: the earlier ones may have come on visits the path does not hold.
  else if (!steps.empty() && steps.back().arg.empty())
    if (auto taps = tapsOf_.find(tapKey(steps.back().screen, steps.back().action)); taps != tapsOf_.end()) {
      const auto inPath = std::count_if(steps.begin(), steps.end(), [&](const Step& s) {
        return s.screen == steps.back().screen && s.action == steps.back().action;
      });
      start.rounds = std::clamp(static_cast<int>((taps->second + inPath - 1) / inPath), 1, kPathRounds);
    }
  start.declinePhone = phoneDeclined_;
  if (!phoneDeclined_) start.phoneAnswer = phoneAnswer_;
  return start;
}

void Explorer::stepAhead(Step step) {
  const auto from = SteadyClock::now();
  path_.push_back(step);
  trail_.push_back(std::move(step));
  // A view that never leaves the window keeps the trail no longer than a path file holds.
  if (trail_.size() > kPathSteps / 2) trail_.erase(trail_.begin(), trail_.begin() + static_cast<std::ptrdiff_t>(kPathSteps / 4));
  const PathStart start = fileStart("crash", path_.back().screen);
  {
    std::lock_guard lock(shownMutex_);
    shownPath_ = path_;
    shownStart_ = start;
  }
  if (crashPath_.file().empty()) return;
  PathStart crashStart = start;
  crashPath_.keep(crashPathOf(&crashStart), crashStart);
  ++crashPathKeeps_;
  crashPathSeconds_ += seconds(from);
}

void Explorer::closeSegment() {
  if (path_.empty()) return;
  const size_t at = segments_.size();
  segments_.push_back({path_, pathStart_});
  for (const auto& step : path_)
    if (auto& of = segmentsOf_[tapKey(step.screen, step.action)]; of.empty() || of.back() != at) of.push_back(at);
}

Path Explorer::crashPathOf(PathStart* start) const {
  std::set<size_t> picked;
  for (const auto& step : path_)
    if (const auto of = segmentsOf_.find(tapKey(step.screen, step.action)); of != segmentsOf_.end())
      picked.insert(of->second.begin(), of->second.end());
  // Bounded as a path file is: the latest openings kept.
  size_t steps = path_.size();
  auto first = picked.end();
  while (first != picked.begin() && steps + segments_[*std::prev(first)].path.size() <= kPathSteps / 2)
    steps += segments_[*--first].path.size();
  if (first == picked.end()) return path_;
  Path whole;
  whole.reserve(steps);
  for (auto it = first; it != picked.end(); ++it)
    whole.insert(whole.end(), segments_[*it].path.begin(), segments_[*it].path.end());
  whole.insert(whole.end(), path_.begin(), path_.end());
  // From the start of the first, each path once: the earlier taps of its last control are in it.
  start->camera = segments_[*first].start.camera;
  start->device = segments_[*first].start.device;
  start->rounds = 1;
  return whole;
}

namespace {

// What the run says as the process dies, written at once (no allocation, no lock).
char crashLine[1024];
size_t crashLineSize = 0;
void sayCrashPath() {
  // Nothing is left to do when it cannot be written.
  if (crashLineSize && ::write(STDOUT_FILENO, crashLine, crashLineSize) < 0) return;
}

// The sanitizers' runtimes that are loaded each keep the call to make at a report's end: the
// address and the undefined-behaviour ones each have their own. Without any (a plain build),
// the fatal signals say it before they end the process.
struct sigaction previousActions[5];
constexpr int kFatalSignals[5] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
bool signalsTaken = false;

// The signal's name and the stack it came on, for a build without a sanitizer's report: the
// return addresses at once (no allocation), then told as functions and lines within a bound (the
// telling allocates and runs a helper: a crash inside the allocator could hold it, and the
// alarm then ends the process of the same signal).
std::atomic<int> dyingOf{0};
void dieOfTheSame(int) {
  const int sig = dyingOf.load();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}
void sayCrashStack(int sig) {
  char line[128];
  const char* name = sigabbrev_np(sig);
  const int n = std::snprintf(line, sizeof line, "explore: the process dies of signal %d (SIG%s: %s); its stack:\n",
                              sig, name ? name : "?", sigdescr_np(sig) ? sigdescr_np(sig) : "?");
  if (n > 0 && ::write(STDOUT_FILENO, line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1)) < 0) return;
  void* frames[64];
  const int depth = ::backtrace(frames, 64);
  dyingOf = sig;
  ::signal(SIGALRM, dieOfTheSame);
  ::alarm(15);
  const std::string told = describeFrames(frames, depth);
  ::alarm(0);
  if (!told.empty()) {
    if (::write(STDOUT_FILENO, told.data(), told.size()) < 0) return;
  } else {
    ::backtrace_symbols_fd(frames, depth, STDOUT_FILENO);
  }
}

void onFatalSignal(int sig) {
  // Said once: a handler that another took over (the web engine's) calls this one directly, and
  // the signal raised again below would come back here.
  static std::atomic<bool> said{false};
  ::signal(sig, SIG_DFL);
  if (!said.exchange(true)) {
    sayCrashPath();
    sayCrashStack(sig);
  }
  ::raise(sig);
}

void sayAtDeath() {
  // The web engine adds its own call (its helper processes ended): both are made.
  if (platform::addDeathCall(sayCrashPath) || signalsTaken) return;
  struct sigaction action = {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) ::sigaction(kFatalSignals[i], &action, &previousActions[i]);
  signalsTaken = true;
}

}  // namespace

void Explorer::keepCrashPath() {
  crashPath_ = KeptPath(options_.snapshotDir + "/crash.path");
  // A replay of a crash's own file does not write over it.
  std::error_code ec;
  if (!options_.replayFile.empty() && std::filesystem::equivalent(options_.replayFile, crashPath_.file(), ec)) {
    crashPath_ = KeptPath();
    return;
  }
  const std::string line = "explore: the run ended in a crash; its path: " + crashPath_.file() +
                           "\n  replay: scripts/explore --replay " + crashPath_.file() + "\n";
  crashLineSize = std::min(line.size(), sizeof crashLine);
  std::memcpy(crashLine, line.data(), crashLineSize);
  sayAtDeath();
  say("explore: the path so far is kept in %s before each step (a crash leaves it there)\n",
              crashPath_.file().c_str());
}

void Explorer::endCrashPath() {
  crashLineSize = 0;
  if (signalsTaken) {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) ::sigaction(kFatalSignals[i], &previousActions[i], nullptr);
    signalsTaken = false;
  }
  if (crashPath_.file().empty()) return;
  crashPath_.drop();
  say("explore: the path kept before each of %d steps, in %.1f ms in all\n", crashPathKeeps_,
              crashPathSeconds_ * 1000);
}

void Explorer::finding(const std::string& kind, const std::string& detail, const std::string& more, const Path* path,
                       const PathStart* from) {
  if (!path) path = &path_;
  const std::string screen = screenKey();
  const std::string text = kind + ": " + detail;
  bool known = false;
  for (const auto& k : kKnownFindings)
    if (screen == k.screen && text.rfind(k.finding, 0) == 0) known = true;
  const int n = findings_ + knownFindings_ + 1;
  findingKinds_.push_back(kind + " [screen " + screen + "]");
  (known ? knownFindings_ : findings_)++;
  const std::string png = snapshot("finding-" + std::to_string(n));
  // The path again as a file that --replay takes.
  std::string replay = options_.snapshotDir + "/finding-" + std::to_string(n) + ".path";
  std::error_code ec;
  std::filesystem::create_directories(options_.snapshotDir, ec);
  if (std::string why; writeFileAnew(replay, pathFile(*path, fileStart(kind, screen, path, from)), &why))
    crashPath_.drop();
  else
    replay = "(not written: " + why + ")";
  say("explore: %s %d: %s [screen %s]\n  path: %s\n  replay: scripts/explore --replay %s\n  png: %s\n%s",
              known ? "known finding" : "FINDING", n, text.c_str(), screen.c_str(), pathText(*path).c_str(),
              replay.c_str(), png.c_str(), more.c_str());
  // A hunt for one fault (scripts/explore-mutants) ends at the first finding.
  if (!known && std::getenv("ZVLIVE_EXPLORE_FIRST_FINDING")) stopRequested = true;
}

namespace {

// A silence's finding, by what the main thread waited on (its state as the watch told it).
std::string unresponsiveKind(const std::string& told) {
  const size_t main = told.find("main thread");
  const size_t end = told.find('\n', main);
  const std::string head = main == std::string::npos ? "" : told.substr(main, end - main);
  if (head.find(kWaitsOnItsOwnLock) != std::string::npos) return "unresponsive, waiting on a lock it holds itself";
  if (head.find(kWaitsOnAnotherThread) != std::string::npos) return "unresponsive, waiting on another thread";
  return "unresponsive";
}

}  // namespace

void Explorer::reportHung(double silentSeconds, const std::string& threads) {
  Path path;
  PathStart start;
  {
    std::lock_guard lock(shownMutex_);
    path = shownPath_;
    start = shownStart_;
  }
  // The step under way stands on the screen it was taken on; the main thread, which holds the
  // windows, is not asked for anything.
  const std::string screen = path.empty() ? ground_.home : path.back().screen;
  const std::string kind = unresponsiveKind(threads);
  start.finding = kind + " [screen " + screen + "]";
  const int n = findings_ + knownFindings_ + 1;
  std::string replay = options_.snapshotDir + "/finding-" + std::to_string(n) + ".path";
  std::error_code ec;
  std::filesystem::create_directories(options_.snapshotDir, ec);
  if (std::string why; writeFileAnew(replay, pathFile(path, start), &why))
    crashPath_.drop();
  else
    replay = "(not written: " + why + ")";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", silentSeconds);
  std::string report = "explore: FINDING " + std::to_string(n) + ": " + kind + ": the main thread did not answer for " +
                       seconds + " s and has not come back [screen " + screen + "]\n  path: " + pathText(path) +
                       "\n  replay: scripts/explore --replay " + replay +
                       "\n  png: (none: the main thread, which draws the window, does not answer)\n"
                       "  the threads, the main thread first:\n" + threads;
  if (!replayStart_.finding.empty())
    report += "explore: the path's finding (" + replayStart_.finding + ") " +
              (findingKey(replayStart_.finding) == findingKey(start.finding) ? "came again" : "did not come again") +
              "\n";
  report += "explore: the run ends: its main thread does not answer\n";
  sayTo(1, report);
  // The run ends here: a report kept in a file of the output's own (read once the run returns)
  // goes to the standard error too.
  if (outputIsAFileOfItsOwn()) sayTo(2, report);
  ::_exit(1);
}

void Explorer::check() {
  if (double worst = watchdog_.takeWorst(); worst > kUnansweredSeconds) {
    char text[64];
    std::snprintf(text, sizeof text, "the main thread did not answer for %.1f s", worst);
    watchdog_.pause(true);
    const std::string where = watchdog_.takeWhere();
    watchdog_.pause(false);
    finding(unresponsiveKind(where), text, where);
  }
  std::vector<std::string> lines;
  {
    std::lock_guard lock(errorsMutex_);
    lines.swap(errors_);
  }
  for (const auto& line : lines) {
    bool expected = false;
    for (const char* e : kExpectedErrors) expected = expected || line.find(e) != std::string::npos;
    if (!expected) finding("error log", line);
  }
  if (View* spinner = visibleSpinner()) {
    auto& loop = platform::dispatch::RunLoop::main();
    loop.runUntil([&] { return visibleSpinner() == nullptr; }, std::chrono::duration<double>(kBlockingHudSeconds));
    // Over a page the web engine is still loading, the engine's pace sets the wait (a loaded
    // machine starves its processes): the overlay only has to go when the load ends.
    if (visibleSpinner() && pageLoading())
      loop.runUntil([&] { return visibleSpinner() == nullptr || !pageLoading(); },
                    std::chrono::duration<double>(kPageLoadSeconds));
    if ((spinner = visibleSpinner())) {
      // Where it stands: the views that hold it, nearest first.
      std::string holders;
      for (View* v = spinner->superview(); v && v != keyWindow(); v = v->superview())
        holders += std::string(holders.empty() ? "" : " < ") + v->className();
      finding("dead end", "a progress overlay blocks every touch for over 10 s (in " + holders + ")");
      goBack(true);
    }
  }
}

}  // namespace explore
