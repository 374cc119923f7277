#include "app/road_driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "platform/base/json_input.h"
#include "platform/base/log.h"
#include "platform/render/render.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/finders.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/settling.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

using namespace platform::ui;

namespace {

constexpr double kPollSeconds = 0.1;
// How long a step's picture waits for the screen to settle.
constexpr double kSettleSeconds = 5;

// A line of the road on standard output. It never holds the main thread for long on a reader
// that does not read (a terminal whose output is held, a full pipe), as the quit's own lines.
void say(const std::string& line) { platform::sayWithoutStalling(1, line + "\n"); }

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "${NAME}" becomes the environment's value; nothing when a named variable is not set.
std::optional<std::string> substitute(const std::string& text, std::string* missing) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "${") == 0) {
      size_t end = text.find('}', i + 2);
      if (end != std::string::npos) {
        std::string name = text.substr(i + 2, end - i - 2);
        const char* value = std::getenv(name.c_str());
        if (!value) {
          *missing = name;
          return std::nullopt;
        }
        out += value;
        i = end + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

Window* keyWindow() { return Application::shared().keyWindow().get(); }

// The screen in front: the top of the presented chain, inside its navigation stack.
ViewController* frontScreen() { return frontViewController(keyWindow()); }

std::string frontScreenName() {
  ViewController* top = frontScreen();
  return top ? top->className() : "none";
}

// A rich-text line (a chat row, a banner) as a reader sees it.
void addLine(const ZVCoreTextData& data, std::vector<std::string>& texts) {
  std::string line = data.content.plainText();
  // Inline pictures stand in the text as U+FFFC; a reader wants only the words.
  for (size_t at; (at = line.find("\xEF\xBF\xBC")) != std::string::npos;) line.erase(at, 3);
  const size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
  if (first != std::string::npos) texts.push_back(line.substr(first, last - first + 1));
}

// Texts shown under `root`: labels and rich-text lines (chat rows, banners), in tree order.
void collectTexts(View* v, std::vector<std::string>& texts) {
  if (!v || v->isHidden() || v->alpha() < 0.01) return;
  if (auto* l = dynamic_cast<Label*>(v); l && !l->text().empty()) texts.push_back(l->text());
  if (auto* r = dynamic_cast<ZVRichTextView*>(v); r && r->data()) addLine(*r->data(), texts);
  for (auto& sub : std::vector<ViewPtr>(v->subviews())) collectTexts(sub.get(), texts);
}

void collectTextsOfKind(View* v, const std::string& className, std::vector<std::string>& texts) {
  if (!v || v->isHidden() || v->alpha() < 0.01) return;
  if (v->isKindOf(className)) return collectTexts(v, texts);
  for (auto& sub : std::vector<ViewPtr>(v->subviews())) collectTextsOfKind(sub.get(), className, texts);
}

// Whether `v` is seen now: in the window, nothing on its way up hidden, as opaque as drawn now
// (a view fading in or out is not yet, or no longer, seen) and wholly in view: inside the window
// and inside the shown part of every list or scroll view it lies in (a row scrolled half out is
// not).
bool seenNow(View* v, Window& w) {
  double alpha = 1;
  for (View* at = v; at; at = at->superview()) {
    if (at->isHidden()) return false;
    alpha *= at->presentationAlpha();
  }
  if (alpha < 0.9 || !v->superview() || v->window() != &w) return false;
  const Rect frame = v->superview()->convertRectTo(v->presentationFrame(), nullptr);
  if (frame.isEmpty()) return false;
  Rect inside = frame.intersection(w.bounds());
  for (View* at = v->superview(); at && at != &w && !inside.isEmpty(); at = at->superview())
    if (dynamic_cast<ScrollView*>(at)) inside = inside.intersection(at->convertRectTo(at->bounds(), nullptr));
  // A rounding of a point's fraction is not "out of view".
  return inside.width() >= frame.width() - 0.5 && inside.height() >= frame.height() - 0.5;
}

// The texts under `v` that are seen now (see seenNow): a line of a list scrolled out of view, or
// drawn fading, is not among them.
void collectSeenTexts(View* v, Window& w, std::vector<std::string>& texts) {
  if (!v || v->isHidden() || v->alpha() < 0.01) return;
  if (auto* l = dynamic_cast<Label*>(v); l && !l->text().empty() && seenNow(l, w)) texts.push_back(l->text());
  if (auto* r = dynamic_cast<ZVRichTextView*>(v); r && r->data() && seenNow(r, w)) addLine(*r->data(), texts);
  for (auto& sub : std::vector<ViewPtr>(v->subviews())) collectSeenTexts(sub.get(), w, texts);
}

// A view with that identifier, else of that class, seen now.
bool anySeen(View* v, Window& w, const std::string& name) {
  if (!v || v->isHidden()) return false;
  if ((v->identifier() == name || v->isKindOf(name)) && seenNow(v, w)) return true;
  for (auto& sub : std::vector<ViewPtr>(v->subviews()))
    if (anySeen(sub.get(), w, name)) return true;
  return false;
}

// Texts on screen: those the key window draws (an alert's among them, where it is drawn).
std::vector<std::string> textsOnScreen() {
  std::vector<std::string> texts;
  if (Window* w = keyWindow()) collectTexts(w, texts);
  return texts;
}

// A button of the alert drawn in front, tapped where it is drawn.
bool pressAlert(const std::string& title) {
  Window* w = keyWindow();
  View* alert = w ? frontAlert(*w) : nullptr;
  Button* b = alert ? findButton(*alert, title) : nullptr;
  return b && tapThroughHitTest(b);
}

std::string describe(const RoadStep& s) {
  if (s.kind == "tap") return "tap \"" + s.target + "\"";
  if (s.kind == "tap_id") return "tap " + s.target;
  if (s.kind == "tap_text") return "tap the text \"" + s.target + "\"";
  if (s.kind == "type") return "type " + std::to_string(s.text.size()) + " bytes into " + s.target;
  if (s.kind == "alert") return "alert button \"" + s.target + "\"";
  if (s.kind == "wait_screen") return "wait for screen " + s.target;
  if (s.kind == "wait_text" && !s.scope.empty()) return "wait for text \"" + s.target + "\" in " + s.scope;
  if (s.kind == "wait_text") return "wait for text \"" + s.target + "\"";
  if (s.kind == "print") return "print " + s.target;
  if (s.kind == "print_texts") return "print the texts in " + s.target;
  if (s.kind == "wait_shown") return "wait until " + s.target + " shows";
  return std::string(s.kind == "freeze" ? "freeze the main thread " : "pause ") + seconds(s.within) + " s";
}

}  // namespace

std::optional<std::vector<RoadStep>> RoadDriver::load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string why;
  auto json = platform::parseJson(text.str(), &why);
  if (!json) {
    *error = path + ": " + why;
    return std::nullopt;
  }
  auto steps = parse(*json, &why);
  if (!steps) *error = path + ": " + why;
  return steps;
}

std::optional<std::vector<RoadStep>> RoadDriver::parse(const platform::Json& road, std::string* error) {
  static const char* kKinds[] = {"tap",       "tap_id",    "tap_text", "type",        "alert",      "wait_screen",
                                 "wait_text", "wait_shown", "print",    "print_texts", "pause",      "freeze"};
  if (!road.is_object() || !road.contains("steps") || !road["steps"].is_array() || road["steps"].empty()) {
    *error = "a road is an object with a non-empty array \"steps\"";
    return std::nullopt;
  }
  std::vector<RoadStep> steps;
  for (size_t i = 0; i < road["steps"].size(); ++i) {
    const auto& j = road["steps"][i];
    auto bad = [&](const std::string& why) {
      *error = "step " + std::to_string(i + 1) + ": " + why;
      return std::nullopt;
    };
    if (!j.is_object()) return bad("not an object");
    RoadStep step;
    for (const char* kind : kKinds) {
      if (!j.contains(kind)) continue;
      if (!step.kind.empty()) return bad("more than one action");
      step.kind = kind;
      const auto& v = j[kind];
      const bool timed = step.kind == "pause" || step.kind == "freeze";
      if (timed ? !v.is_number() : !v.is_string()) return bad(std::string("bad value of ") + kind);
      step.target = v.is_number() ? std::to_string(v.get<double>()) : v.get<std::string>();
      if (timed) {
        // Bounded like "within": a pause that never ends (or a negative one) is a mistake.
        if (v.get<double>() < 0 || v.get<double>() > 3600)
          return bad("\"" + step.kind + "\" is a number of seconds from 0 to 3600");
        step.within = v.get<double>();
      }
    }
    if (step.kind.empty()) return bad("no action");
    if (step.kind == "type") {
      if (!j.contains("into") || !j["into"].is_string()) return bad("\"type\" needs \"into\": a field's identifier");
      std::string missing;
      auto text = substitute(step.target, &missing);
      if (!text) return bad("the environment has no " + missing);
      step.text = *text;
      step.target = j["into"].get<std::string>();
    }
    if (j.contains("within")) {
      if (!j["within"].is_number() || j["within"].get<double>() <= 0 || j["within"].get<double>() > 3600)
        return bad("\"within\" is a number of seconds up to 3600");
      if (step.kind != "pause" && step.kind != "freeze") step.within = j["within"].get<double>();
    }
    if (j.contains("in")) {
      if (step.kind != "wait_text" || !j["in"].is_string()) return bad("\"in\" is a view's identifier, for wait_text");
      step.scope = j["in"].get<std::string>();
    }
    if (j.contains("note") && j["note"].is_string()) step.note = j["note"].get<std::string>();
    steps.push_back(std::move(step));
  }
  return steps;
}

RoadDriver::RoadDriver(std::vector<RoadStep> steps, std::string snapshotDir, std::function<bool()> movieLoading)
    : steps_(std::move(steps)), snapshotDir_(std::move(snapshotDir)), movieLoading_(std::move(movieLoading)) {}

RoadDriver::~RoadDriver() { timer_.invalidate(); }

void RoadDriver::start(std::function<void(int)> finished) {
  finished_ = std::move(finished);
  timer_ = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::duration<double>(0), false,
                                                              [this] { begin(0); });
}

void RoadDriver::begin(size_t index) {
  index_ = index;
  if (index_ >= steps_.size()) {
    say("road: all " + std::to_string(steps_.size()) + " steps done");
    if (finished_) finished_(0);
    return;
  }
  startedAt_ = nowSeconds();
  poll();
}

void RoadDriver::poll() {
  const RoadStep& step = steps_[index_];
  std::string detail;
  if (attempt(step, &detail)) return finishStep(detail);
  if (nowSeconds() - startedAt_ >= step.within) {
    return fail("not met within " + seconds(step.within) + " s");
  }
  timer_ = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::duration<double>(kPollSeconds), false,
                                                              [this] { poll(); });
}

bool RoadDriver::attempt(const RoadStep& step, std::string* detail) {
  Window* w = keyWindow();
  if (step.kind == "pause") return nowSeconds() - startedAt_ >= step.within;
  if (step.kind == "freeze") {
    say("road: step " + std::to_string(index_ + 1) + " freezes the main thread for " + seconds(step.within) + " s");
    std::this_thread::sleep_for(std::chrono::duration<double>(step.within));
    return true;
  }
  if (step.kind == "alert") return pressAlert(step.target);
  if (!w) return false;
  runUpdatePass();
  if (step.kind == "wait_screen") {
    ViewController* top = frontScreen();
    return top && top->isKindOf(step.target) && top->isViewLoaded();
  }
  if (step.kind == "wait_text") {
    std::vector<std::string> texts;
    if (step.scope.empty()) {
      texts = textsOnScreen();
    } else if (View* in = findIdentified(*w, step.scope)) {
      // A line in a list counts once it is in view there: the step's picture shows it.
      collectSeenTexts(in, *w, texts);
    }
    for (auto& t : texts)
      if (t.find(step.target) != std::string::npos) {
        *detail = t;
        return true;
      }
    return false;
  }
  if (step.kind == "tap") {
    Button* b = findButton(*w, step.target);
    return b && tapThroughHitTest(b);
  }
  if (step.kind == "tap_text") {
    Label* label = findLabel(*w, step.target);
    if (!label || !label->window()) return false;
    // A text is tapped where it is shown; what answers is the control or cell it lies on.
    runUpdatePass();
    const Point p = label->convertPointTo(label->bounds().center(), nullptr);
    View* hit = w->hitTest(p);
    if (!hit || hit == w || !(hit == label || label->isDescendantOf(hit))) return false;
    w->tap(p);
    return true;
  }
  if (step.kind == "wait_shown") return anySeen(w, *w, step.target);
  if (step.kind == "print_texts") {
    std::vector<std::string> texts;
    if (View* v = findIdentified(*w, step.target)) {
      collectTexts(v, texts);
    } else {
      // Views without an identifier of their own (a summary, the rows of banners) are named by
      // their class: the texts of every one shown.
      collectTextsOfKind(w, step.target, texts);
    }
    if (texts.empty()) return false;
    for (const auto& t : texts) *detail += (detail->empty() ? "" : " | ") + t;
    return true;
  }
  View* v = findIdentified(*w, step.target);
  if (!v) return false;
  if (step.kind == "tap_id") {
    if (auto* c = dynamic_cast<Control*>(v); c && !c->isEnabled()) return false;
    return tapThroughHitTest(v);
  }
  if (step.kind == "type") {
    auto* field = dynamic_cast<TextField*>(v);
    if (!field || !field->becomeFirstResponder()) return false;
    field->setText("");
    field->insertText(step.text);
    return true;
  }
  if (step.kind == "print") {
    auto* label = dynamic_cast<Label*>(v);
    if (!label || label->text().empty()) return false;
    *detail = label->text();
    return true;
  }
  return false;
}

void RoadDriver::finishStep(const std::string& detail) {
  const RoadStep& step = steps_[index_];
  std::string line = "step " + std::to_string(index_ + 1) + ": " + describe(step);
  if (!detail.empty()) line += " = " + detail;
  if (!step.note.empty()) line += " (" + step.note + ")";
  line += " [front screen " + frontScreenName() + "]";
  settledSince_ = -1;
  settleStartedAt_ = nowSeconds();
  printedSeen_ = false;
  awaitSettled(line);
}

void RoadDriver::awaitSettled(const std::string& line) {
  // What a wait_shown step waited for moves (a flight), and a line waited for in a list is pushed
  // out of view by newer ones: waiting for the screen to settle would picture them gone, so the
  // picture is taken now, while they are seen.
  if (steps_[index_].kind == "wait_shown" || (steps_[index_].kind == "wait_text" && !steps_[index_].scope.empty())) {
    return takePicture(line, false);
  }
  // The picture shows what the step did: it is taken once the screen has settled (no animation
  // runs, no layout waits) for a whole poll, or when it has not settled within the bound (a
  // screen that animates for ever).
  const double now = nowSeconds();
  // A movie still to show its first picture would leave the picture black behind the controls.
  const bool movieLoading = movieLoading_ && movieLoading_();
  if (!platform::ui::screenHasSettled() || movieLoading) settledSince_ = -1;
  else if (settledSince_ < 0) settledSince_ = now;
  const bool settled = settledSince_ >= 0 && now - settledSince_ >= kPollSeconds;
  // What the next step looks for may be short-lived (a toast, the count-down): once it shows,
  // the picture is taken at once so that the next step still sees it. Only steps that read the
  // screen are tried here; taps and typing wait for their turn.
  std::string ignored;
  const RoadStep* next = index_ + 1 < steps_.size() ? &steps_[index_ + 1] : nullptr;
  const bool reads = next && (next->kind == "wait_text" || next->kind == "wait_screen" || next->kind == "print" ||
                              next->kind == "print_texts");
  const bool nextTextShown = reads && attempt(*next, &ignored);
  // What a print_texts step printed may be short-lived (a sender's banner holds about a second,
  // then fades while the screen still moves): once it was seen, it is pictured as it starts to
  // go, not after it has gone.
  bool printedGoing = false;
  if (steps_[index_].kind == "print_texts") {
    Window* w = keyWindow();
    const bool seen = w && anySeen(w, *w, steps_[index_].target);
    printedGoing = printedSeen_ && !seen;
    printedSeen_ = printedSeen_ || seen;
  }
  if (!settled && !nextTextShown && !printedGoing && now - settleStartedAt_ < kSettleSeconds) {
    timer_ = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::duration<double>(kPollSeconds / 2), false,
                                                                [this, line] { awaitSettled(line); });
    return;
  }
  takePicture(line, movieLoading);
}

void RoadDriver::takePicture(std::string line, bool movieLoading) {
  runUpdatePass();
  // The mark tells what the picture shows: something seen moving in it (not a picture taken
  // early because the next step's text showed, nor a layout pass that this one ran).
  if (movieLoading) line += " (still moving: its movie is loading)";
  else if (!platform::ui::screenHasSettled()) line += " (still moving)";
  if (Window* w = keyWindow()) {
    char name[32];
    std::snprintf(name, sizeof name, "road-%02zu", index_ + 1);
    std::string path = platform::render::snapshot(*w, snapshotDir_, name);
    if (!path.empty()) line += " " + path;
  }
  say(line);
  timer_ = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::duration<double>(0), false,
                                                              [this, next = index_ + 1] { begin(next); });
}

void RoadDriver::fail(const std::string& why) {
  const RoadStep& step = steps_[index_];
  say("step " + std::to_string(index_ + 1) + ": " + describe(step) + ": " + why + " [front screen " +
      frontScreenName() + "]");
  std::string texts = "visible texts:";
  for (auto& t : textsOnScreen()) texts += " \"" + t + "\"";
  say(texts);
  if (finished_) finished_(1);
}
