#include "app/explorer.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "account/login_view_controller.h"
#include "app/login_driver.h"
#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/chat/zv_danmaku_manage_flow.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/screen_registry.h"
#include "platform/base/log.h"
#include "platform/dispatch/run_loop.h"
#include "platform/render/render.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation_state.h"
#include "platform/ui/application.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/finders.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pickers.h"
#include "platform/ui/screen.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

using namespace platform::ui;

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<bool> stopRequested{false};

constexpr double kUnansweredSeconds = 2;   // the main thread silent longer: a finding
constexpr double kBlockingHudSeconds = 10;  // a progress overlay up longer: a dead end
constexpr double kPageLoadSeconds = 90;     // a page load under way longer, with its overlay up: the same
constexpr int kRowsPerList = 3;             // rows of one class tapped on a screen in the walk
constexpr int kTapsWhileLive = 40;          // taps at least on a live screen in the walk
constexpr int kReopens = 3;                 // a part over a screen opened again by one tap, at most
constexpr const char* kHome = "zvSetViewController";
// Where an outside account's first sign-in leads.
constexpr const char* kNewUserScreen = "ZVPersonCenterAccountBindViewController";
// The step that opens the popup of the newest chat line of the audience (its rows come and go).
constexpr const char* kChatLine = "chat line of the audience";

// Findings whose faults are being mended elsewhere: reported as known, they do not fail the
// run. Each entry: the screen and the start of the finding's text. Remove an entry once its
// fault is mended.
struct KnownFinding {
  const char* screen;
  const char* finding;
};
const std::vector<KnownFinding> kKnownFindings = {};

// Parts of screens that come and go over them (popups, panels, bars), by their view class: each
// is noted with the screen it showed over, so a run says which it opened.
const char* const kParts[] = {"zvDanmakuManageView",  "ZVPortraitLiveDanmakuManageView", "ZVDmInputBar",
                              "RecorderShareView",    "ZVPortraitRankList",              "AnchorInfoView",
                              "BeautySetView",        "VerticalBeautySetView",           "RecorderEndCountView",
                              "ZVPortraitPlayEndView", "cjDateSelectView",               "recordSelectView",
                              "phoneConfirmView",     "ZVPortraitIllegalView",           "ZVLandscapeIllegalView"};
// Parts that are one state of a part above, by the identifier of a view that shows only then.
const std::pair<const char*, const char*> kPartStates[] = {{"passText", "violation pass"}};
// The question a report of a chat line asks: noted as a part when it shows.
constexpr const char* kReportQuestion = "是否举报";

// Error-level lines a step may cause on purpose: the explorer types nonsense and taps every
// button, so the application's own refusals of bad input are expected.
const char* const kExpectedErrors[] = {
    "http status",
};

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

double seconds(SteadyClock::time_point from) {
  return std::chrono::duration<double>(SteadyClock::now() - from).count();
}

// Where the main thread stands, taken on itself by a signal (its stack's return addresses).
constexpr int kStackFrames = 48;
void* stackFrames[kStackFrames];
std::atomic<int> stackDepth{-1};
void takeStack(int) { stackDepth.store(::backtrace(stackFrames, kStackFrames)); }
const int kStackSignal = SIGRTMIN + 5;

// Return addresses as functions and lines where the binary's symbols tell them, from the frame
// the signal interrupted on (the handler's own frames left out).
std::string describeStack(void* const* frames, int depth) {
  std::vector<std::string> said;
  char** lines = ::backtrace_symbols(frames, depth);
  if (!lines) return "";
  for (int i = 0; i < depth; ++i) {
    std::string line = lines[i];
    const size_t open = line.find('('), close = line.find(')', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
      const std::string binary = line.substr(0, open), inside = line.substr(open + 1, close - open - 1);
      const size_t plus = inside.find('+');
      if (plus != std::string::npos && plus > 0) {
        // "binary(symbol+0x1f) [0x...]": the symbol, readable.
        const std::string symbol = inside.substr(0, plus);
        int status = 0;
        char* name = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
        line = (status == 0 && name ? std::string(name) : symbol) + " in " + binary;
        std::free(name);
      } else if (plus == 0 && binary.find_first_of("'\"$`\\") == std::string::npos) {
        // "binary(+0x1f00) [0x...]": an offset into the binary addr2line can read.
        const std::string command = "addr2line -C -f -p -e '" + binary + "' " + inside.substr(1) + " 2>/dev/null";
        if (FILE* p = ::popen(command.c_str(), "r")) {
          char buf[512];
          std::string told;
          while (std::fgets(buf, sizeof buf, p)) told += buf;
          ::pclose(p);
          while (!told.empty() && (told.back() == '\n' || told.back() == ' ')) told.pop_back();
          if (!told.empty() && told.rfind("??", 0) != 0) line = told;
        }
      }
    }
    said.push_back(line);
  }
  std::free(lines);
  size_t from = 0;
  for (size_t i = 0; i < said.size(); ++i)
    if (said[i].find("__restore_rt") != std::string::npos) from = i + 1;
  std::string out;
  for (size_t i = from; i < said.size(); ++i) out += "    " + said[i] + "\n";
  return out;
}

constexpr const char* kWaitsOnAnotherThread = " (it waits on another thread)";

// Whether the main thread answers: a timer of the main run loop beats; a thread watches for
// silences. Pausable around the explorer's own long work (PNGs). A silence past the bound is
// described as it happens: the thread's state, what it waits in, and its stack.
class Watchdog {
 public:
  void start() {
    tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
    main_ = ::pthread_self();
    // The first unwinding loads the unwinder: not in a signal handler.
    void* warm[2];
    ::backtrace(warm, 2);
    struct sigaction sa {};
    sa.sa_handler = takeStack;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kStackSignal, &sa, nullptr);
    beat();
    timer_ = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::milliseconds(100), true,
                                                                [this] { beat(); });
    thread_ = std::thread([this] {
      int64_t described = -1;
      while (!quit_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (paused_) continue;
        // Time the thread spent waiting for a processor is the machine's load, not the
        // application's doing.
        const int64_t since = last_.load();
        const int64_t gap = nowMs() - since - (runDelayNs() - lastDelay_.load()) / 1000000;
        int64_t worst = worst_.load();
        while (gap > worst && !worst_.compare_exchange_weak(worst, gap)) {
        }
        if (gap > kUnansweredSeconds * 1000 && described != since) {
          described = since;
          capturing_ = true;
          capture();
          capturing_ = false;
        }
      }
    });
  }
  void stop() {
    timer_.invalidate();
    quit_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void beat() {
    lastDelay_ = runDelayNs();
    last_ = nowMs();
  }
  void pause(bool p) {
    beat();
    paused_ = p;
  }
  // The longest silence since the last call, in seconds.
  double takeWorst() {
    beat();
    return worst_.exchange(0) / 1000.0;
  }
  // What the main thread did during the last long silence ("" when none was seen): its state and
  // its stack, told as functions and lines (slow: the caller pauses the watch around it).
  std::string takeWhere() {
    waitCaptured();
    std::string state;
    std::vector<void*> frames;
    {
      std::lock_guard lock(whereMutex_);
      state = std::exchange(state_, std::string());
      frames.swap(frames_);
    }
    if (state.empty()) return "";
    return state + "  its stack:\n" +
           (frames.empty() ? "    (not taken)\n" : describeStack(frames.data(), static_cast<int>(frames.size())));
  }

  void dropWhere() {
    waitCaptured();
    std::lock_guard lock(whereMutex_);
    state_.clear();
    frames_.clear();
  }

 private:
  // A capture under way finishes first (it waits at most half a second for the signal).
  void waitCaptured() const {
    for (int i = 0; i < 200 && capturing_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The main thread's state, what it waits in and its stack's return addresses, at once.
  void capture() {
    std::string out = "  main thread:";
    char path[96];
    char state = '?';
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid_));
    if (FILE* f = std::fopen(path, "r")) {
      char buf[512] = {};
      const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
      std::fclose(f);
      // The state follows the name's closing parenthesis.
      const char* close = std::strrchr(buf, ')');
      if (n && close && close[1] && close[2]) out += std::string(" state ") + (state = close[2]);
    }
    std::string wchan;
    std::snprintf(path, sizeof path, "/proc/self/task/%d/wchan", static_cast<int>(tid_));
    if (FILE* f = std::fopen(path, "r")) {
      char buf[128] = {};
      if (std::fgets(buf, sizeof buf, f)) out += std::string(", waits in ") + (wchan = buf);
      std::fclose(f);
    }
    // Asleep on a futex: a lock or a synchronous call, so another thread holds the main one (its
    // stack names which); the load that keeps that thread from running is no excuse.
    if ((state == 'S' || state == 'D') && wchan.find("futex") != std::string::npos) out += kWaitsOnAnotherThread;
    out += "\n";
    std::vector<void*> frames;
    stackDepth.store(-1);
    if (::pthread_kill(main_, kStackSignal) == 0) {
      for (int i = 0; i < 100 && stackDepth.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const int depth = stackDepth.load();
      if (depth > 0) frames.assign(stackFrames, stackFrames + depth);
    }
    std::lock_guard lock(whereMutex_);
    state_ = std::move(out);
    frames_ = std::move(frames);
  }

  static int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
  }
  // Nanoseconds the main thread has waited on a run queue.
  int64_t runDelayNs() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid_));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    long long cpu = 0, delay = 0;
    const int got = std::fscanf(f, "%lld %lld", &cpu, &delay);
    std::fclose(f);
    return got == 2 ? delay : 0;
  }

  pid_t tid_ = 0;
  pthread_t main_{};
  std::atomic<bool> capturing_{false};
  std::mutex whereMutex_;
  std::string state_;
  std::vector<void*> frames_;
  platform::dispatch::Timer timer_;
  std::thread thread_;
  std::atomic<bool> quit_{false}, paused_{false};
  std::atomic<int64_t> last_{0}, lastDelay_{0}, worst_{0};
};

enum class Kind { Tap, Alert, AlertView, Field, Picker, DatePick, Segment, Scroll, Slider };

struct Target {
  std::weak_ptr<View> view;
  // Its identity on the screen: class, identifier and index among its likes, as a path names it.
  std::string id;
  std::string text;  // what it shows now: for the reader, and for telling a way back
  Kind kind = Kind::Tap;
  int index = 0;     // a segment; a button of an alert
  bool row = false;  // a list's row or a control inside one: rows stand for each other
  // The control that holds it, or itself when it holds controls (a sheet over the screen and its
  // ground): such a part gets taps of its own, not the screen's.
  std::string part;
};

// A step of a path: on the screen `screen`, the action `action` (a target's identity or one of
// "back", "rotate", "registry NAME", "sign in", "wait for chat"); `arg` the text typed into a
// field ("all" or its number); `text` what the target showed, for the reader.
struct Step {
  std::string screen, action, arg, text;
};
using Path = std::vector<Step>;

std::string shortened(const std::string& text, size_t chars) {
  size_t i = 0, n = 0;
  while (i < text.size() && n < chars) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++n;
  }
  std::string out = text.substr(0, std::min(i, text.size()));
  for (auto& ch : out)
    if (ch == '\n') ch = ' ';
  return out;
}

std::string pathText(const Path& path) {
  std::string out;
  for (const auto& s : path)
    out += (out.empty() ? "" : " > ") + s.screen + ": " + s.action + (s.text.empty() ? "" : " \"" + s.text + "\"");
  return out.empty() ? "(home)" : out;
}

// A path file: a step a line, its screen, action and argument separated by tabs.
std::string pathFile(const Path& path) {
  std::string out;
  for (const auto& s : path) out += s.screen + "\t" + s.action + "\t" + s.arg + "\n";
  return out;
}

std::optional<Path> readPathFile(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return std::nullopt;
  Path path;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (a == std::string::npos) continue;
    path.push_back({line.substr(0, a), line.substr(a + 1, b == std::string::npos ? b : b - a - 1),
                    b == std::string::npos ? "" : line.substr(b + 1), ""});
  }
  std::fclose(f);
  return path;
}

Window* keyWindow() { return Application::shared().keyWindow().get(); }

ViewController* frontScreen() { return frontViewController(keyWindow()); }

// What the view shows: its title or first text, else nothing.
std::string textOf(View& v) {
  if (auto* b = dynamic_cast<Button*>(&v); b && !b->currentTitle().empty()) return shortened(b->currentTitle(), 16);
  auto texts = visibleTexts(v);
  if (!texts.empty()) return shortened(texts.front(), 16);
  return "";
}

bool reachable(View& v, Window& w) {
  if (!v.window()) return false;
  const Point p = v.convertPointTo(v.bounds().center(), nullptr);
  if (!w.bounds().contains(p)) return false;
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

bool hasTapGesture(View& v) {
  for (const auto& g : v.gestureRecognizers())
    if (g->isEnabled() && (g->isKindOf("TapGesture") || g->isKindOf("LongPressGesture"))) return true;
  return false;
}

// Whether a control lies anywhere below the view.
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
             const std::string& prefix = "", bool inRow = false, const std::string& part = "") {
  if (v.isHidden() || v.alpha() < 0.01 || !v.isUserInteractionEnabled()) return;
  const std::string cls = v.className();
  const std::string base = prefix + cls + (v.identifier().empty() ? "" : "[" + v.identifier() + "]");
  auto add = [&](Kind kind, const std::string& what, const std::string& text, int index = 0) {
    const std::string id = base + what;
    out.push_back({v.weak_from_this(), id + "#" + std::to_string(++names[id]), text, kind, index, inRow, part});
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

class Explorer {
 public:
  explicit Explorer(const ExplorerOptions& options) : options_(options), texts_(fieldTexts()) {}

  int run() {
    std::printf("explore: seed %llu, %g minutes of random taps after the walk\n",
                static_cast<unsigned long long>(options_.seed), options_.randomMinutes);
    std::fflush(stdout);
    previousSink_ = platform::setLogSink([this](platform::LogLevel level, std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
      if (level < platform::LogLevel::Error) return;
      std::lock_guard lock(errorsMutex_);
      errors_.emplace_back(line);
    });
    watchdog_.start();
    started_ = SteadyClock::now();
    if (!options_.replayFile.empty()) {
      if (auto path = readPathFile(options_.replayFile); !path || path->empty())
        finding("replay", "no steps in " + options_.replayFile);
      else if (reachHome())
        replay(*path);
      else
        finding("sign-in", "the set-up screen never came after signing in");
    } else if (signInFirstTime()) {
      // Through the screens' neighbours first, the room on the air as the simulator tells it (the
      // hub's live entries open); then each camera goes live; the registry only for what no tap
      // reached.
      walk();
      livePass();
      registryPass();
      randomTaps();
    } else {
      finding("sign-in", "the set-up screen never came after signing in");
    }
    watchdog_.stop();
    platform::setLogSink(previousSink_);
    std::string names;
    for (const auto& s : reached_) names += (names.empty() ? "" : ", ") + s;
    std::printf("explore: screens reached (%zu): %s\n", reached_.size(), names.c_str());
    names.clear();
    for (const auto& s : parts_) names += (names.empty() ? "" : ", ") + s;
    std::printf("explore: parts reached (%zu): %s\n", parts_.size(), names.c_str());
    std::printf("explore: %d actions in %.0f s, %d findings (%d known), seed %llu\n", actions_, seconds(started_),
                findings_, knownFindings_, static_cast<unsigned long long>(options_.seed));
    std::fflush(stdout);
    return findings_ == 0 ? 0 : 1;
  }

 private:
  bool stopped() const { return stopRequested.load(); }

  // Lets the screens run until pushes and presentations are over.
  void settle(double atLeast = 0.1) {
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
  }

  std::string screenKey() {
    if (auto a = visibleAlertController()) return "alert \"" + shortened(a->alertTitle() + a->message(), 20) + "\"";
    if (auto v = AlertView::visibleAlertViews(); !v.empty())
      return "alert \"" + shortened(v.back()->title() + v.back()->message(), 20) + "\"";
    ViewController* vc = frontScreen();
    return vc ? vc->className() : "none";
  }

  void noteScreen() {
    ViewController* vc = frontScreen();
    if (!vc) return;
    reached_.insert(vc->className());
    const std::string over = std::string(" on ") + vc->className();
    if (auto a = visibleAlertController(); a && a->message().rfind(kReportQuestion, 0) == 0)
      parts_.insert("report question" + over);
    if (auto v = AlertView::visibleAlertViews(); !v.empty() && v.back()->message().rfind(kReportQuestion, 0) == 0)
      parts_.insert("report question" + over);
    if (Window* w = keyWindow()) noteParts(*w, over);
  }

  void noteParts(View& v, const std::string& over) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    for (const char* part : kParts)
      if (v.isMemberOf(part)) parts_.insert(std::string(part) + over);
    for (const auto& [id, part] : kPartStates)
      if (v.identifier() == id) parts_.insert(part + over);
    for (const auto& sub : v.subviews()) noteParts(*sub, over);
  }

  std::vector<Target> targets() {
    std::vector<Target> out;
    std::map<std::string, int> names;
    if (auto a = visibleAlertController()) {
      for (size_t i = 0; i < a->actions().size(); ++i)
        if (a->actions()[i].enabled)
          out.push_back({{}, "alert button #" + std::to_string(i + 1), a->actions()[i].title, Kind::Alert, int(i)});
      return out;
    }
    if (auto views = AlertView::visibleAlertViews(); !views.empty()) {
      for (int i = 0; i < views.back()->numberOfButtons(); ++i)
        out.push_back({{}, "alert button #" + std::to_string(i + 1), views.back()->buttonTitleAtIndex(i), Kind::AlertView, i});
      return out;
    }
    Window* w = keyWindow();
    if (!w) return out;
    runUpdatePass();
    for (const auto& sub : std::vector<ViewPtr>(w->subviews()))
      if (!leaving(*sub, *w)) collect(*sub, *w, out, names);
    return out;
  }

  std::string snapshot(const std::string& name) {
    Window* w = keyWindow();
    if (!w) return "";
    watchdog_.pause(true);
    runUpdatePass();
    std::string path = platform::render::snapshot(*w, options_.snapshotDir, name);
    watchdog_.pause(false);
    return path;
  }

  // `more`: lines that follow the finding's path and picture (each starts with two spaces).
  void finding(const std::string& kind, const std::string& detail, const std::string& more = "") {
    const std::string screen = screenKey();
    const std::string text = kind + ": " + detail;
    bool known = false;
    for (const auto& k : kKnownFindings)
      if (screen == k.screen && text.rfind(k.finding, 0) == 0) known = true;
    const int n = findings_ + knownFindings_ + 1;
    (known ? knownFindings_ : findings_)++;
    const std::string png = snapshot("finding-" + std::to_string(n));
    // The path again as a file that --replay takes.
    std::string replay = options_.snapshotDir + "/finding-" + std::to_string(n) + ".path";
    std::error_code ec;
    std::filesystem::create_directories(options_.snapshotDir, ec);
    if (FILE* f = std::fopen(replay.c_str(), "w")) {
      const std::string body = pathFile(path_);
      std::fwrite(body.data(), 1, body.size(), f);
      std::fclose(f);
    } else {
      replay = "(not written)";
    }
    std::printf("explore: %s %d: %s [screen %s]\n  path: %s\n  replay: zvlive --explore --replay %s\n  png: %s\n%s",
                known ? "known finding" : "FINDING", n, text.c_str(), screen.c_str(), pathText(path_).c_str(),
                replay.c_str(), png.c_str(), more.c_str());
    std::fflush(stdout);
    // A hunt for one fault (scripts/explore-mutants) ends at the first finding.
    if (!known && std::getenv("ZVLIVE_EXPLORE_FIRST_FINDING")) stopRequested = true;
  }

  // After every action: a silent main thread, error lines, an overlay that does not go.
  void check() {
    if (double worst = watchdog_.takeWorst(); worst > kUnansweredSeconds) {
      char text[64];
      std::snprintf(text, sizeof text, "the main thread did not answer for %.1f s", worst);
      watchdog_.pause(true);
      const std::string where = watchdog_.takeWhere();
      watchdog_.pause(false);
      const bool waits = where.find(kWaitsOnAnotherThread) != std::string::npos;
      finding(waits ? "unresponsive, waiting on another thread" : "unresponsive", text, where);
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

  // Whether a web page on the screen is loading.
  static bool pageLoading() {
    Window* w = keyWindow();
    return w && findLoading(*w);
  }

  static bool findLoading(View& v) {
    if (v.isHidden()) return false;
    if (auto* web = dynamic_cast<WebView*>(&v); web && web->isLoading()) return true;
    for (const auto& sub : v.subviews())
      if (findLoading(*sub)) return true;
    return false;
  }

  // The progress overlay in view, if any. Its tag alone does not make one: the emoticon panel's
  // delete key carries the same number.
  static View* visibleSpinner() {
    Window* w = keyWindow();
    return w ? findSpinner(*w) : nullptr;
  }

  static View* findSpinner(View& v) {
    if (v.isHidden() || v.alpha() < 0.01) return nullptr;
    if (v.tag() == zv::kProgressSpinnerTag && v.isKindOf("ProgressHud")) return &v;
    for (const auto& sub : v.subviews())
      if (View* found = findSpinner(*sub)) return found;
    return nullptr;
  }

  // A field gets every text with `allTexts`, else the one of number `textIndex` (drawn when none).
  void perform(const Target& t, bool allTexts, std::optional<size_t> textIndex = std::nullopt) {
    ++actions_;
    const std::string screen = screenKey();
    std::printf("act %d %.0fs [%s] %s%s\n", actions_, seconds(started_), screen.c_str(), t.id.c_str(),
                t.text.empty() ? "" : (" \"" + t.text + "\"").c_str());
    std::fflush(stdout);
    if (t.kind == Kind::Field && !allTexts && !textIndex) textIndex = rng_() % texts_.size();
    path_.push_back({screen, t.id, t.kind != Kind::Field ? "" : allTexts ? "all" : std::to_string(*textIndex), t.text});
    watchdog_.takeWorst();
    watchdog_.dropWhere();
    auto v = t.view.lock();
    switch (t.kind) {
      case Kind::Alert:
        if (auto a = visibleAlertController(); a && size_t(t.index) < a->actions().size())
          a->press(a->actions()[t.index].title);
        break;
      case Kind::AlertView:
        if (auto views = AlertView::visibleAlertViews(); !views.empty()) views.back()->pressButtonAtIndex(t.index);
        break;
      case Kind::Tap:
        if (v) tapThroughHitTest(v.get());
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
  }

  void rotate() {
    for (Orientation o : {Orientation::LandscapeRight, Orientation::Portrait}) rotateTo(o);
  }

  void rotateTo(Orientation o) {
    const char* action = o == Orientation::Portrait ? "rotate portrait" : "rotate landscape";
    ++actions_;
    std::printf("act %d [%s] %s\n", actions_, screenKey().c_str(), action);
    std::fflush(stdout);
    path_.push_back({screenKey(), action, "", ""});
    Device::current().setOrientation(o);
    settle();
    check();
  }

  // Whether the screen in front is no longer `before`, waiting a while (a pop may start late on
  // a loaded machine). *answered: it stayed, but a message over it says why (a live screen does
  // not go back while on the air).
  bool leftScreen(const std::string& before, bool* answered = nullptr) {
    settle();
    if (answered) {
      Window* w = keyWindow();
      *answered = w && findKind(*w, "ProgressHud");
    }
    platform::dispatch::RunLoop::main().runUntil([&] { return screenKey() != before; }, std::chrono::seconds(3));
    return screenKey() != before;
  }

  static bool findKind(View& v, const char* kind) {
    if (v.isHidden() || v.alpha() < 0.01) return false;
    if (v.isKindOf(kind)) return true;
    for (const auto& sub : v.subviews())
      if (findKind(*sub, kind)) return true;
    return false;
  }

  // One step back as a user takes it: an alert's cancel button, the bar's back item, a back
  // button of the screen; the navigation's pop or a dismissal when the screen offers none. A back
  // control that leaves the screen as it was is a finding (the pop then only lets the run go on).
  bool goBack(bool quiet = false) {
    const std::string before = screenKey();
    if (!quiet) {
      ++actions_;
      std::printf("act %d [%s] back\n", actions_, before.c_str());
      std::fflush(stdout);
    }
    path_.push_back({before, "back", "", ""});
    if (auto a = visibleAlertController()) {
      const AlertAction* pick = nullptr;
      for (const auto& act : a->actions())
        if (act.enabled && (!pick || act.style == AlertActionStyle::Cancel)) pick = &act;
      if (!pick || !a->press(pick->title)) {
        finding("alert", "no button dismisses the alert \"" + a->alertTitle() + "\"");
        a->dismissViewController(false);
      }
      settle();
      return true;
    }
    if (auto views = AlertView::visibleAlertViews(); !views.empty()) {
      auto v = views.back();
      const int index = v->cancelButtonIndex() >= 0 ? v->cancelButtonIndex() : v->numberOfButtons() - 1;
      if (index < 0 || !v->pressButtonAtIndex(index)) {
        finding("alert", "no button dismisses the alert \"" + v->title() + "\"");
        v->removeFromSuperview();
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
    if (nav && !nav->isNavigationBarHidden() && nav->viewControllers().size() > 1) {
      // A few taps: a web page goes back through its own history first.
      bool answered = false, tapped = false;
      for (int i = 0; i < 3 && !answered; ++i) {
        View* left = nav->navigationBar()->leftView();
        if (!left || !reachable(*left, *w)) break;
        tapThroughHitTest(left);
        tapped = true;
        if (leftScreen(before, &answered)) return true;
      }
      if (tapped && !answered) deadBack = "the bar's back button";
    }
    // The screen's ways back one at a time, looked for afresh after each (a closed sheet takes
    // its buttons along; tapping where they were would hit what lies beneath).
    std::set<std::string> tried;
    for (int round = 0; round < 8 && frontScreen() == front; ++round) {
      std::optional<Target> next;
      for (auto& t : targets())
        if (t.kind == Kind::Tap && isWayBack(t) && !tried.count(t.id)) {
          next = t;
          break;
        }
      if (!next) break;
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
        if (leftScreen(before, &answered)) return true;
      }
      if (!answered && deadBack.empty()) deadBack = t.id + (t.text.empty() ? "" : " \"" + t.text + "\"");
    }
    const bool pops = nav && nav->viewControllers().size() > 1;
    if (!pops && w->topViewController() == w->rootViewController().get()) return false;
    if (!deadBack.empty()) finding("back", deadBack + " leaves the screen as it was");
    if (pops)
      nav->popViewController(true);
    else
      w->topViewController()->dismissViewController(true);
    return leftScreen(before);
  }

  // Taps what closes a sheet or panel over the screen in front; not the screen's own back
  // button (on the set-up screen it asks to sign out).
  void closeCovers() {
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

  bool atHome() {
    Window* w = keyWindow();
    return w && w->topViewController() == w->rootViewController().get() && screenKey() == kHome;
  }

  zvLoginViewController* loginScreen() { return dynamic_cast<zvLoginViewController*>(frontScreen()); }

  // Signs in on the login screen: with the account it keeps from the last time when it shows
  // it, else typed.
  bool signIn() {
    auto* login = loginScreen();
    if (!login || !login->isViewLoaded()) return false;
    const bool stored = login->accountTF->text() == options_.account;
    ++actions_;
    std::printf("act %d [zvLoginViewController] sign in (%s)\n", actions_, stored ? "stored account" : "typed");
    std::fflush(stdout);
    path_.push_back({"zvLoginViewController", "sign in", "", ""});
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

  bool goHome() {
    for (int i = 0; i < 20 && !stopped(); ++i) {
      if (atHome()) {
        closeCovers();
        // Paths start here.
        path_.clear();
        return true;
      }
      if (loginScreen()) {
        if (!signIn()) return false;
        continue;
      }
      if (!goBack(true)) {
        if (screenKey() == kHome) return true;
        break;
      }
    }
    if (!atHome()) finding("dead end", "no way back to the set-up screen");
    return atHome();
  }

  // The target of this identity on the screen in front, waiting a while for it (lists load).
  std::optional<Target> find(const std::string& id) {
    std::optional<Target> found;
    platform::dispatch::RunLoop::main().runUntil(
        [&] {
          for (auto& t : targets())
            if (t.id == id) found = t;
          return found.has_value();
        },
        std::chrono::seconds(5));
    return found;
  }

  bool openFromRegistry(const std::string& name) {
    auto* nav = dynamic_cast<NavigationController*>(keyWindow()->rootViewController().get());
    auto vc = ZVScreenRegistry::shared().make(name);
    if (!nav || !vc) return false;
    ++actions_;
    std::printf("act %d [%s] open %s from the registry\n", actions_, screenKey().c_str(), name.c_str());
    path_.push_back({screenKey(), "registry " + name, "", ""});
    if (vc->isKindOf("BaseRecordViewController")) {
      // The live screens come over the set-up screen in a navigation of their own, as the
      // set-up screen presents them (their way back is a dismissal).
      auto own = zvNavigationViewController::make(vc);
      own->setNavigationBarHidden(true, false);
      nav->presentViewController(own, true);
    } else {
      nav->pushViewController(vc, true);
    }
    settle();
    check();
    return true;
  }

  bool goTo(const Path& path, const std::string& key) {
    if (!goHome()) return false;
    for (const auto& step : path) {
      if (stopped()) return false;
      if (!takeStep(step, false)) return false;
    }
    return screenKey() == key;
  }

  // One step of a path, as it was taken; false when its screen or target is not there. `wait`:
  // give the screen a while to come (a replay does not know how long the step before took).
  bool takeStep(const Step& step, bool wait) {
    const std::string& a = step.action;
    if (wait && screenKey() != step.screen)
      platform::dispatch::RunLoop::main().runUntil([&] { return screenKey() == step.screen; }, std::chrono::seconds(10));
    if (a == "sign in") return signIn();
    // The start of a live screen may pass through questions and a count-down.
    if (a == "wait for chat") return waitForChat();
    if (screenKey() != step.screen) return false;
    if (a.rfind("registry ", 0) == 0) return openFromRegistry(a.substr(9));
    if (a == "back") return goBack();
    if (a == "rotate portrait" || a == "rotate landscape") {
      rotateTo(a == "rotate portrait" ? Orientation::Portrait : Orientation::LandscapeRight);
      return true;
    }
    if (a == kChatLine) return openChatPopup() != nullptr;
    auto t = find(a);
    if (!t) return false;
    if (step.arg.empty() || step.arg == "all")
      perform(*t, true);
    else
      perform(*t, false, std::strtoul(step.arg.c_str(), nullptr, 10));
    return true;
  }

  // Takes a finding's path again from the set-up screen, checking after each step.
  void replay(const Path& path) {
    std::printf("explore: replaying %zu steps of %s\n", path.size(), options_.replayFile.c_str());
    std::fflush(stdout);
    if (!goHome()) return;
    for (size_t i = 0; i < path.size() && !stopped(); ++i) {
      if (!takeStep(path[i], true)) {
        std::printf("explore: replay stopped at step %zu: %s: %s is not there (the screen is %s)\n", i + 1,
                    path[i].screen.c_str(), path[i].action.c_str(), screenKey().c_str());
        std::fflush(stdout);
        return;
      }
    }
    std::printf("explore: replayed all %zu steps\n", path.size());
    std::fflush(stdout);
  }

  struct Node {
    std::string key;
    Path path;
    bool live = false;  // reached by going live: walked once the audience's chat shows
  };

  void enqueue(const std::string& key, Path path) {
    if (!known_.insert(key).second) return;
    const std::string png = snapshot("screen-" + std::to_string(known_.size()));
    std::printf("explore: screen %zu %s via %s  %s\n", known_.size(), key.c_str(), pathText(path).c_str(), png.c_str());
    std::fflush(stdout);
    queue_.push_back({key, std::move(path)});
  }

  void exploreScreen(const Node& node) {
    if (!goTo(node.path, node.key) || (node.live && !waitForChat())) {
      std::printf("explore: %s not reached again along its path\n", node.key.c_str());
      return;
    }
    std::set<std::string> done;
    struct Seen {
      bool row;
      std::string part;
    };
    std::map<std::string, Seen> seen;  // by identity
    std::map<std::string, int> rowsOfClass;
    std::set<std::string> rowsOfKind;
    // A part over the screen (a sheet) gets taps of its own: one of its controls may close it
    // before the others were tapped, so it is opened again by the tap that showed it.
    std::map<std::string, int> partTaps, reopened;
    std::map<std::string, std::string> openedBy;  // identity: the tap on the screen that showed it
    std::string lastTap;                          // the last tap, while the screen stayed in front
    bool rotated = false;
    int uncover = 0;
    // A live screen holds its popups and panels behind many controls: it gets taps enough for all.
    int taps = node.live ? std::max(options_.tapsPerScreen, kTapsWhileLive) : options_.tapsPerScreen;
    // Each of the screen's own controls once at least (up to twice the taps): its neighbours are
    // reached through them, not through the registry.
    int own = 0;
    for (const auto& t : targets()) own += t.row || !t.part.empty() ? 0 : 1;
    taps = std::max(taps, std::min(own + 2, 2 * taps));
    // Each part up to the screen's taps, all of them up to four times that.
    const int partBudget = options_.tapsPerScreen;
    int partsTapped = 0;
    auto pending = [&](const std::string& id, const Seen& s) {
      return !done.count(id) && !s.row &&
             (s.part.empty() || (partTaps[s.part] < partBudget && partsTapped < 4 * partBudget));
    };
    // The taps count; the ways back between them only against a bound of their own.
    int performed = 0;
    for (int n = 0; performed < taps && n < 3 * taps + partsTapped && !stopped(); ++n) {
      if (screenKey() != node.key) {
        lastTap.clear();
        // Back towards it, but not off the set-up screen (that way lies the login screen).
        for (int i = 0; i < 3 && screenKey() != node.key && !atHome() && goBack(); ++i) {
        }
        if (screenKey() != node.key && (!goTo(node.path, node.key) || (node.live && !waitForChat()))) return;
      }
      auto all = targets();
      if (std::getenv("ZVLIVE_EXPLORE_TRACE")) {
        std::printf("targets:");
        for (const auto& t : all) std::printf(" [%s \"%s\"]", t.id.c_str(), t.text.c_str());
        std::printf("\n");
      }
      const Target* next = nullptr;
      for (const auto& t : all) {
        if (!t.part.empty() && !seen.count(t.id) && !lastTap.empty()) openedBy.emplace(t.id, lastTap);
        seen[t.id] = {t.row, t.part};
      }
      // The screen's own controls and its parts' before the rows of its lists, which stand for
      // each other.
      for (const auto& t : all)
        if (pending(t.id, seen[t.id])) {
          next = &t;
          break;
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
      // Rows: a kind not tapped yet first, then each class up to its bound.
      for (const auto& t : all)
        if (!next && t.row && !done.count(t.id) && !rowsOfKind.count(rowKind(t))) next = &t;
      for (const auto& t : all) {
        if (next) break;
        if (done.count(t.id) || !t.row) continue;
        if (rowsOfClass[classOf(t)] < kRowsPerList) next = &t;
      }
      // Controls seen before and not tapped yet are covered (a sheet, a panel): close what covers them.
      if (!next && uncover < 3) {
        bool covered = false;
        for (const auto& [id, s] : seen)
          if (pending(id, s)) covered = true;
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
        if (rotated || node.key.rfind("alert", 0) == 0) return;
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
      perform(t, true);
      if (part.empty()) {
        ++performed;
      } else {
        ++partTaps[part];
        ++partsTapped;
      }
      const std::string key = screenKey();
      lastTap = key == node.key && t.kind == Kind::Tap ? t.id : "";
      if (key != node.key) {
        Path p = node.path;
        if (const auto by = openedBy.find(t.id); by != openedBy.end()) p.push_back({node.key, by->second, "", ""});
        p.push_back({node.key, t.id, t.kind == Kind::Field ? "all" : "", t.text});
        enqueue(key, std::move(p));
      }
    }
  }

  // Past the introduction, to the first screen that stays.
  void reachFirstScreen() {
    auto& loop = platform::dispatch::RunLoop::main();
    loop.runUntil([this] { return screenKey() != "none" && frontScreen()->isViewLoaded(); }, std::chrono::seconds(60));
    settle();
    noteScreen();
    if (Window* w = keyWindow(); w && screenKey() == "ZVIntroVideoViewController") {
      if (Button* b = findButton(*w, "进入直播伴侣")) {
        ++actions_;
        std::printf("act %d [ZVIntroVideoViewController] 进入直播伴侣\n", actions_);
        tapThroughHitTest(b);
      }
      loop.runUntil([this] { return loginScreen() != nullptr; }, std::chrono::seconds(30));
      settle();
    }
    noteScreen();
  }

  // Signed in on the set-up screen the short way (a replay).
  bool reachHome() {
    reachFirstScreen();
    if (loginScreen() && !signIn()) return false;
    return goHome();
  }

  bool signInFirstTime() {
    reachFirstScreen();
    // The login screen first: its fields and buttons, the outside accounts among them; any of
    // them may sign in.
    if (auto* login = loginScreen()) {
      known_.insert("zvLoginViewController");
      tapEachOnce("zvLoginViewController", login->loginBtn.get(), true);
      // An outside sign-in under way ends before the login screen is left for good (its answer
      // may come after the last tap).
      platform::dispatch::RunLoop::main().runUntil(
          [this] { return screenKey() == kNewUserScreen; }, std::chrono::seconds(5));
      platform::dispatch::RunLoop::main().runUntil([] { return visibleSpinner() == nullptr; },
                                                   std::chrono::duration<double>(kBlockingHudSeconds));
      settle();
      check();
      noteScreen();
    }
    if (screenKey() == kNewUserScreen && !leaveNewUserScreen()) return false;
    // An outside account may have signed in above; the walk is the streamer's, typed first, then
    // once more from the account the login screen keeps.
    if (!loginScreen() && !signOut()) return false;
    if (!signIn() || !signOut()) return false;
    return goHome();
  }

  // Each control of the screen `key` once, up to a screen's taps, while it stays in front (back
  // to it from what a tap opened); `skip` left alone, and the ways back unless `waysBack`.
  void tapEachOnce(const std::string& key, const View* skip, bool waysBack) {
    auto inFront = [&] { return frontScreen() && frontScreen()->className() == key; };
    std::set<std::string> done;
    for (int n = 0; n < options_.tapsPerScreen && inFront() && !stopped(); ++n) {
      const Target* next = nullptr;
      auto all = targets();
      for (const auto& t : all)
        if (!done.count(t.id) && t.view.lock().get() != skip && (waysBack || !isWayBack(t))) {
          next = &t;
          break;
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

  // The nickname screen a new outside-account user gets: its controls, then away as its user
  // leaves it, giving the sign-in up (its back asks first), to the login screen.
  bool leaveNewUserScreen() {
    tapEachOnce(kNewUserScreen, nullptr, false);
    for (int i = 0; i < 6 && !loginScreen() && !stopped(); ++i) {
      auto a = visibleAlertController();
      auto views = AlertView::visibleAlertViews();
      const std::string asked = a ? a->message() : views.empty() ? "" : views.back()->message();
      if (asked.find("放弃登录") != std::string::npos) {
        ++actions_;
        std::printf("act %d [%s] 确定\n", actions_, screenKey().c_str());
        std::fflush(stdout);
        // Only the one that asked: another alert up with it keeps its own question.
        if (a) a->press("确定");
        else views.back()->press("确定");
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

  // Signs out through the person centre as a user does.
  bool signOut() {
    if (!goHome() || !openFromRegistry("ZVPersonCenterViewController")) return false;
    Window* w = keyWindow();
    Button* out = w ? findButton(*w, "退出登录") : nullptr;
    if (!out) {
      platform::dispatch::RunLoop::main().runUntil(
          [&] { return (out = findButton(*keyWindow(), "退出登录")) != nullptr; }, std::chrono::seconds(10));
    }
    if (!out) return false;
    ++actions_;
    std::printf("act %d [%s] 退出登录\n", actions_, screenKey().c_str());
    tapThroughHitTest(out);
    settle();
    ++actions_;
    std::printf("act %d [%s] 退出\n", actions_, screenKey().c_str());
    auto views = AlertView::visibleAlertViews();
    if (!views.empty()) views.back()->press("退出");
    if (auto a = visibleAlertController()) a->press("退出");
    platform::dispatch::RunLoop::main().runUntil([this] { return loginScreen() != nullptr; }, std::chrono::seconds(10));
    settle();
    return loginScreen() != nullptr;
  }

  void walk() {
    enqueue(kHome, {});
    drain();
  }

  // The live screens show their popups and panels (a chat line's sender, the rank, the anchor's
  // card, the input bar, beauty) only while live: each camera goes live from the set-up screen
  // as a streamer does, and its screen is walked once the audience's chat shows.
  void livePass() {
    const struct {
      const char *orientation, *screen, *start, *stop;
    } cameras[] = {{"portraitBtn", "zvPortraitRecordViewController", "startLiveButton", "endLiveButton"},
                   {"landscapeBtn", "zvLandscapeRecordViewController", "btnLive", "btnLive"}};
    for (const auto& camera : cameras) {
      if (stopped() || !goHome()) return;
      Path path;
      for (const char* id : {camera.orientation, "liveStartBtn"}) {
        auto t = findById(id);
        if (!t) break;
        path.push_back({kHome, t->id, "", t->text});
        // The orientation is a choice the set-up screen keeps; the start opens the camera screen.
        perform(*t, false);
      }
      if (path.size() != 2 || screenKey() != camera.screen) {
        std::printf("explore: the %s camera screen did not open from the set-up screen\n", camera.orientation);
        continue;
      }
      auto start = findById(camera.start);
      if (!start) continue;
      path.push_back({camera.screen, start->id, "", start->text});
      path.push_back({camera.screen, "wait for chat", "", ""});
      std::printf("explore: walking %s while live\n", camera.screen);
      std::fflush(stdout);
      exploreScreen({camera.screen, path, true});
      chatPopupPass({camera.screen, path, true});
      endPass({camera.screen, path, true}, camera.stop);
      drain();
    }
  }

  // The end of a broadcast as a streamer ends it: the stop question answered with its stop, and
  // the summary that follows, closed again.
  void endPass(const Node& node, const char* stop) {
    // A start the server refuses (on a loaded machine it may still hold the broadcast just left:
    // "already publishing") is tried once more, as a streamer would.
    bool live = false;
    for (int i = 0; i < 2 && !live && !stopped(); ++i) live = goHome() && goTo(node.path, node.key);
    if (!live) return;
    auto button = findById(stop);
    if (!button) return;
    perform(*button, false);
    for (const auto& t : targets())
      if ((t.kind == Kind::Alert || t.kind == Kind::AlertView) && !isWayBack(t)) {
        perform(t, false);
        break;
      }
    Window* w = keyWindow();
    const bool shown = w && platform::dispatch::RunLoop::main().runUntil(
                                [&] {
                                  return findKind(*keyWindow(), "RecorderEndCountView") ||
                                         findKind(*keyWindow(), "ZVPortraitPlayEndView");
                                },
                                std::chrono::seconds(20));
    settle();
    noteScreen();
    std::printf("explore: the summary of %s %s\n", node.key.c_str(), shown ? "shows" : "did not show");
    std::fflush(stdout);
  }

  // The sender popup of a chat line, and each of its actions: an action closes the popup, so it
  // opens again from the newest line of the audience for the next one. A question an action
  // raises (the report's) is answered with its last button.
  void chatPopupPass(const Node& node) {
    // Its buttons are taken by their place (their titles change with what they did: a hidden
    // sender's button offers to show it), its actions first and the close last.
    size_t tapped = 0;
    // From a fresh start of the screen: the walk may have hidden the chat.
    goHome();
    for (int round = 0; round < 8 && !stopped(); ++round) {
      if (screenKey() != node.key && (!goTo(node.path, node.key) || !waitForChat())) return;
      View* popup = openChatPopup();
      if (!popup) {
        std::printf("explore: no chat line on %s opened its sender's popup\n", node.key.c_str());
        return;
      }
      std::vector<Target> actions, closes;
      for (auto& t : targets()) {
        auto v = t.view.lock();
        const bool close = t.text.find("×") != std::string::npos || t.id.find("lose") != std::string::npos ||
                           t.text.find("lose") != std::string::npos;
        if (v && v->isDescendantOf(popup)) (close ? closes : actions).push_back(t);
      }
      actions.insert(actions.end(), closes.begin(), closes.end());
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

  // Taps the newest line of the room's chat whose sender the popup can act on, one the audience
  // said rather than a gift or an entrance (whose popup has no report), waiting a while for one;
  // the popup, once it shows.
  View* openChatPopup() {
    auto& loop = platform::dispatch::RunLoop::main();
    std::shared_ptr<View> cell;
    bool said = false;
    auto look = [&] {
      cell.reset();
      said = false;
      Window* w = keyWindow();
      auto* chat = dynamic_cast<ZVChatView*>(w ? w->findKindOf("ZVChatView") : nullptr);
      if (!chat || !chat->tableView || !isVisibleInTree(chat)) return false;
      for (const auto& ip : chat->tableView->indexPathsForVisibleRows()) {
        const auto row = static_cast<size_t>(ip.row);
        if (ip.row < 0 || row >= chat->arrayDanmuModel.size() || !chat->arrayDanmuModel[row]) continue;
        const auto& model = *chat->arrayDanmuModel[row];
        auto c = chat->tableView->cellForRow(ip);
        if (!c || !reachable(*c, *w) || !zvmanage::opensPopupFor(model, chat->isDanmuManagementSupported(model)))
          continue;
        const bool line = model.type != kZVDanMuGift && model.type != kZVDanMuUserEnter;
        if (line || !said) {
          cell = c;
          said = line;
        }
      }
      return said;
    };
    // A gift's or an entrance's row when no line was said meanwhile.
    loop.runUntil(look, std::chrono::seconds(30));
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

  // The target whose view has this identifier, waiting a while for it.
  std::optional<Target> findById(const std::string& id) {
    std::optional<Target> found;
    platform::dispatch::RunLoop::main().runUntil(
        [&] {
          for (auto& t : targets())
            if (auto v = t.view.lock(); v && v->identifier() == id) found = t;
          return found.has_value();
        },
        std::chrono::seconds(5));
    return found;
  }

  // After the start of a live screen (the share step, the count-down, the room's login): live
  // once a chat line of the audience shows.
  bool waitForChat() {
    auto chatShows = [] {
      Window* w = keyWindow();
      View* chat = w ? w->findKindOf("ZVChatView") : nullptr;
      return chat && isVisibleInTree(chat) && chat->findKindOf("TableViewCell") != nullptr;
    };
    path_.push_back({screenKey(), "wait for chat", "", ""});
    const bool shows = platform::dispatch::RunLoop::main().runUntil(chatShows, std::chrono::seconds(60));
    settle();
    return shows;
  }

  // Screens no tap reached (the hub hides some until the room is live): opened by name.
  void registryPass() {
    for (const auto& name : ZVScreenRegistry::shared().names()) {
      if (stopped()) return;
      if (reached_.count(name)) continue;
      if (!goHome() || !openFromRegistry(name)) continue;
      const std::string key = screenKey();
      noteScreen();
      if (known_.count(key)) continue;
      std::printf("explore: %s reached only from the registry\n", name.c_str());
      enqueue(key, {{kHome, "registry " + name, "", ""}});
      drain();
    }
  }

  void drain() {
    while (!queue_.empty() && !stopped()) {
      Node node = queue_.front();
      queue_.pop_front();
      std::printf("explore: walking %s at %.0fs\n", node.key.c_str(), seconds(started_));
      std::fflush(stdout);
      exploreScreen(node);
    }
  }

  void randomTaps() {
    rng_.seed(options_.seed);
    std::printf("explore: random taps, seed %llu\n", static_cast<unsigned long long>(options_.seed));
    std::fflush(stdout);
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
        const Target t = all[rng_() % all.size()];
        perform(t, false);
      }
    }
  }

  ExplorerOptions options_;
  std::vector<std::string> texts_;
  Watchdog watchdog_;
  platform::LogSink previousSink_;
  std::mutex errorsMutex_;
  std::vector<std::string> errors_;
  std::deque<Node> queue_;
  std::set<std::string> known_, reached_, parts_;
  Path path_;
  std::mt19937_64 rng_{0};
  int actions_ = 0, findings_ = 0, knownFindings_ = 0;
  SteadyClock::time_point started_ = SteadyClock::now();
};

}  // namespace

int runExplorer(const ExplorerOptions& options) { return Explorer(options).run(); }

void stopExplorer() { stopRequested = true; }
