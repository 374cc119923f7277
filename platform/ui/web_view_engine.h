#pragma once
// The web engine behind WebView. One thread runs the engine's main loop, and every page lives
// on it; a WebView drives its page through an EnginePage handle from the main thread, and the
// page's events come back on the main queue, in order, tagged with the generation of the load
// they belong to so that the view can drop those of a load it has already left.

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
  // The page asks to go somewhere (a link, a form, a script); answer with decideNavigation().
  virtual void pageAsksNavigation(uint64_t decision, const std::string& url, NavigationType type) = 0;
  virtual void pageAddressChanged(uint64_t generation, const std::string& url) = 0;
  // `text` is the page's visible text at the end of the load.
  virtual void pageFinished(uint64_t generation, const std::string& text) = 0;
  virtual void pageFailed(uint64_t generation, const WebError& error) = 0;
  virtual void pageDrawn() = 0;
  virtual void pageHistoryChanged(bool canGoBack) = 0;
  // A message the page sent through its bridge; `callback` names its answer.
  virtual void pageMessage(uint64_t generation, const std::string& data, uint64_t callback) = 0;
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

  void load(uint64_t generation, const WebRequest& request);
  void loadHTML(uint64_t generation, const std::string& html, const std::string& baseURL);
  void reload(uint64_t generation);
  void goBack(uint64_t generation);
  void stop();
  // `generation` is the load an allowed navigation becomes.
  void decideNavigation(uint64_t decision, bool allow, uint64_t generation);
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

// Empties the engine's memory and disk caches (nothing when the engine never started); loads
// asked for afterwards wait until that is done.
void clearCaches();
// Closes every page, ends the engine's helper processes and its thread. The engine starts
// again with the next page. Also done when the process exits.
void shutdown();
// Whether the engine's thread runs now.
bool running();

}  // namespace platform::ui::web
