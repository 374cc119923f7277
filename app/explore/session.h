#pragma once
// The explorer's session: what it holds while it walks, replays and taps at random. Its work is
// spread by concern: the hands (actions.cpp), the walk and the random taps (walk.cpp), replay
// (replay.cpp), what it reached (coverage.cpp), what it found (findings.cpp); the watch on the
// main thread is watchdog.h, the controls on screen targets.h, the steps of a path path.h.

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "account/login_view_controller.h"
#include "app/explore/memory.h"
#include "app/explore/path.h"
#include "app/explore/regions.h"
#include "app/explore/targets.h"
#include "app/explore/watchdog.h"
#include "app/explorer.h"
#include "platform/base/log.h"
#include "platform/ui/screen.h"

class AGSimpleSession;
class BaseRecordViewController;

namespace explore {

using platform::ui::Orientation;
using SteadyClock = std::chrono::steady_clock;

extern std::atomic<bool> stopRequested;

constexpr double kBlockingHudSeconds = 10;  // a progress overlay up longer: a dead end
constexpr double kPageLoadSeconds = 90;     // a page load under way longer, with its overlay up: the same
constexpr int kRowsPerList = 3;             // rows of one class tapped on a screen in the walk
constexpr int kRowsOfMenu = 12;             // the same, of new texts, while no two opened the same screen
constexpr uint64_t kDrawWeight = 1 << 20;   // a random draw's weight of a control not tapped yet
constexpr int kTapsWhileLive = 40;          // taps at least on a live screen in the walk
constexpr int kReopens = 3;                 // a part over a screen opened again by one tap, at most
constexpr double kInertSeconds = 2;         // after its settle: a first tap that changed nothing, given longer
constexpr double kLeftBehindSeconds = 6;    // a view of a closed screen still on the window longer: a finding
constexpr double kStepSeconds = 20;         // a control the walk means to tap, waited for at most
constexpr double kSameStemSeconds = 0.5;    // a step's control not there by its name: by its identifier after
constexpr double kVerdictSeconds = 10;      // a live room's warning at its login, waited for its pass at most
constexpr const char* kHome = "zvSetViewController";
constexpr const char* kLoginScreen = "zvLoginViewController";
// The phone question of the first start, as its controls' names start.
constexpr const char* kPhoneQuestion = "phoneConfirmView#1/";
constexpr const char* kPhoneDecline = "phoneConfirmView#1/Button#1";  // by its place, whatever it shows
// Where an outside account's first sign-in leads.
constexpr const char* kNewUserScreen = "ZVPersonCenterAccountBindViewController";
// The step that opens the popup of the newest chat line of the audience (its rows come and go).
constexpr const char* kChatLine = "chat line of the audience";

// The explorer's own lines (its steps, findings, summaries) to standard output, or with `fd` 2 to
// standard error, never holding the main thread on a reader that stopped reading (a terminal
// held, a full pipe): the first line that finds no room waits for it at most half a second; until
// one goes through whole again, the next lines are dropped rather than waited for.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void sayTo(int fd, std::string_view text);
// Texts typed into every field.
std::vector<std::string> fieldTexts();
// A control's key among the taps of a run: the screen it was on and its identity.
std::string tapKey(const std::string& screen, const std::string& id);

inline double seconds(SteadyClock::time_point from) {
  return std::chrono::duration<double>(SteadyClock::now() - from).count();
}

// A path being taken, counted while it lives (see Explorer::following_).
class Following {
 public:
  explicit Following(int& count) : count_(count) { ++count_; }
  ~Following() { --count_; }
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;

 private:
  int& count_;
};

// What a run drives: the whole application (it signs in, goes live with each camera, opens what no
// tap reached from the screen registry), or only the screens on the key window, walked and
// replayed from the screen of class `home` (a test's own few screens).
// A camera the live pass starts: the set-up screen's taps that open its screen, and that
// screen's start.
struct LiveCamera {
  std::vector<std::string> opens;
  std::string screen, start;
};
struct Ground {
  std::string home = kHome;
  bool application = true;
  // A test's screens get the memory pass only when it asks (the application's always do).
  bool memoryPass = false;
  std::vector<LiveCamera> cameras = {{{"portraitBtn", "liveStartBtn"}, "zvPortraitRecordViewController", "startLiveButton"},
                                     {{"landscapeBtn", "liveStartBtn"}, "zvLandscapeRecordViewController", "btnLive"}};
  // The main thread silent this long has stopped for good: reported by the watch, the run ended.
  double hungSeconds = kHungSeconds;
};

class Explorer {
 public:
  explicit Explorer(const ExplorerOptions& options, Ground ground = {})
      : options_(options), ground_(std::move(ground)), texts_(fieldTexts()) {}
  int run();
 private:
  bool stopped() const { return stopRequested.load(); }
  // Lets the screens run until pushes and presentations are over.
  void settle(double atLeast = 0.1);
  std::string screenKey();
  void noteScreen();
  void noteParts(View& v, const std::string& over);
  // The share service's steps a start took (the share of a platform, its report), as parts.
  void noteShares(const std::string& over);
  std::set<std::string> sharesSeen_;
  // A screen instance in front for the first time is an opening: the memory held before the
  // action that opened it is noted, and what its earlier openings kept is judged.
  void noteOpening(ViewController& vc);
  // The memory the process holds once the capture sessions of closed screens are released (the
  // engine frees them on its own queues for about half a second after a live screen goes), that
  // wait bounded. The openings whose screens have closed get it as what they left (read here,
  // before an action, on the screen below them, once no live screen runs a capture session).
  int64_t heldSettled();
  std::vector<Target> targets();
  std::string snapshot(const std::string& name);
  // `more`: lines that follow the finding's path and picture (each starts with two spaces).
  // `path`, `from`: the path it names and where that starts (path_ from pathStart_ without).
  void finding(const std::string& kind, const std::string& detail, const std::string& more = "",
               const Path* path = nullptr, const PathStart* from = nullptr);
  // The main thread silent for good, told by the watch on its own thread: the finding with every
  // thread's stack (`threads`) and the path as it stood before the step under way, then the end
  // of the process with status 1 (the main thread cannot end the run).
  [[noreturn]] void reportHung(double silentSeconds, const std::string& threads);
  // The path of the step under way and the file start it records, for reportHung's thread.
  std::mutex shownMutex_;
  Path shownPath_;
  PathStart shownStart_;
  PathStart replayStart_;  // a replay's file start: its finding, for reportHung
  // What each screen shows at its openings (the rows of its lists, its texts): an opening is
  // compared with the ones before unless the walk made a change since (causes_ counts the
  // actions not taken along a path the walk follows); the opening in front, to tell a list the
  // simulator changes while it stays open (a chat) from one that grows with each opening.
  ContentWatch content_;
  uint64_t causes_ = 0;
  int following_ = 0;  // > 0 while a path is taken (goTo, a replay)
  struct LastOpening {
    std::weak_ptr<ViewController> screen;
    std::string name;
    Shown shown;
    uint64_t causes = 0;
  };
  LastOpening lastOpening_;
  std::map<std::string, uint64_t> openingCauses_;  // causes_ at each screen's last opening, by class
  // Notes the content of the opening of `vc`, and reports a growth (noteOpening's part).
  void noteContent(ViewController& vc);
  // Compares the opening in front with what it showed at its opening, no action since.
  void noteContentAlone();
  // After every action: a silent main thread, error lines, an overlay that does not go.
  void check();
  // A field gets every text with `allTexts`, else the one of number `textIndex` (drawn when none).
  void perform(const Target& t, bool allTexts, std::optional<size_t> textIndex = std::nullopt);
  void rotate();
  void rotateTo(Orientation o);
  // Whether the screen in front is no longer `before`, waiting a while (a pop may start late on
  // a loaded machine). *answered: it stayed, but a message over it says why (a live screen does
  // not go back while on the air).
  bool leftScreen(const std::string& before, bool* answered = nullptr);
  // A live screen on the air, or with its summary up, is left as its streamer leaves it: the stop,
  // its question answered "关闭", the summary, its close. False when it is still in front.
  bool leaveLive(BaseRecordViewController& live, const std::string& before);
  // The target of `control` once what covers it is closed (nullopt: it stays covered or hidden,
  // liveStuck_ says why).
  std::optional<Target> uncover(const std::shared_ptr<View>& control);
  // The stop of the live screen in front and its question answered; whether the summary showed.
  bool stopBroadcast(BaseRecordViewController& live);
  std::string liveStuck_;  // why the last stop did not end the broadcast
  // One step back as a user takes it: an alert's cancel button, the bar's back item, a back
  // button of the screen; the navigation's pop or a dismissal when the screen offers none. A back
  // control that leaves the screen as it was is a finding (the pop then only lets the run go on).
  bool goBack(bool quiet = false);
  // Taps what closes a sheet or panel over the screen in front; not the screen's own back
  // button (on the set-up screen it asks to sign out).
  void closeCovers();
  // Whether something over the screen in front closes without leaving it: an alert, or a control
  // that closes a sheet or panel (not the screen's own back).
  bool coverShown();
  // Taps through the first-use guide over the screen in front (a fresh home shows it once on the
  // set-up screen), so that every path starts from the screen uncovered.
  void closeGuide();
  // The set-up screen's state a path starts from, and the same state set again (a replay).
  PathStart startState();
  bool applyStart(const PathStart& start);
  bool atHome();
  zvLoginViewController* loginScreen() { return dynamic_cast<zvLoginViewController*>(frontScreen()); }
  // Signs in on the login screen: with the account it keeps from the last time when it shows
  // it, else typed.
  bool signIn();
  bool goHome();
  // The target of this identity on the screen in front, waiting a while for it (lists load).
  // The target of this identity; a row whose step recorded what it showed, by that first.
  std::optional<Target> find(const std::string& id, const std::string& rowText = "");
  bool openFromRegistry(const std::string& name);
  bool goTo(const Path& path, const std::string& key);
  // One step of a path, as it was taken; false when its screen or target is not there. `wait`:
  // give the screen a while to come (a replay does not know how long the step before took).
  bool takeStep(const Step& step, bool wait);
  // Takes a finding's path again from the set-up screen, checking after each step; false when a
  // step cannot be taken (said with its number).
  bool replay(const Path& path, const PathStart& start);
  // Whether a path starts on the login screen (a finding there): its replay signs in not.
  static bool startsOnLogin(const Path& path) { return !path.empty() && path.front().screen == kLoginScreen; }
  struct Node {
    std::string key;
    Path path;
    bool live = false;  // reached by going live: walked once the audience's chat shows
  };
  void enqueue(const std::string& key, Path path);
  void exploreScreen(const Node& node);
  // A question over a live screen (the stop's, the start reminder's) whose answer left the
  // broadcast on the air, asked again by the path's taps on the live screen: only an answer that
  // ended the broadcast costs a fresh start. Whether the question is in front again.
  bool askedAgainWhileLive(const Node& node);
  // Whether the question `key` that `path` asks over a live screen is left to a region of the
  // same camera that walks that control's questions.
  bool questionOfOtherRegion(const std::string& key, const Path& path) const;
  // The questions the region's controls ask over the live screen `node`, each walked once asked
  // (its answers taken in its walk).
  void questionsPass(const Node& node);
  // Whether a control of this identity names a view of the screen's own (by its identifier)
  // that the window holds; the target of that view once what covers it is closed, as its
  // streamer closes it (a notice, a tip, a message over a live screen).
  bool identified(const std::string& id);
  std::optional<Target> uncoverLive(const std::string& id);
  // Past the introduction, to the first screen that stays.
  void reachFirstScreen();
  // Signed in on the set-up screen the short way (a replay).
  bool reachHome();
  bool signInFirstTime();
  // Each control of the screen `key` not `done` yet once, up to a screen's taps, while it stays
  // in front (back to it from what a tap opened); `skip` left alone, and the ways back unless
  // `waysBack`. The controls tapped join `done`, those seen `seen`.
  void tapEachOnce(const std::string& key, const View* skip, bool waysBack, std::set<std::string>& done,
                   std::set<std::string>& seen);
  // The controls of `key` seen and not done, named in the run's "never tapped" (the walk left it).
  void noteLeftUntapped(const std::string& key, const std::set<std::string>& done, const std::set<std::string>& seen);
  // The nickname screen a new outside-account user gets: its controls, then away as its user
  // leaves it, giving the sign-in up (its back asks first), to the login screen.
  bool leaveNewUserScreen();
  // Signs out through the person centre as a user does.
  bool signOut();
  void walk();
  // One region's walk: its root reached through taps from the set-up screen, then its screens.
  void walkRegion();
  // Taps from the screen in front to the region's root, one screen of its way at a time (each
  // control of a screen tried until one opens the next); the steps taken join *way.
  bool reachRegionRoot(Path* way);
  // The region's liveAfter screen visited, back to the set-up screen, and live (regions.h).
  void liveAfterVisit();
  // Whether a screen a tap opened is left to another region.
  bool leftToOtherRegion(const std::string& key) const;
  // The application's settings a path needs again (the outside applications and sign-ins).
  void noteSettings(PathStart* start) const;
  // Sets the settings a path file names that this run lacks; false when it names one it cannot set.
  bool applySettings(const PathStart& start);
  // The live screens show their popups and panels (a chat line's sender, the rank, the anchor's
  // card, the input bar, beauty) only while live: each camera goes live from the set-up screen
  // as a streamer does, and its screen is walked once the audience's chat shows.
  void livePass();
  // The end of a broadcast as a streamer ends it: the stop question answered with its stop, and
  // the summary that follows, closed again.
  void endPass(const Node& node);
  // The platform asks for the phone at the first start of a broadcast (where the camera's screen
  // is walked before it goes live, the walk answers it): a region that only goes live declines
  // it once, as a streamer may, before its starts (the path's steps up to its wait for the chat).
  void declinePhoneQuestion(const Path& path);
  bool phoneDeclined_ = false;  // the walk declined it: its paths record so for their replay
  // The walk's steps on the question where it answered it in its own walk (a replay's: those to
  // take when it comes), and whether they are taken in this replay.
  Path phoneAnswer_;
  bool phoneAnswerPending_ = false;
  // A replay's start of a broadcast that the question holds: the walk's steps on it, taken.
  void answerPhoneQuestion();
  // The sender popup of a chat line, and each of its actions: an action closes the popup, so it
  // opens again from the newest line of the audience for the next one. A question an action
  // raises (the report's) is answered with its last button.
  void chatPopupPass(const Node& node);
  // Taps the newest line of the room's chat whose sender the popup can act on, one the audience
  // said rather than a gift or an entrance (whose popup has no report), waiting a while for one;
  // the popup, once it shows.
  View* openChatPopup();
  // The target whose view has this identifier, waiting a while for it (`seconds`).
  std::optional<Target> findById(const std::string& id, double seconds = 5);
  // What the screen in front shows, for a step the walk meant to take and could not: its key,
  // what covers it, a progress overlay, the controls in reach.
  std::string screenState();
  // A step the walk meant to take and could not: a finding, with the screen's state. The tap it
  // meant (`control`, a view's identifier) ends the finding's path, so that its replay stops at
  // the same place and reports the same.
  void stepNotTaken(const std::string& step, const std::string& control = "");
  // A first tap of an enabled control that changed nothing a person could notice within the
  // settle time and kInertSeconds more (`before`: the window's look before it; `requests`: the
  // requests started before it): a finding, unless the control shows nothing or the walk's table
  // says it waits for a step. What a person notices is in the look (lookOf): views, texts,
  // pictures, the focus, the keyboard, each control's own state, a page's loads; and requests.
  void judgeInert(const Target& t, const std::string& screen, const std::string& before, uint64_t requests);
  // A later tap of a control judged again (see perform): one whose first tap changed nothing is
  // a finding unless this tap took the window back toward the look its first found (it sets what
  // was so then: a reset at the defaults); one whose first changed something, when this one
  // changes nothing from the same look (a field it depends on may hold another value now).
  void judgeLaterTap(const Target& t, const std::string& screen, const std::string& before, uint64_t requests);
  // The first taps that changed nothing and were not judged again: findings, with their paths.
  void judgeSuspects();
  struct Suspect {
    std::string screen, name, look;  // the window's look before the first tap
    Path path;
    PathStart start;
  };
  std::map<std::string, Suspect> suspects_;    // by tapKey
  // A first tap that changed something: the window's look before it, the screen it opened, and
  // the opening of its screen it was on (it is judged again on another opening, where a change
  // that lasts a moment, or a tap refused while the first one's work goes on, is not mistaken).
  struct Worked {
    std::string look, opened;
    std::weak_ptr<ViewController> opening;
  };
  std::map<std::string, Worked> worked_;  // by tapKey
  // Whether what the window shows, or the requests, changed since `before` within the settle and
  // kInertSeconds more.
  bool changedAfterTap(const std::string& screen, const std::string& before, uint64_t requests);
  // An inert first tap on a screen opened from the registry, tried again on the screen opened by
  // the walk's taps where it has such a way: whether it changed nothing again (said why when not).
  bool inertAgain(const Target& t, const std::string& screen);
  std::vector<std::weak_ptr<ViewController>> registryOpened_;  // the screens openFromRegistry opened
  // Views on the window that no screen's own view holds, each with the screen that was in front
  // when the step that showed it began (a screen puts a toast up as it closes); once that screen
  // has closed, one still there past kLeftBehindSeconds is a finding.
  struct Loose {
    std::weak_ptr<View> view;
    std::weak_ptr<ViewController> screen;
    std::string name;
    int born = 0;  // the action in which it showed
  };
  std::vector<Loose> loose_;
  // What covers a screen for a while and closes (a sheet whose ground is a button, a panel on
  // the window), with the action in which it showed: a view on the window that showed with it
  // and stays once it closed is left behind, whether its screen stays or not.
  struct Popup {
    std::weak_ptr<View> view;
    std::string name;
    int born = 0;
  };
  std::vector<Popup> popups_;
  // The steps since the set-up screen before any view on the window now showed: a view left
  // behind is reported with them, so that its path replays though the walk went home between.
  Path trail_;
  PathStart trailStart_;
  // The screen in front at the last settle, and its class (it may be gone since).
  std::weak_ptr<ViewController> lastFront_;
  std::string lastFrontName_;
  bool judgingLoose_ = false;
  void judgeLooseViews();
  // After the start of a live screen (the share step, the count-down, the room's login): live
  // once a chat line of the audience shows.
  bool waitForChat();
  // Screens no tap reached (the hub hides some until the room is live): opened by name.
  void registryPass();
  // The screens the walk opened fewer times than the memory rule needs, opened again by their
  // paths (not those that go live), within kMemoryPassSeconds; says which stay unjudged.
  void memoryPass();
  void drain();
  void randomTaps();
  ExplorerOptions options_;
  Ground ground_;
  const Region* region_ = nullptr;
  std::string regionRoot_;  // the screen the region's walk starts from
  std::vector<std::string> texts_;
  Watchdog watchdog_;
  platform::LogSink previousSink_;
  std::mutex errorsMutex_;
  std::vector<std::string> errors_;
  std::deque<Node> queue_;
  std::set<std::string> known_, reached_, parts_;
  MemoryWatch memory_;
  int64_t heldBeforeAction_ = 0;  // the memory held as the last action began
  std::vector<std::weak_ptr<ViewController>> openedScreens_;  // the screen instances seen in front
  // The openings whose close is still to be read: the screen, its opening's number with memory_,
  // and the capture sessions it ran (a live screen's, let go of by the engine after it closes).
  struct OpenScreen {
    std::weak_ptr<ViewController> screen;
    std::string name;
    size_t opening;
    std::vector<std::weak_ptr<AGSimpleSession>> engines;
    bool closed = false;  // and its close not read yet: a live screen ran then
  };
  std::vector<OpenScreen> openScreens_;
  // Adds the capture session the screen runs now, if any, to those of its opening.
  void noteEngines(OpenScreen& open, ViewController& vc);
  // The path of a screen's first opening, by its class: the memory pass opens again by it what
  // no walked path names (a question, a picker another screen presents).
  std::map<std::string, std::pair<std::string, Path>> openingPath_;  // its key then, and the path
  Path path_;
  PathStart pathStart_;  // the state path_ started from
  // A step about to be taken joins path_, which is kept in crash.path first (a crash or a
  // sanitizer's report ends the process with the path that led to it there); a normal end
  // removes the file, and the run's end says what keeping it cost.
  void stepAhead(Step step);
  // The paths the run took from the set-up screen back to it, each with its start, and by step
  // (tapKey of its screen and action) those that took it: a crash may need every opening of the
  // screens on its way (a fault on the third), so its file holds the earlier paths that took a
  // step of path_ before path_.
  struct Segment {
    Path path;
    PathStart start;
  };
  std::vector<Segment> segments_;
  std::map<std::string, std::vector<size_t>> segmentsOf_;
  void closeSegment();
  Path crashPathOf(PathStart* start) const;
  void keepCrashPath();
  void endCrashPath();
  KeptPath crashPath_;
  int crashPathKeeps_ = 0;
  double crashPathSeconds_ = 0;
  // The start a path file of `path` (path_ without) records, for a finding of this kind on this
  // screen; `from`: where the path starts (pathStart_ without).
  PathStart fileStart(const std::string& kind, const std::string& screen, const Path* path = nullptr,
                      const PathStart* from = nullptr);
  std::vector<std::string> findingKinds_;  // each finding's kind and screen, as a path file records it
  std::mt19937_64 rng_{0};
  int actions_ = 0, findings_ = 0, knownFindings_ = 0;
  SteadyClock::time_point started_ = SteadyClock::now();
  // Second taps (a fault may wait for the second): the taps each control got in the run (a field
  // counts each text typed), by tapKey; the controls the walk tapped once, with the screen they
  // were on and the tap that shows their part (a sheet's). After the walk, those still tapped
  // once get their second tap; the random taps then draw the controls tapped least most often.
  struct Once {
    Node node;
    std::string opener;  // the tap on its screen that showed it (a sheet, a popup), if any
    // The taps that showed the opener, the first of them first (a bar's key that shows a page):
    // tapped in turn where the opener is not there.
    std::vector<std::string> before = {};
  };
  std::map<std::string, int> tapsOf_;
  std::map<std::string, Once> onceOnly_;
  // The controls a screen's walk saw and did not tap, by tapKey, with why; the run names those
  // never tapped at its end.
  std::map<std::string, std::string> neverTapped_;
  std::map<std::string, Once> untapped_;  // those of them the second taps give a first tap, with their screen
  std::set<std::string> idleWaited_;  // the screens of kIdleShows waited on
  void sayNeverTapped();
  void secondTaps();
  // The path that first reached each screen.
  std::map<std::string, Path> pathOf_;
  // The verify screen of a phone outside the mainland, through the binding form.
  void otherRegionPass();
};

}  // namespace explore
