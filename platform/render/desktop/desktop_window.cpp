#include "platform/render/desktop/desktop_window.h"

#include <SDL.h>
#include <cairo.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "platform/dispatch/run_loop.h"
#include "platform/render/desktop/sdl_library.h"
#include "platform/render/render.h"
#include "platform/ui/application.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/pickers.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace platform::render::desktop {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;

struct DesktopWindow::Sdl {
  SDL_Window* window = nullptr;
  // The frame is drawn into the same pixels each time: a new surface per frame costs its
  // allocation and, at a few megabytes, the page faults of touching fresh memory.
  cairo_surface_t* frame = nullptr;
  ~Sdl() {
    if (frame) cairo_surface_destroy(frame);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

struct DesktopWindow::TimerHolder {
  dispatch::Timer timer;
  dispatch::Nanos period{0};
};

namespace {

// Left and Right step an editor's caret a character, Home and End take it to the ends of its
// text; with Shift the selection follows the caret, without it a selection collapses (Left and
// Right to the side they point to).
void moveCaret(ui::EditableText& editable, int sym, bool shift) {
  const size_t at = editable.caretPosition();
  const ui::TextRange selected = editable.selectedRange();
  size_t to = at;
  switch (sym) {
    case SDLK_LEFT:
      to = !shift && selected.length > 0 ? selected.location : (at > 0 ? at - 1 : 0);
      break;
    case SDLK_RIGHT:
      to = !shift && selected.length > 0 ? selected.location + selected.length : at + 1;
      break;
    case SDLK_HOME: to = 0; break;
    case SDLK_END: to = ui::characterCount(editable.text()); break;
    default: return;
  }
  editable.moveCaret(to, shift);
}

ui::EditableText* editorOf(ui::View* view) { return dynamic_cast<ui::EditableText*>(view); }

// The text the clipboard (or the primary selection) holds now; empty when it holds none.
std::string clipboardText(bool primary) {
  char* text = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

void collectEditors(ui::View& view, std::vector<ui::View*>& out) {
  if (view.isHidden() || view.alpha() <= 0.01) return;
  if (editorOf(&view)) out.push_back(&view);
  for (const auto& sub : view.subviews()) collectEditors(*sub, out);
}

// The window's own subview that holds `v` (nullptr for the window itself).
const ui::View* windowChild(const ui::View* v) {
  for (; v && v->superview(); v = v->superview())
    if (!v->superview()->superview()) return v;
  return nullptr;
}

// Whether `v` is in front: inside the window's front layer, or on a strip that floats over it
// (the keyboard, what rides on it). A covered screen's views are not.
bool inFront(ui::Window& window, ui::View* front, const ui::View* v) {
  if (front == &window || v == front || v->isDescendantOf(front)) return true;
  const ui::View *mine = windowChild(v), *frontChild = windowChild(front);
  if (!mine || !frontChild || mine == frontChild) return false;
  const auto& subs = window.subviews();
  auto index = [&](const ui::View* child) {
    return std::find_if(subs.begin(), subs.end(), [&](const ui::ViewPtr& s) { return s.get() == child; }) - subs.begin();
  };
  return index(mine) > index(frontChild);
}

// The editors Tab cycles through, in the order of reading (top to bottom, then left to right):
// those of the nearest screen round `from` that has another one, never beyond the layer in front.
std::vector<ui::View*> editorsBeside(ui::Window& window, ui::View* from) {
  ui::View* front = window.frontLayer();
  std::vector<ui::View*> editors;
  if (from && inFront(window, front, from)) {
    for (ui::View* v = from->superview(); v; v = v->superview()) {
      if (v != front && !v->viewController() && v->superview()) continue;
      editors.clear();
      collectEditors(*v, editors);
      if (editors.size() > 1 || v == front) break;
    }
  } else {
    collectEditors(*front, editors);
  }
  std::erase_if(editors, [&](ui::View* e) { return !inFront(window, front, e); });
  auto place = [](ui::View* v) { return v->convertRectTo(v->bounds(), nullptr); };
  std::stable_sort(editors.begin(), editors.end(), [&](ui::View* a, ui::View* b) {
    const ui::Rect ra = place(a), rb = place(b);
    // Side by side on one row: the left one first.
    if (std::abs(ra.midY() - rb.midY()) < std::min(ra.height(), rb.height()) / 2) return ra.x() < rb.x();
    return ra.midY() < rb.midY();
  });
  return editors;
}

// Tab and Shift+Tab: the focus goes to the next (previous) editor of the screen in front; from
// outside it (nothing focused, or a field the front screen covers) to its first (last) one.
void moveFocus(ui::Window& window, ui::View* from, bool backwards) {
  const auto editors = editorsBeside(window, from);
  if (editors.empty()) return;
  const size_t n = editors.size();
  const auto at = std::find(editors.begin(), editors.end(), from);
  if (at == editors.end()) {
    for (size_t step = 0; step < n; ++step)
      if (editors[backwards ? n - 1 - step : step]->becomeFirstResponder()) return;
    return;
  }
  const size_t here = size_t(at - editors.begin());
  for (size_t step = 1; step < n; ++step) {
    ui::View* next = editors[(here + (backwards ? n - step : step)) % n];
    if (next->becomeFirstResponder()) return;
  }
}

// A click on a field that the screen in front covers takes no focus: it is not delivered.
bool coveredEditorAt(ui::Window& window, ui::Point at) {
  for (ui::View* v = window.hitTest(at); v; v = v->superview())
    if (editorOf(v)) return !inFront(window, window.frontLayer(), v);
  return false;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::shared_ptr<ui::Window> keyWindow() { return ui::Application::shared().keyWindow(); }

// The device turns through portrait, landscape right and landscape left.
ui::Orientation nextOrientation(ui::Orientation o) {
  switch (o) {
    case ui::Orientation::Portrait: return ui::Orientation::LandscapeRight;
    case ui::Orientation::LandscapeRight: return ui::Orientation::LandscapeLeft;
    default: return ui::Orientation::Portrait;
  }
}

const char* orientationName(ui::Orientation o) {
  switch (o) {
    case ui::Orientation::LandscapeRight: return "横向（向右）";
    case ui::Orientation::LandscapeLeft: return "横向（向左）";
    default: return "竖向";
  }
}

// How long the window's note stays.
constexpr auto kNoteShown = std::chrono::milliseconds(2000);

std::pair<int, int> pixelSize(ui::Size points, double scale) {
  // Rounded down: a fitted window never passes the area it was fitted to.
  return {std::max(1, int(std::floor(points.width * scale + 1e-6))),
          std::max(1, int(std::floor(points.height * scale + 1e-6)))};
}

}  // namespace

std::unique_ptr<DesktopWindow> DesktopWindow::open(const Options& options, std::string* error) {
  // Loaded here rather than at start; a machine without it gets no window, and is told why.
  if (std::string why; !windowLibrary().open(&why)) {
    if (error) *error = windowLibrary().describeFailure(why);
    return nullptr;
  }
  auto fail = [&](const std::string& why) -> std::unique_ptr<DesktopWindow> {
    if (error) *error = why + ": " + SDL_GetError();
    return nullptr;
  };
  // The run loop owns SIGINT/SIGTERM; SDL must not turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Frames are drawn on the CPU; a GPU-backed window surface would make SDL recreate the
  // window on the first frame, under a new id.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Closing the window is told once, as its close event: SDL would follow the close of its last
  // window with a quit event of its own, and a second close while the stop question is up
  // would quit past it.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("cannot start the video subsystem");
  std::unique_ptr<DesktopWindow> w(new DesktopWindow);
  w->sdl_ = std::make_unique<Sdl>();
  w->options_ = options;
  w->fixedScale_ = options.scale > 0 && std::isfinite(options.scale);
  ui::Rect bounds = ui::Screen::main().bounds();
  if (auto key = keyWindow()) bounds = key->bounds();
  w->scale_ = w->fixedScale_ ? options.scale : w->fitScale(bounds.size);
  const auto [pw, ph] = pixelSize(bounds.size, w->scale_);
  w->sdl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, pw, ph,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
  if (!w->sdl_->window) return fail("cannot open a window");
  w->shownPoints_ = bounds.size;
  // Text input only while an editor holds the focus (pump turns it on).
  SDL_StopTextInput();
  // The keyboard's frame shows keys to click; typing on the desktop's keyboard goes on working.
  ui::Keyboard::shared().setDrawsKeys(true);
  return w;
}

DesktopWindow::~DesktopWindow() {
  stop();
  ui::Keyboard::shared().setDrawsKeys(false);
  if (textInputOn_) SDL_StopTextInput();
}

void DesktopWindow::start(double framesPerSecond) {
  stop();
  if (!(framesPerSecond > 0)) {
    // The display's own rate, where it tells one.
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(sdl_->window);
    framesPerSecond = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                          ? std::min(mode.refresh_rate, 240)
                          : 60;
  }
  timer_ = std::make_shared<TimerHolder>();
  timer_->period = dispatch::secondsToNanos(1.0 / framesPerSecond);
  scheduleNextTurn(dispatch::Nanos(0));
}

void DesktopWindow::scheduleNextTurn(dispatch::Nanos delay) {
  // One turn at a time, each armed when the last ends: a repeating timer would queue the next
  // turn while a frame slower than the period is still drawn, and the main queue would never
  // run empty for the run loop's other timers.
  auto holder = timer_;
  holder->timer = dispatch::RunLoop::main().scheduleOwnedTimer(
      delay, false, std::weak_ptr<const void>(holder), [this] {
        const auto began = dispatch::now();
        pump();
        if (!timer_) return;
        // Tied to the holder: once stop() lets it go, a turn already queued does nothing.
        const dispatch::Nanos spent = dispatch::now() - began;
        scheduleNextTurn(std::max<dispatch::Nanos>(timer_->period - spent, std::chrono::milliseconds(1)));
      });
}

void DesktopWindow::stop() {
  if (timer_) timer_->timer.invalidate();
  timer_.reset();
}

uint32_t DesktopWindow::windowId() const { return SDL_GetWindowID(sdl_->window); }

int DesktopWindow::pixelWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl_->window, &w, &h);
  return w;
}

int DesktopWindow::pixelHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl_->window, &w, &h);
  return h;
}

ui::Point DesktopWindow::toPoints(int x, int y) const { return {(x - offsetX_) / scale_, (y - offsetY_) / scale_}; }

double DesktopWindow::fitScale(ui::Size points) const {
  double scale = ui::Screen::main().scale();
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  if (points.width <= 0 || points.height <= 0) return scale;
  int display = sdl_ && sdl_->window ? std::max(0, SDL_GetWindowDisplayIndex(sdl_->window)) : 0;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return scale;
  // The frame a window manager puts around the window takes its share of the area.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (sdl_ && sdl_->window) SDL_GetWindowBordersSize(sdl_->window, &top, &left, &bottom, &right);
  const double w = std::max(1, usable.w - left - right), h = std::max(1, usable.h - top - bottom);
  return std::min({scale, w / points.width, h / points.height});
}

void DesktopWindow::resizeTo(ui::Size points) {
  const auto size = pixelSize(points, scale_);
  shownPoints_ = points;
  offsetX_ = offsetY_ = 0;
  const int oldWidth = pixelWidth(), oldHeight = pixelHeight();
  if (size.first != oldWidth || size.second != oldHeight) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(sdl_->window, &x, &y);
    SDL_SetWindowSize(sdl_->window, size.first, size.second);
    // A window that turns grows away from its top-left corner, past the display's edge: it
    // keeps its centre where it was, moved back as far as the display's usable area needs.
    const SDL_Rect at = placedOnDisplay({x + oldWidth / 2 - size.first / 2, y + oldHeight / 2 - size.second / 2,
                                         size.first, size.second});
    if (at.x != x || at.y != y) SDL_SetWindowPosition(sdl_->window, at.x, at.y);
  }
  presentedOnce_ = false;
}

SDL_Rect DesktopWindow::placedOnDisplay(SDL_Rect wanted) const {
  const int display = std::max(0, SDL_GetWindowDisplayIndex(sdl_->window));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return wanted;
  // The window manager's frame lies outside the window's own rectangle and must fit too.
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(sdl_->window, &top, &left, &bottom, &right);
  auto fit = [](int at, int size, int low, int high) {
    // Too large for the area: its top-left corner (and the title bar) stays reachable.
    return std::max(low, std::min(at, high - size));
  };
  wanted.x = fit(wanted.x, wanted.w, usable.x + left, usable.x + usable.w - right);
  wanted.y = fit(wanted.y, wanted.h, usable.y + top, usable.y + usable.h - bottom);
  return wanted;
}

void DesktopWindow::userResized() {
  // The size the window has now, not the event's: events queued behind a request of ours may
  // tell sizes the window has left since. A size the picture already fills asks for nothing;
  // any other (the user's, back to an earlier one included) scales the picture to fit it.
  const int width = pixelWidth(), height = pixelHeight();
  if (width <= 0 || height <= 0 || shownPoints_.width <= 0 || shownPoints_.height <= 0) return;
  if (pixelSize(shownPoints_, scale_) == std::pair<int, int>{width, height}) return;
  scale_ = std::min(width / shownPoints_.width, height / shownPoints_.height);
  // A size that a scale fills whole (the first one, or any the window once had) takes that
  // scale, rather than a smaller one that leaves a border of a pixel or two.
  const double larger = std::max(width / shownPoints_.width, height / shownPoints_.height);
  if (pixelSize(shownPoints_, larger) == std::pair<int, int>{width, height}) scale_ = larger;
  presentedOnce_ = false;
}

void DesktopWindow::close() {
  if (options_.onClose) options_.onClose();
  else dispatch::RunLoop::main().stop();
}

void DesktopWindow::pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(&event);
  if (!note_.empty() && dispatch::now() >= noteUntil_) {
    note_.clear();
    presentedOnce_ = false;
  }
  updateTextInput();
  offerSelection();
  present();
}

void DesktopWindow::updateTextInput() {
  ui::View* responder = ui::View::currentFirstResponder();
  bool editing = responder && (editorOf(responder) || dynamic_cast<ui::WebView*>(responder));
  if (editing == textInputOn_) return;
  textInputOn_ = editing;
  if (editing) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void DesktopWindow::handle(const void* raw) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
  auto key = keyWindow();
  switch (e.type) {
    case SDL_QUIT:
      close();
      return;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != windowId()) return;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        close();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        userResized();
      } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !backgrounded_) {
        backgrounded_ = true;
        ui::Application::shared().enterBackground();
      } else if (e.window.event == SDL_WINDOWEVENT_RESTORED && backgrounded_) {
        backgrounded_ = false;
        ui::Application::shared().enterForeground();
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        presentedOnce_ = false;  // the window lost its pixels
      }
      return;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_MIDDLE && key) {
        pastePrimarySelection(toPoints(e.button.x, e.button.y));
        return;
      }
      if (e.button.button != SDL_BUTTON_LEFT || !key) return;
      if (SDL_GetModState() & KMOD_CTRL) {
        // Ctrl+click: two fingers tapping together.
        key->tap(toPoints(e.button.x, e.button.y), 2);
        return;
      }
      if (coveredEditorAt(*key, toPoints(e.button.x, e.button.y))) return;
      mouseDown_ = true;
      // SDL counts quick clicks at one place: a double click's second press is a second tap.
      key->touchDown(toPoints(e.button.x, e.button.y), std::max<int>(1, e.button.clicks));
      return;
    case SDL_MOUSEMOTION:
      if (!mouseDown_ || !key) return;
      key->touchMove(toPoints(e.motion.x, e.motion.y));
      return;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_ || !key) return;
      mouseDown_ = false;
      key->touchUp(toPoints(e.button.x, e.button.y));
      return;
    case SDL_MOUSEWHEEL: {
      if (!key) return;
      const ui::Point at = toPoints(e.wheel.mouseX, e.wheel.mouseY);
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      // Ctrl+wheel: a pinch at the pointer, a tenth larger (or smaller) per notch.
      if (SDL_GetModState() & KMOD_CTRL) {
        if (notches != 0) key->pinch(at, std::pow(1.1, notches));
        return;
      }
      // The plain wheel goes to the nearest thing under the pointer that it moves: a web page
      // (40 points a notch), a picker that it turns, or a list or scroll view that has somewhere to
      // go.
      const int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      for (ui::View* v = key->hitTest(at); v; v = v->superview()) {
        if (auto* web = dynamic_cast<ui::WebView*>(v)) {
          web->scrollWheel(web->convertPointFrom(at, nullptr), 40.0 * flip * e.wheel.x, 40.0 * flip * e.wheel.y);
          return;
        }
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(v)) {
          // Up on the wheel shows what is above, right shows what is to the right.
          if (scroll->scrollByWheel(flip * e.wheel.x, -notches)) return;
          continue;
        }
        if (notches == 0) continue;
        if (auto* picker = dynamic_cast<ui::PickerView*>(v)) {
          picker->scrollWheel(picker->convertPointFrom(at, nullptr), notches);
          return;
        }
        if (auto* date = dynamic_cast<ui::DatePicker*>(v)) {
          date->scrollWheel(notches);
          return;
        }
      }
      return;
    }
    case SDL_TEXTINPUT: {
      ui::View* responder = ui::View::currentFirstResponder();
      if (auto* editor = editorOf(responder)) editor->insertText(e.text.text);
      else if (auto* web = dynamic_cast<ui::WebView*>(responder)) typeIntoPage(*web, e.text.text);
      return;
    }
    case SDL_KEYDOWN: {
      const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      ui::View* responder = ui::View::currentFirstResponder();
      auto* field = dynamic_cast<ui::TextField*>(responder);
      auto* editor = editorOf(responder);
      auto* web = dynamic_cast<ui::WebView*>(responder);
      switch (e.key.keysym.sym) {
        case SDLK_r:
          if (ctrl) turnDevice();
          return;
        case SDLK_q:
          if (ctrl) close();
          return;
        case SDLK_a:
          if (ctrl && editor) editor->selectAll();
          return;
        case SDLK_c:
        case SDLK_x:
          if (ctrl && editor) {
            const auto taken = e.key.keysym.sym == SDLK_c ? editor->copySelection() : editor->cutSelection();
            if (taken) SDL_SetClipboardText(taken->c_str());
          }
          return;
        case SDLK_v:
          if (ctrl) paste(clipboardText(false));
          return;
        case SDLK_INSERT:
          if (shift) paste(clipboardText(false));
          return;
        case SDLK_TAB:
          if (web) keyToPage(*web, SDLK_TAB);
          else if (key) moveFocus(*key, editor ? responder : nullptr, shift);
          return;
        case SDLK_BACKSPACE:
          if (editor) editor->deleteBackward();
          else if (web) web->typeKey(ui::web::Key::Backspace);
          return;
        case SDLK_DELETE:
          if (editor) editor->deleteForward();
          return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          if (field) field->pressReturn();
          else if (editor) editor->insertText("\n");
          else if (web) web->typeKey(ui::web::Key::Return);
          return;
        case SDLK_ESCAPE:
          // Typing ends first; the next Escape cancels what is in front.
          if (web && web->dismissOptionList()) return;
          if (editor || web) {
            if (key) key->endEditing(true);
            return;
          }
          if (key) key->cancelFront();
          return;
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_HOME:
        case SDLK_END:
          if (editor) moveCaret(*editor, e.key.keysym.sym, shift);
          else if (web) keyToPage(*web, e.key.keysym.sym);
          return;
        default:
          if (web) keyToPage(*web, e.key.keysym.sym);
          return;
      }
    }
    default: return;
  }
}

void DesktopWindow::turnDevice() {
  const ui::Orientation to = nextOrientation(ui::Device::current().orientation());
  ui::Device::current().setOrientation(to);
  // A screen that stands one way only (the set-up screen) keeps the window's shape: without the
  // note nothing would show that the key was taken.
  std::string text = std::string("设备") + orientationName(to);
  if (ui::Screen::main().orientation() != to) text += "，此画面不随之转动";
  showNote(std::move(text));
}

void DesktopWindow::showNote(std::string text) {
  note_ = std::move(text);
  noteUntil_ = dispatch::now() + kNoteShown;
  presentedOnce_ = false;
}

void DesktopWindow::drawNote(SDL_Surface* target) {
  if (note_.empty()) return;
  auto label = std::make_shared<ui::Label>(ui::Rect());
  label->setText(note_);
  label->setFont(ui::Font::system(14));
  label->setTextColor(ui::Color::white());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setBackgroundColor(ui::Color(0, 0, 0, 0.75));
  label->setCornerRadius(8);
  label->setClipsToBounds(true);
  const ui::Size fits = label->sizeThatFits({shownPoints_.width - 32, 0});
  label->setFrame(ui::Rect(0, 0, std::min(shownPoints_.width - 16, fits.width + 24), fits.height + 14));
  auto image = renderView(*label, scale_);
  if (!image || !image->surface()) return;
  cairo_surface_t* cs = image->surface();
  SDL_Surface* note = SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(cs), cairo_image_surface_get_width(cs), cairo_image_surface_get_height(cs), 32,
      cairo_image_surface_get_stride(cs), SDL_PIXELFORMAT_ARGB8888);
  if (!note) return;
  SDL_SetSurfaceBlendMode(note, SDL_BLENDMODE_BLEND);
  SDL_Rect at{offsetX_ + (int(shownPoints_.width * scale_) - note->w) / 2,
              offsetY_ + int((shownPoints_.height - 40) * scale_) - note->h, note->w, note->h};
  SDL_BlitSurface(note, nullptr, target, &at);
  SDL_FreeSurface(note);
}

void DesktopWindow::paste(const std::string& text) {
  if (text.empty()) return;
  ui::View* responder = ui::View::currentFirstResponder();
  if (auto* editor = editorOf(responder)) editor->paste(text);
  else if (auto* web = dynamic_cast<ui::WebView*>(responder)) typeIntoPage(*web, text.c_str());
}

void DesktopWindow::pastePrimarySelection(ui::Point at) {
  // As X does: the editor under the pointer takes the focus first, and the text goes in at its
  // caret.
  auto key = keyWindow();
  for (ui::View* v = key ? key->hitTest(at) : nullptr; v; v = v->superview()) {
    if (!editorOf(v) && !dynamic_cast<ui::WebView*>(v)) continue;
    if (!v->isFirstResponder() && !v->becomeFirstResponder()) return;
    break;
  }
  paste(clipboardText(true));
}

void DesktopWindow::offerSelection() {
  // What is selected in the focused editor becomes the primary selection, as X programs offer
  // it; a password's text never does.
  auto* editor = editorOf(ui::View::currentFirstResponder());
  const std::optional<std::string> selected = editor ? editor->copySelection() : std::nullopt;
  if (!selected || *selected == offeredSelection_) return;
  offeredSelection_ = *selected;
  SDL_SetPrimarySelectionText(selected->c_str());
}

void DesktopWindow::keyToPage(ui::WebView& web, int sym) {
  // Printable keys come as text; these move the page's focus and its choices.
  switch (sym) {
    case SDLK_TAB: web.typeKey(ui::web::Key::Tab); return;
    case SDLK_UP: web.typeKey(ui::web::Key::Up); return;
    case SDLK_DOWN: web.typeKey(ui::web::Key::Down); return;
    case SDLK_LEFT: web.typeKey(ui::web::Key::Left); return;
    case SDLK_RIGHT: web.typeKey(ui::web::Key::Right); return;
    default: return;
  }
}

void DesktopWindow::typeIntoPage(ui::WebView& web, const char* text) {
  // An open option list takes the space bar as its choice and lets nothing reach the page.
  if (web.optionList()) {
    if (std::string(text) == " ") web.typeKey(ui::web::Key::Return);
    return;
  }
  web.insertText(text);
}

void DesktopWindow::present() {
  auto key = keyWindow();
  if (!key) return;
  // The window follows the key window's shape (it turns with the interface), fitted again.
  const ui::Size points = key->bounds().size;
  if (points.width != shownPoints_.width || points.height != shownPoints_.height) {
    if (!fixedScale_) scale_ = fitScale(points);
    resizeTo(points);
  }
  if (presentedOnce_ && ui::displayGeneration() == presentedGeneration_) return;

  using Clock = std::chrono::steady_clock;
  const auto renderStart = Clock::now();
  const double cpuStart = options_.onFrame ? threadCpuSeconds() : 0;
  if (!renderViewInto(*key, sdl_->frame, scale_)) {
    // The first frame, or the window changed its size or scale: a surface of the new size.
    if (sdl_->frame) cairo_surface_destroy(sdl_->frame);
    sdl_->frame = nullptr;
    auto image = renderView(*key, scale_);
    if (!image) return;
    sdl_->frame = cairo_surface_reference(image->surface());
  }
  const auto uploadStart = Clock::now();
  // What the draw itself asked for (layout passes) belongs to this frame.
  presentedGeneration_ = ui::displayGeneration();
  cairo_surface_t* cs = sdl_->frame;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(cs), cairo_image_surface_get_width(cs), cairo_image_surface_get_height(cs), 32,
      cairo_image_surface_get_stride(cs), SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* target = SDL_GetWindowSurface(sdl_->window);
  if (!source || !target) {
    if (source) SDL_FreeSurface(source);
    return;
  }
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  // A window of another shape than the picture (resized by the user) shows it centred.
  offsetX_ = std::max(0, (target->w - source->w) / 2);
  offsetY_ = std::max(0, (target->h - source->h) / 2);
  if (offsetX_ || offsetY_) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  SDL_Rect at{offsetX_, offsetY_, source->w, source->h};
  SDL_BlitSurface(source, nullptr, target, &at);
  SDL_FreeSurface(source);
  drawNote(target);
  SDL_UpdateWindowSurface(sdl_->window);
  presentedOnce_ = true;
  ++presents_;
  if (options_.onFrame)
    options_.onFrame({std::chrono::duration<double>(uploadStart - renderStart).count(),
                      std::chrono::duration<double>(Clock::now() - uploadStart).count(), threadCpuSeconds() - cpuStart});
}

std::vector<uint32_t> DesktopWindow::presentedPixels() const {
  std::vector<uint32_t> out;
  SDL_Surface* target = SDL_GetWindowSurface(sdl_->window);
  if (!target) return out;
  SDL_Surface* copy = SDL_ConvertSurfaceFormat(target, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!copy) return out;
  out.resize(size_t(copy->w) * copy->h);
  SDL_LockSurface(copy);
  for (int y = 0; y < copy->h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(copy->pixels) + size_t(y) * copy->pitch);
    std::copy(row, row + copy->w, out.begin() + size_t(y) * copy->w);
  }
  SDL_UnlockSurface(copy);
  SDL_FreeSurface(copy);
  return out;
}

}  // namespace platform::render::desktop
