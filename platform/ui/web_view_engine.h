#pragma once
// The web engine behind WebView. One thread runs the engine's main loop, and every page lives
// on it; a WebView drives its page through an EnginePage handle from the main thread, and the
// page's events come back on the main queue, in order, tagged with the generation of the load
// they belong to so that the view can drop those of a load it has already left.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/web_view_types.h"

namespace platform::ui::web {

// One drawn page: premultiplied 0xAARRGGBB, rows top to bottom, in pixels.
struct PageFrame {
  int width = 0;
  int height = 0;
  uint64_t sequence = 0;
  std::vector<uint32_t> pixels;
};

// An entry of a page's option list, as the page gave it (the label bounded in length).
struct OptionItem {
  std::string label;
  bool enabled = true;
  bool groupLabel = false;
  bool selected = false;
};

// Told on the main thread.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // The page asks to go somewhere (a link, a form, a script, one of its frames) or a load is
  // redirected; answer with decideNavigation(). The engine does not say which frame asks.
  virtual void pageAsksNavigation(uint64_t decision, const std::string& url, NavigationType type, bool redirect) = 0;
  // The main frame started a load the page led to itself; it goes by `generation` from now on,
  // unless the view has started a load of its own since the one named `after`.
  virtual void pageStartedLoad(uint64_t after, uint64_t generation, const std::string& url) = 0;
  // The main frame committed a new document at `url`; `document` names it.
  virtual void pageAddressChanged(uint64_t generation, uint64_t document, const std::string& url) = 0;
  // `text` is the page's visible text at the end of the load.
  virtual void pageFinished(uint64_t generation, const std::string& text) = 0;
  virtual void pageFailed(uint64_t generation, const WebError& error) = 0;
  virtual void pageDrawn() = 0;
  virtual void pageHistoryChanged(bool canGoBack) = 0;
  // A message the main frame's document `document` sent through its bridge; `callback` names
  // its answer. Frames inside the page cannot reach the bridge.
  virtual void pageMessage(uint64_t generation, uint64_t document, const std::string& data, uint64_t callback) = 0;
  // Whether the page's focus now is in a field that takes typing (a text input, a text area or
  // an editable element); told when that changes.
  virtual void pageEditingChanged(bool editing) = 0;
  // The page opens the list of a <select>: its entries, and the element's place in points of the
  // view. Answered with EnginePage::chooseOption or closeOptionMenu; a list the page closes
  // itself (it went elsewhere, the element went) is told closed.
  virtual void pageShowsOptionMenu(const std::vector<OptionItem>& items, double x, double y, double width,
                                   double height) {
    (void)items, (void)x, (void)y, (void)width, (void)height;
  }
  virtual void pageOptionMenuClosed() {}
};

enum class Key { Backspace, Return, Tab, Left, Right, Up, Down };

class EnginePage {
 public:
  // The page and its engine view, `width` x `height` points drawn at `scale` pixels a point.
  static std::shared_ptr<EnginePage> create(std::weak_ptr<PageSink> sink, int width, int height, double scale);
  ~EnginePage();
  EnginePage(const EnginePage&) = delete;
  EnginePage& operator=(const EnginePage&) = delete;

  // Generations of loads the page started itself have this bit set; the view's never do.
  static constexpr uint64_t kPageLoad = 1ull << 63;

  void load(uint64_t generation, const WebRequest& request);
  // Posts the form fields to `url` the way a page's form does, so that the engine makes the
  // request and follows its answer as its own (origin, redirects, type).
  void postForm(uint64_t generation, const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields);
  void loadHTML(uint64_t generation, const std::string& html, const std::string& baseURL);
  void reload(uint64_t generation);
  void goBack(uint64_t generation);
  void stop();
  void decideNavigation(uint64_t decision, bool allow);
  // Runs the script in the main frame while `document` is still the one shown there.
  void answer(uint64_t document, const std::string& script);
  // Runs a script in the page; `done` gets its value as text (nothing on an error) on the main thread.
  void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done);
  void resize(int width, int height, double scale);

  // Input in points of the view.
  void click(double x, double y);
  void scroll(double x, double y, double dx, double dy);
  void insertText(const std::string& text);
  void pressKey(Key key);

  // The latest drawn page (empty before the first).
  PageFrame frame() const;

  // The open option list: the entry at `index` becomes the element's value and the list closes;
  // closeOptionMenu() leaves the value as it was. Nothing when no list is open.
  void chooseOption(int index);
  void closeOptionMenu();

  struct State;

 private:
  explicit EnginePage(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Starts the engine in the background, if it is not running, with the one page process it keeps
// running while it runs (every page opens in it, none waits for a process of its own), and makes
// the next page's view ahead in it: for a screen one tap away from a page. The process ends with
// the engine.
void warmUp();
// Warm starts whose opening of the engine has not finished.
int warmUpsUnderWay();
// Empties the engine's memory and disk caches (nothing when the engine never started); loads
// asked for afterwards wait until that is done.
void clearCaches();
// Closes every page, ends the engine's helper processes and its thread. The engine starts
// again with the next page. Also done when the process exits.
void shutdown();
// Whether the engine's thread runs now.
bool running();
// Ends the engine's helper processes at once, for a way out that skips the engine's close (an
// _exit). Async-signal-safe. A crash, an abort or a sanitizer's report does it by itself.
void endHelperProcesses();

}  // namespace platform::ui::web

namespace platform::ui {

// Loads every library the program would otherwise load at its first use (the media, GL, device,
// HTTP and window libraries, the web engine's module), before the first screen, `bound` at most:
// afterwards no load runs beside the main thread, which would wait for the loader's lock that a
// load holds (at a thread start, at a library's first thread-local access in its drawing). False
// when the bound or `giveUp` ended the wait. The module's open counts among the warm starts under
// way until it ends, so that a quit that meets it ends without waiting for it.
bool loadLibrariesAhead(std::chrono::milliseconds bound = std::chrono::seconds(20),
                        const std::function<bool()>& giveUp = {});

}  // namespace platform::ui
