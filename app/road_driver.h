#pragma once
// The hands of a user for a whole road through the screens: a road file (JSON) lists steps that
// run one after another on the main run loop. A step taps a control (by title or identifier),
// types into a field, presses an alert's button, waits for a screen or a text, or prints a
// label; each waits in real time, within its bound, for what it needs to be on screen. Every
// step prints "step N: ..." with the front screen and writes a PNG of the key window. A step
// that is not met in time prints the visible texts and ends the road with status 1. A step's
// PNG is taken once the screen has settled (no animation running, no layout waiting, a movie on
// it showing pictures), but for a wait_shown step, whose view may be on its way out, and for a
// print_texts step whose view starts to go before then (a banner that fades). The driver
// only touches what a user could touch; what happens is the screens' own doing.
//
//   {"steps": [
//     {"wait_screen": "zvLoginViewController", "within": 20},
//     {"type": "${ZVLIVE_USER}", "into": "accountTF"},   // ${NAME}: the environment's value
//     {"tap": "登  录"},                                  // a button's title
//     {"tap_id": "btnLive"},                              // a view's identifier
//     {"tap_text": "聊天"},                                // a shown text (a chip, a cell)
//     {"alert": "关闭"},                                  // a button of the alert drawn in front
//     {"wait_text": "开启直播成功", "within": 30},         // a visible text containing this
//     {"wait_text": "主播", "in": "chatView"},             // ... shown inside that view (a chat's
//                                                         // rows scrolled out of it count)
//     {"print": "labOnline"},                             // a label's text, by identifier
//     {"print_texts": "chatView"},                        // every text shown inside that view
//                                                         // (by identifier, else by class)
//     {"wait_shown": "giftFlight"},                       // a view (by identifier or class) seen:
//                                                         // opaque and at least half on screen;
//                                                         // pictured at once (it may be moving)
//     {"pause": 2},                                       // lets the screens run for a while
//     {"freeze": 60}                                      // holds the main thread that long, as a
//                                                         // hung screen would (how the quit copes)
//   ]}
// "within" (seconds, default 10) bounds every step; "note" is printed with the step. Typed text
// is never printed (it may be a password). Texts are those of labels and of chat and banner
// lines (rich text), in tree order.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"

struct RoadStep {
  // tap, tap_id, tap_text, type, alert, wait_screen, wait_text, wait_shown, print, print_texts,
  // pause, freeze
  std::string kind;
  std::string target;
  std::string scope;  // wait_text: the identifier of the view the text must be in
  std::string text;  // type: the text (after substitution)
  double within = 10;
  std::string note;
};

class RoadDriver {
 public:
  // Nothing, with *error, for a file that cannot be read, is not a road, or names an environment
  // variable that is not set.
  static std::optional<std::vector<RoadStep>> load(const std::string& path, std::string* error);
  static std::optional<std::vector<RoadStep>> parse(const platform::Json& road, std::string* error);

  // `movieLoading` tells whether the screen in front has a movie still to show its first
  // picture: a step's PNG waits for it, as it waits for the screen to settle.
  RoadDriver(std::vector<RoadStep> steps, std::string snapshotDir, std::function<bool()> movieLoading = {});
  ~RoadDriver();
  // Runs the road from the next turn of the main run loop; `finished` gets 0 when every step was
  // met, 1 when one was not.
  void start(std::function<void(int status)> finished);

 private:
  void begin(size_t index);
  void poll();
  bool attempt(const RoadStep& step, std::string* detail);
  void finishStep(const std::string& detail);
  void awaitSettled(const std::string& line);
  void takePicture(std::string line, bool movieLoading);
  void fail(const std::string& why);

  std::vector<RoadStep> steps_;
  std::string snapshotDir_;
  std::function<bool()> movieLoading_;
  std::function<void(int)> finished_;
  size_t index_ = 0;
  double startedAt_ = 0;
  double settledSince_ = -1, settleStartedAt_ = 0;
  bool printedSeen_ = false;
  platform::dispatch::Timer timer_;
};
