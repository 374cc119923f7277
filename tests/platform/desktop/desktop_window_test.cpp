#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/render/desktop/desktop_window.h"
#include "platform/render/render.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/finders.h"
#include "platform/ui/gesture.h"
#include "platform/ui/drawn_keyboard.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/popup.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;
using platform::render::desktop::DesktopWindow;

// A window in memory (SDL's dummy video driver) over the harness's key window, fed with
// synthetic SDL events; the harness's manual clock times long presses.
class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    h = std::make_unique<testsupport::UiHarness>();
    root = std::make_shared<ViewController>();
    h->show(root);
    root->view()->setBackgroundColor(Color::white());
    DesktopWindow::Options options;
    options.scale = 2;
    options.onClose = [this] { ++closes; };
    std::string error;
    desktop = DesktopWindow::open(options, &error);
    ASSERT_TRUE(desktop) << error;
  }
  void TearDown() override {
    desktop.reset();
    h.reset();
  }

  // Mouse events at window points (the desktop window is in pixels at scale 2).
  void mouse(Uint32 type, Point p, Uint16 mod = 0, Uint8 clicks = 1) {
    SDL_SetModState(SDL_Keymod(mod));
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = desktop->windowId();
      e.motion.x = int(p.x * 2);
      e.motion.y = int(p.y * 2);
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.windowID = desktop->windowId();
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = int(p.x * 2);
      e.button.y = int(p.y * 2);
      e.button.clicks = clicks;
    }
    SDL_PushEvent(&e);
  }
  void key(SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = desktop->windowId();
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  void text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = desktop->windowId();
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    SDL_PushEvent(&e);
  }
  void wheel(int down, int right, Point at, Uint16 mod = 0) {
    SDL_SetModState(SDL_Keymod(mod));
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = desktop->windowId();
    e.wheel.y = -down;  // SDL: positive is away from the user, which scrolls up
    e.wheel.x = right;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = int(at.x * 2);
    e.wheel.mouseY = int(at.y * 2);
    SDL_PushEvent(&e);
  }
  void windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = desktop->windowId();
    e.window.event = what;
    SDL_PushEvent(&e);
  }
  void pump() {
    desktop->pump();
    h->settle();
  }

  std::unique_ptr<testsupport::UiHarness> h;
  std::shared_ptr<ViewController> root;
  std::unique_ptr<DesktopWindow> desktop;
  int closes = 0;
};

TEST_F(DesktopWindowTest, MouseClicksDragsAndLongPressesBecomeTouches) {
  auto button = Button::make(Rect(20, 40, 120, 44), Button::Type::System);
  button->setTitle("开始");
  int taps = 0;
  button->addAction(TouchUpInside, [&](Control&) { ++taps; });
  root->view()->addSubview(button);

  auto scroll = std::make_shared<ScrollView>(Rect(0, 100, 200, 200));
  scroll->setContentSize(Size(200, 1000));
  root->view()->addSubview(scroll);

  auto pressable = std::make_shared<View>(Rect(220, 40, 80, 80));
  auto longPress = std::make_shared<LongPressGesture>();
  int pressesBegan = 0;
  longPress->addAction([&](GestureRecognizer& g) { pressesBegan += g.state() == GestureState::Began; });
  pressable->addGestureRecognizer(longPress);
  root->view()->addSubview(pressable);
  h->settle();

  // A click at the button's centre; one beside it does nothing.
  mouse(SDL_MOUSEBUTTONDOWN, {80, 62});
  mouse(SDL_MOUSEBUTTONUP, {80, 62});
  mouse(SDL_MOUSEBUTTONDOWN, {160, 62});
  mouse(SDL_MOUSEBUTTONUP, {160, 62});
  pump();
  EXPECT_EQ(taps, 1);

  // A drag upwards scrolls the content; motion without the button held is no touch.
  mouse(SDL_MOUSEMOTION, {100, 280});
  mouse(SDL_MOUSEBUTTONDOWN, {100, 280});
  for (double y = 270; y >= 130; y -= 10) mouse(SDL_MOUSEMOTION, {100, y});
  mouse(SDL_MOUSEBUTTONUP, {100, 130});
  pump();
  EXPECT_GT(scroll->contentOffset().y, 100);

  // Holding the button down is a long press once its time has passed.
  mouse(SDL_MOUSEBUTTONDOWN, {260, 80});
  pump();
  h->step(0.3);
  EXPECT_EQ(pressesBegan, 0);
  h->step(0.4);
  EXPECT_EQ(pressesBegan, 1);
  mouse(SDL_MOUSEBUTTONUP, {260, 80});
  pump();
}

TEST_F(DesktopWindowTest, CtrlClickIsATwoFingerTapAndCtrlWheelAPinch) {
  auto area = std::make_shared<View>(Rect(20, 20, 200, 200));
  int oneFinger = 0, twoFingers = 0;
  auto single = std::make_shared<TapGesture>([&](GestureRecognizer&) { ++oneFinger; });
  auto dual = std::make_shared<TapGesture>([&](GestureRecognizer&) { ++twoFingers; });
  dual->numberOfTouchesRequired = 2;
  std::vector<double> scales;
  auto pinch = std::make_shared<PinchGesture>([&](GestureRecognizer& g) {
    if (g.state() == GestureState::Ended) scales.push_back(static_cast<PinchGesture&>(g).scale);
  });
  area->addGestureRecognizer(single);
  area->addGestureRecognizer(dual);
  area->addGestureRecognizer(pinch);
  root->view()->addSubview(area);
  h->settle();

  mouse(SDL_MOUSEBUTTONDOWN, {100, 100}, KMOD_LCTRL);
  pump();
  mouse(SDL_MOUSEBUTTONUP, {100, 100}, KMOD_LCTRL);
  pump();
  EXPECT_EQ(twoFingers, 1);
  EXPECT_EQ(oneFinger, 0);
  mouse(SDL_MOUSEBUTTONDOWN, {100, 100});
  mouse(SDL_MOUSEBUTTONUP, {100, 100});
  pump();
  EXPECT_EQ(oneFinger, 1);
  EXPECT_EQ(twoFingers, 1);

  auto wheel = [&](int notches, Point at) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = desktop->windowId();
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = int(at.x * 2);
    e.wheel.mouseY = int(at.y * 2);
    SDL_PushEvent(&e);
  };
  SDL_SetModState(KMOD_NONE);
  wheel(1, {100, 100});  // without Ctrl: a plain scroll, no pinch
  pump();
  EXPECT_TRUE(scales.empty());
  SDL_SetModState(KMOD_LCTRL);
  wheel(2, {100, 100});
  wheel(-1, {100, 100});
  wheel(1, {300, 400});  // outside the view
  pump();
  SDL_SetModState(KMOD_NONE);
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_NEAR(scales[0], 1.21, 1e-9);
  EXPECT_NEAR(scales[1], 1 / 1.1, 1e-9);
}

std::string clipboard(bool primary) {
  char* text = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

// A phone number's field: eleven characters at most.
struct LimitedField : TextFieldDelegate {
  bool textFieldShouldChange(TextField& f, TextRange r, const std::string& s) override {
    return characterCount(replaceCharacters(f.text(), r, s)) <= 11;
  }
};

struct ReturnCounter : TextFieldDelegate {
  int returns = 0;
  bool textFieldShouldReturn(TextField&) override {
    ++returns;
    return true;
  }
};

TEST_F(DesktopWindowTest, TypingGoesToTheFocusedFieldOnly) {
  auto field = std::make_shared<TextField>(Rect(20, 40, 200, 40));
  auto delegate = std::make_shared<ReturnCounter>();
  field->setDelegate(delegate);
  root->view()->addSubview(field);
  h->settle();

  // No editor holds the focus: no text input, and typed text goes nowhere.
  pump();
  EXPECT_FALSE(SDL_IsTextInputActive());
  text("x");
  pump();
  EXPECT_EQ(field->text(), "");

  ASSERT_TRUE(tapThroughHitTest(field.get()));
  pump();
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(SDL_IsTextInputActive());
  text("ab");
  text("主播");
  key(SDLK_BACKSPACE);
  key(SDLK_RETURN);
  pump();
  EXPECT_EQ(field->text(), "ab主");
  EXPECT_EQ(delegate->returns, 1);

  key(SDLK_ESCAPE);
  pump();
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(SDL_IsTextInputActive());
}

// A typo in the middle is mended where it is: the arrows, Home and End move the caret, and
// typing and Backspace work at it.
TEST_F(DesktopWindowTest, ArrowsHomeAndEndMoveTheCaretOfAField) {
  auto field = std::make_shared<TextField>(Rect(20, 40, 200, 40));
  root->view()->addSubview(field);
  h->settle();
  ASSERT_TRUE(tapThroughHitTest(field.get()));
  text("主播abc");
  pump();
  struct Step {
    SDL_Keycode key;     // 0: type `typed`
    const char* typed;
    const char* text;    // the field's text after the step
    size_t caret;
  } steps[] = {
      {SDLK_LEFT, "", "主播abc", 4},  {SDLK_LEFT, "", "主播abc", 3},      {0, "X", "主播aXbc", 4},
      {SDLK_BACKSPACE, "", "主播abc", 3}, {SDLK_HOME, "", "主播abc", 0},  {SDLK_LEFT, "", "主播abc", 0},
      {SDLK_BACKSPACE, "", "主播abc", 0}, {SDLK_RIGHT, "", "主播abc", 1}, {0, "小", "主小播abc", 2},
      {SDLK_END, "", "主小播abc", 6},   {SDLK_RIGHT, "", "主小播abc", 6}, {SDLK_BACKSPACE, "", "主小播ab", 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << (step.key ? SDL_GetKeyName(step.key) : step.typed) << " -> " << step.text);
    if (step.key) key(step.key);
    else text(step.typed);
    pump();
    EXPECT_EQ(field->text(), step.text);
    EXPECT_EQ(field->caretPosition(), step.caret);
    // The bar stands after the characters before the caret.
    const std::string before = substringCharacters(field->text(), {0, field->caretPosition()});
    EXPECT_NEAR(field->caretRect().x(), 4 + measureLine(before, field->font()).width, 0.01);
  }
}

// The same keys move a text view's caret: a word in the middle of a notice is mended in place.
TEST_F(DesktopWindowTest, ArrowsAndHomeMoveTheCaretOfATextView) {
  auto notice = std::make_shared<TextView>(Rect(20, 40, 200, 120));
  root->view()->addSubview(notice);
  h->settle();
  ASSERT_TRUE(tapThroughHitTest(notice.get()));
  text("公告ab");
  pump();
  for (SDL_Keycode k : {SDLK_LEFT, SDLK_LEFT, SDLK_HOME, SDLK_RIGHT}) key(k);
  text("X");
  pump();
  EXPECT_EQ(notice->text(), "公X告ab");
  key(SDLK_END);
  key(SDLK_BACKSPACE);
  pump();
  EXPECT_EQ(notice->text(), "公X告a");
  EXPECT_EQ(notice->caretPosition(), 4u);
}

// A line three times the field's width, edited in places along it: the caret always stands in
// the field and what is typed at it shows whole; a caret already in view moves over the text
// without scrolling it.
TEST_F(DesktopWindowTest, ALongLineScrollsOnlyAsFarAsTheCaretNeeds) {
  auto field = std::make_shared<TextField>(Rect(20, 40, 160, 40));
  root->view()->addSubview(field);
  h->settle();
  std::string line;
  while (measureLine(line, field->font()).width < 3 * field->bounds().width()) line += "0123456789";
  const size_t n = characterCount(line);
  const double left = 4, right = field->bounds().width() - 4;
  struct Case {
    const char* name;
    std::vector<SDL_Keycode> keys;  // from the end of the line, where taking the focus leaves it
    size_t caret;                   // where the keys leave the caret
    bool textAtItsStart;            // the line's start shows (not scrolled)
  } cases[] = {
      {"Home", {SDLK_HOME}, 0, true},
      {"Home+Right", {SDLK_HOME, SDLK_RIGHT}, 1, true},
      {"Home+Right x6", {SDLK_HOME, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT}, 6, true},
      {"the middle", {}, n / 2, false},
      {"End-1", {SDLK_END, SDLK_LEFT}, n - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->setText(line);
    ASSERT_TRUE(field->becomeFirstResponder());
    pump();
    if (c.keys.empty()) field->setCaretPosition(c.caret);
    for (SDL_Keycode k : c.keys) key(k);
    pump();
    ASSERT_EQ(field->caretPosition(), c.caret);
    if (c.textAtItsStart) {
      EXPECT_NEAR(field->textOrigin(), left, 0.01) << "the text scrolled under a caret in view";
    }
    text("XY");
    pump();
    ASSERT_EQ(field->text(), replaceCharacters(line, {c.caret, 0}, "XY"));
    const Rect caret = field->caretRect();
    ASSERT_FALSE(caret.isEmpty());
    EXPECT_GE(caret.x(), left - 0.01);
    EXPECT_LE(caret.maxX(), right + 0.01);
    const Rect typed = field->characterBox({c.caret, 2});
    EXPECT_GE(typed.x(), left - 0.01);
    EXPECT_LE(typed.maxX(), right + 0.01);
    EXPECT_NEAR(typed.maxX(), caret.x(), 0.01) << "the caret follows what was typed";
    field->resignFirstResponder();
  }
}

// Long notices scroll the same way: the caret's line shows, and moving within the lines in view
// leaves the text where it is.
TEST_F(DesktopWindowTest, ATextViewScrollsOnlyAsFarAsTheCaretsLineNeeds) {
  auto notice = std::make_shared<TextView>(Rect(20, 40, 200, 70));
  root->view()->addSubview(notice);
  h->settle();
  std::string lines;
  for (int i = 1; i <= 12; ++i) lines += "第" + std::to_string(i) + "行\n";
  notice->setText(lines + "末行");
  ASSERT_TRUE(notice->becomeFirstResponder());
  pump();
  const double top = notice->textContainerInset.top, bottom = 70 - notice->textContainerInset.bottom;
  auto inView = [&] {
    const Rect caret = notice->caretRect();
    return !caret.isEmpty() && caret.y() >= top - 0.01 && caret.maxY() <= bottom + 0.01;
  };
  EXPECT_TRUE(inView()) << "at the end";
  key(SDLK_HOME);
  pump();
  EXPECT_TRUE(inView()) << "at the start";
  const double firstLine = notice->caretRect().y();
  EXPECT_NEAR(firstLine, top, 0.5);
  // Down the lines in view: the caret moves, the text does not.
  for (int i = 0; i < 4; ++i) key(SDLK_RIGHT);  // past "第1行\n", to the second line's start
  pump();
  EXPECT_TRUE(inView());
  EXPECT_GT(notice->caretRect().y(), firstLine);
  text("XY");
  pump();
  EXPECT_TRUE(inView()) << "typing on the second line";
  EXPECT_EQ(notice->text().substr(0, notice->text().find("XY")), "第1行\n");
}

// Paste, copy and cut go through the desktop's clipboard; a click with the middle button pastes
// the primary selection, which a selection in an editor (not in a password) offers.
TEST_F(DesktopWindowTest, ClipboardPastesCopiesAndCutsThroughTheEditorsLimits) {
  auto account = std::make_shared<TextField>(Rect(20, 40, 200, 40));
  auto password = std::make_shared<TextField>(Rect(20, 100, 200, 40));
  password->secureTextEntry = true;
  auto delegate = std::make_shared<LimitedField>();
  account->setDelegate(delegate);
  root->view()->addSubview(account);
  root->view()->addSubview(password);
  h->settle();
  ASSERT_TRUE(account->becomeFirstResponder());
  pump();

  // The copied line's own break stays out of a one-line field; the limit holds for pasted text.
  SDL_SetClipboardText("13800001234\n");
  key(SDLK_v, KMOD_LCTRL);
  pump();
  EXPECT_EQ(account->text(), "13800001234");
  SDL_SetClipboardText("999");
  key(SDLK_INSERT, KMOD_LSHIFT);
  pump();
  EXPECT_EQ(account->text(), "13800001234") << "past the field's length: refused whole";
  account->setText("138");
  key(SDLK_INSERT, KMOD_LSHIFT);
  pump();
  EXPECT_EQ(account->text(), "138999");

  // Shift with the caret keys selects; Ctrl+C copies it, Ctrl+X cuts it, typing replaces it.
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_c, KMOD_LCTRL);
  pump();
  EXPECT_EQ(account->selectedRange().location, 4u);
  EXPECT_EQ(account->selectedRange().length, 2u);
  EXPECT_EQ(clipboard(false), "99");
  // The selection is offered as the primary selection too.
  EXPECT_EQ(clipboard(true), "99");
  key(SDLK_x, KMOD_LCTRL);
  pump();
  EXPECT_EQ(account->text(), "1389");
  key(SDLK_a, KMOD_LCTRL);
  text("5");
  pump();
  EXPECT_EQ(account->text(), "5");
  // A Left without Shift drops the selection at its start.
  key(SDLK_a, KMOD_LCTRL);
  key(SDLK_LEFT);
  pump();
  EXPECT_EQ(account->selectedRange().length, 0u);
  EXPECT_EQ(account->caretPosition(), 0u);

  // A password gives nothing to the clipboard and offers no primary selection.
  SDL_SetClipboardText("kept");
  SDL_SetPrimarySelectionText("kept too");
  ASSERT_TRUE(password->becomeFirstResponder());
  text("secret");
  key(SDLK_a, KMOD_LCTRL);
  key(SDLK_c, KMOD_LCTRL);
  key(SDLK_x, KMOD_LCTRL);
  pump();
  EXPECT_EQ(clipboard(false), "kept");
  EXPECT_EQ(clipboard(true), "kept too");
  EXPECT_EQ(password->text(), "secret");

  // A middle click on the account field focuses it and pastes the primary selection there.
  account->setText("");
  SDL_SetPrimarySelectionText("138");
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = desktop->windowId();
  e.button.button = SDL_BUTTON_MIDDLE;
  e.button.x = 2 * 60;
  e.button.y = 2 * 60;
  SDL_PushEvent(&e);
  pump();
  EXPECT_TRUE(account->isFirstResponder());
  EXPECT_EQ(account->text(), "138");
}

// Delete takes the character after the caret (or the selection); Tab and Shift+Tab go round the
// screen's editors in reading order.
TEST_F(DesktopWindowTest, DeleteTakesTheNextCharacterAndTabMovesBetweenTheFields) {
  auto account = std::make_shared<TextField>(Rect(20, 40, 200, 40));
  auto password = std::make_shared<TextField>(Rect(20, 100, 200, 40));
  auto notice = std::make_shared<TextView>(Rect(20, 160, 200, 80));
  auto hidden = std::make_shared<TextField>(Rect(20, 250, 200, 40));
  hidden->setHidden(true);
  // Added out of order: the order on the screen counts.
  for (const auto& v : std::vector<ViewPtr>{notice, password, hidden, account}) root->view()->addSubview(v);
  h->settle();
  ASSERT_TRUE(account->becomeFirstResponder());
  text("abcd");
  key(SDLK_HOME);
  key(SDLK_RIGHT);
  key(SDLK_DELETE);
  pump();
  EXPECT_EQ(account->text(), "acd");
  EXPECT_EQ(account->caretPosition(), 1u);
  key(SDLK_END);
  key(SDLK_DELETE);  // nothing after the end
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_DELETE);
  pump();
  EXPECT_EQ(account->text(), "a");

  key(SDLK_TAB);
  text("xyz");
  pump();
  EXPECT_TRUE(password->isFirstResponder());
  EXPECT_EQ(account->text(), "a");
  EXPECT_EQ(password->text(), "xyz");
  key(SDLK_TAB);
  pump();
  EXPECT_TRUE(notice->isFirstResponder());
  key(SDLK_TAB);  // past the last: round to the first, the hidden field skipped
  pump();
  EXPECT_TRUE(account->isFirstResponder());
  key(SDLK_TAB, KMOD_LSHIFT);
  pump();
  EXPECT_TRUE(notice->isFirstResponder());
}

TEST_F(DesktopWindowTest, CtrlRTurnsTheDeviceAndTheWindowFollows) {
  pump();
  const Size portrait = Screen::main().portraitSize();
  EXPECT_EQ(desktop->pixelWidth(), int(portrait.width * 2));
  EXPECT_EQ(desktop->pixelHeight(), int(portrait.height * 2));

  key(SDLK_r);  // without Ctrl: nothing
  pump();
  EXPECT_EQ(Device::current().orientation(), Orientation::Portrait);

  key(SDLK_r, KMOD_LCTRL);
  pump();
  pump();
  EXPECT_EQ(Device::current().orientation(), Orientation::LandscapeRight);
  EXPECT_EQ(desktop->pixelWidth(), int(portrait.height * 2));
  EXPECT_EQ(desktop->pixelHeight(), int(portrait.width * 2));

  key(SDLK_r, KMOD_LCTRL);
  pump();
  EXPECT_EQ(Device::current().orientation(), Orientation::LandscapeLeft);
  key(SDLK_r, KMOD_LCTRL);
  pump();
  pump();
  EXPECT_EQ(Device::current().orientation(), Orientation::Portrait);
  EXPECT_EQ(desktop->pixelWidth(), int(portrait.width * 2));
}

TEST_F(DesktopWindowTest, WithoutAScaleTheWindowFitsTheDisplayAtEachTurnAndScalesWhenResized) {
  desktop.reset();
  DesktopWindow::Options options;
  options.onClose = [this] { ++closes; };
  std::string error;
  desktop = DesktopWindow::open(options, &error);
  ASSERT_TRUE(desktop) << error;
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  for (Orientation o : {Orientation::Portrait, Orientation::LandscapeRight, Orientation::Portrait}) {
    SCOPED_TRACE(int(o));
    Device::current().setOrientation(o);
    pump();
    pump();
    const Size points = h->window()->bounds().size;
    const double expected = std::min({Screen::main().scale(), usable.w / points.width, usable.h / points.height});
    EXPECT_DOUBLE_EQ(desktop->scale(), expected);
    EXPECT_LE(desktop->pixelWidth(), usable.w);
    EXPECT_LE(desktop->pixelHeight(), usable.h);
    EXPECT_NEAR(desktop->pixelWidth(), points.width * expected, 1);
    EXPECT_NEAR(desktop->pixelHeight(), points.height * expected, 1);
  }
  // Twice as high and wider still: the picture doubles, centred, and clicks land on it.
  auto button = Button::make(Rect(20, 40, 120, 44));
  int taps = 0;
  button->addAction(TouchUpInside, [&](Control&) { ++taps; });
  root->view()->addSubview(button);
  const double before = desktop->scale();
  const int firstWidth = desktop->pixelWidth(), firstHeight = desktop->pixelHeight();
  const int width = desktop->pixelWidth() * 2 + 200, height = desktop->pixelHeight() * 2;
  SDL_SetWindowSize(SDL_GetWindowFromID(desktop->windowId()), width, height);
  pump();
  EXPECT_NEAR(desktop->scale(), 2 * before, 0.01);
  const double s = desktop->scale();
  const int left = (width - int(std::lround(h->window()->bounds().width() * s))) / 2;
  for (int x : {left + int(80 * s), 10}) {
    SDL_Event e{};
    e.button.windowID = desktop->windowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = int(62 * s);
    e.type = SDL_MOUSEBUTTONDOWN;
    SDL_PushEvent(&e);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
  }
  pump();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(desktop->pixelWidth(), width);

  // Back to any earlier size, the first one included, the picture fills the window again.
  for (auto [w, hgt] : {std::pair{width / 3, height / 3}, std::pair{firstWidth, firstHeight}}) {
    SDL_SetWindowSize(SDL_GetWindowFromID(desktop->windowId()), w, hgt);
    pump();
    const Size points = h->window()->bounds().size;
    EXPECT_NEAR(desktop->scale(), std::min(w / points.width, hgt / points.height), 0.01);
  }
  EXPECT_NEAR(desktop->scale(), before, 0.01);
  const auto pixels = desktop->presentedPixels();
  ASSERT_EQ(pixels.size(), size_t(firstWidth) * size_t(firstHeight));
  // The white page reaches the window's corners: no black border.
  for (size_t at : {size_t(1), pixels.size() - 2}) EXPECT_EQ(pixels[at] & 0xffffffu, 0xffffffu) << at;
}

// A turn changes the window's size around its centre and keeps it on the display: a portrait
// window near the right or bottom edge, turned, would otherwise grow past that edge.
TEST_F(DesktopWindowTest, AWindowThatTurnsKeepsItsCentreAndStaysOnTheDisplay) {
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  struct Case {
    double scale;
    int x, y;           // where the portrait window stands
    int wantX, wantY;   // where the landscape one stands (-1: centred where the portrait one was)
  } cases[] = {
      {1, usable.w - 375, 40, usable.w - 667, -1},  // at the right edge: moved back left
      {1, 200, usable.h - 667, -1, -1},             // at the bottom: its centre stays
      {1, 0, 0, 0, 146},                            // at the left edge: moved right, not past it
      {2, 100, 0, 0, usable.h - 750},               // wider than the display: its left edge shows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.x << "," << c.y);
    desktop.reset();
    Device::current().setOrientation(Orientation::Portrait);
    h->settle();
    DesktopWindow::Options options;
    options.scale = c.scale;
    std::string error;
    desktop = DesktopWindow::open(options, &error);
    ASSERT_TRUE(desktop) << error;
    SDL_Window* window = SDL_GetWindowFromID(desktop->windowId());
    SDL_SetWindowPosition(window, c.x, c.y);
    pump();
    const int portraitW = desktop->pixelWidth(), portraitH = desktop->pixelHeight();

    Device::current().setOrientation(Orientation::LandscapeRight);
    pump();
    pump();
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    const int w = desktop->pixelWidth(), hgt = desktop->pixelHeight();
    EXPECT_EQ(w, portraitH);
    EXPECT_EQ(hgt, portraitW);
    EXPECT_EQ(x, c.wantX >= 0 ? c.wantX : c.x + portraitW / 2 - w / 2);
    EXPECT_EQ(y, c.wantY >= 0 ? c.wantY : c.y + portraitH / 2 - hgt / 2);
    if (w <= usable.w && hgt <= usable.h) {
      EXPECT_GE(x, usable.x);
      EXPECT_GE(y, usable.y);
      EXPECT_LE(x + w, usable.x + usable.w);
      EXPECT_LE(y + hgt, usable.y + usable.h);
    }
  }
}

TEST_F(DesktopWindowTest, CtrlQClosesAsTheWindowsCloseButtonDoes) {
  key(SDLK_q);
  pump();
  EXPECT_EQ(closes, 0);
  key(SDLK_q, KMOD_LCTRL);
  pump();
  EXPECT_EQ(closes, 1);
}

TEST_F(DesktopWindowTest, MinimiseAndRestoreAreBackgroundAndForegroundClosingStops) {
  std::vector<std::string> names;
  auto owner = std::make_shared<int>();
  auto& nc = platform::NotificationCenter::defaultCenter();
  for (const char* n : {kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification})
    nc.addObserver(owner, n, [&names, n](const platform::Notification&) { names.push_back(n); });

  windowEvent(SDL_WINDOWEVENT_MINIMIZED);
  pump();
  EXPECT_EQ(Application::shared().state(), ApplicationState::Background);
  windowEvent(SDL_WINDOWEVENT_MINIMIZED);  // twice is still one entry
  windowEvent(SDL_WINDOWEVENT_RESTORED);
  pump();
  EXPECT_EQ(Application::shared().state(), ApplicationState::Active);
  EXPECT_EQ(names, (std::vector<std::string>{kApplicationDidEnterBackgroundNotification,
                                             kApplicationWillEnterForegroundNotification}));

  EXPECT_EQ(closes, 0);
  windowEvent(SDL_WINDOWEVENT_CLOSE);
  pump();
  EXPECT_EQ(closes, 1);
}

TEST_F(DesktopWindowTest, PresentsTheRenderedKeyWindowOnlyWhenTheDisplayMoved) {
  auto box = std::make_shared<View>(Rect(30, 30, 60, 60));
  box->setBackgroundColor(Color::red());
  box->setCornerRadius(12);
  root->view()->addSubview(box);
  h->settle();

  pump();
  const uint64_t afterFirst = desktop->presentCount();
  EXPECT_GE(afterFirst, 1u);
  auto expected = platform::render::renderView(*h->window(), 2);
  ASSERT_TRUE(expected);
  auto shown = desktop->presentedPixels();
  ASSERT_EQ(shown.size(), size_t(expected->pixelWidth()) * expected->pixelHeight());
  cairo_surface_t* cs = expected->surface();
  cairo_surface_flush(cs);
  const int stride = cairo_image_surface_get_stride(cs);
  const unsigned char* data = cairo_image_surface_get_data(cs);
  size_t differing = 0;
  for (int y = 0; y < expected->pixelHeight(); ++y)
    for (int x = 0; x < expected->pixelWidth(); ++x) {
      uint32_t want = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x] & 0xFFFFFF;
      differing += (shown[size_t(y) * expected->pixelWidth() + x] & 0xFFFFFF) != want;
    }
  EXPECT_EQ(differing, 0u);

  // Standing still: no frame.
  for (int i = 0; i < 5; ++i) pump();
  EXPECT_EQ(desktop->presentCount(), afterFirst);

  // A change is presented once.
  box->setBackgroundColor(Color::black());
  pump();
  EXPECT_EQ(desktop->presentCount(), afterFirst + 1);
  pump();
  EXPECT_EQ(desktop->presentCount(), afterFirst + 1);

  // A running animation moves the display every frame until it ends.
  View::animate(1.0, [&] { box->setAlpha(0.2); });
  h->step(0.1);
  pump();
  h->step(0.1);
  pump();
  EXPECT_EQ(desktop->presentCount(), afterFirst + 3);
  h->step(1.0);
  pump();
  const uint64_t settled = desktop->presentCount();
  pump();
  EXPECT_EQ(desktop->presentCount(), settled);
}

TEST_F(DesktopWindowTest, TabTypingAndClicksStayOnTheScreenInFront) {
  auto covered = std::make_shared<TextField>(Rect(20, 40, 200, 40));
  auto coveredToo = std::make_shared<TextField>(Rect(20, 100, 200, 40));
  root->view()->addSubview(covered);
  root->view()->addSubview(coveredToo);
  auto front = std::make_shared<ViewController>();
  front->view()->setBackgroundColor(Color::white());
  auto field = std::make_shared<TextField>(Rect(20, 200, 200, 40));
  front->view()->addSubview(field);
  root->presentViewController(front, false);
  h->settle();

  ASSERT_TRUE(field->becomeFirstResponder());
  for (Uint16 mod : {Uint16(0), Uint16(KMOD_LSHIFT)}) {
    key(SDLK_TAB, mod);  // the only field in front keeps the focus
    pump();
    EXPECT_TRUE(field->isFirstResponder());
  }
  text("typed");
  pump();
  EXPECT_EQ(field->text(), "typed");
  EXPECT_EQ(covered->text(), "");

  // The focus left behind on the covered screen: Tab brings it to the screen in front.
  ASSERT_TRUE(covered->becomeFirstResponder());
  key(SDLK_TAB);
  pump();
  EXPECT_TRUE(field->isFirstResponder());

  // A panel over part of the window: what it leaves in sight of the screen below takes no focus.
  front->view()->setFrame(Rect(0, 150, h->window()->bounds().width(), 300));
  h->settle();
  mouse(SDL_MOUSEBUTTONDOWN, {60, 60});
  mouse(SDL_MOUSEBUTTONUP, {60, 60});
  pump();
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_FALSE(covered->isFirstResponder());
  front->view()->setFrame(h->window()->bounds());

  // Gone the screen in front, Tab goes round the fields it covered.
  front->dismissViewController(false);
  h->settle();
  ASSERT_TRUE(covered->becomeFirstResponder());
  key(SDLK_TAB);
  pump();
  EXPECT_TRUE(coveredToo->isFirstResponder());
}

// A list that fills the screen under the screen's own fields is no layer over them: they are
// clicked and in the Tab cycle; a sheet laid over the whole screen still is one.
TEST_F(DesktopWindowTest, FieldsBesideAListThatFillsTheScreenAreClickedAndTabbed) {
  auto list = std::make_shared<TableView>(root->view()->bounds());
  root->view()->addSubview(list);
  auto search = std::make_shared<TextField>(Rect(20, 40, 200, 40));
  auto other = std::make_shared<TextField>(Rect(20, 100, 200, 40));
  root->view()->addSubview(search);
  root->view()->addSubview(other);
  h->settle();
  EXPECT_EQ(h->window()->frontLayer(), root->view());

  mouse(SDL_MOUSEBUTTONDOWN, {60, 60});
  mouse(SDL_MOUSEBUTTONUP, {60, 60});
  pump();
  EXPECT_TRUE(search->isFirstResponder());
  text("a");
  pump();
  EXPECT_EQ(search->text(), "a");
  key(SDLK_TAB);
  pump();
  EXPECT_TRUE(other->isFirstResponder());
  key(SDLK_TAB);
  pump();
  EXPECT_TRUE(search->isFirstResponder());

  // A sheet over the whole screen, the last on it: the fields below are covered.
  auto sheet = std::make_shared<View>(root->view()->bounds());
  sheet->setBackgroundColor(Color::white());
  auto inSheet = std::make_shared<TextField>(Rect(20, 300, 200, 40));
  sheet->addSubview(inSheet);
  root->view()->addSubview(sheet);
  h->settle();
  EXPECT_EQ(h->window()->frontLayer(), sheet.get());
  key(SDLK_TAB);
  pump();
  EXPECT_TRUE(inSheet->isFirstResponder());
  key(SDLK_TAB);
  pump();
  EXPECT_TRUE(inSheet->isFirstResponder()) << "the only field in front";
}

TEST_F(DesktopWindowTest, EscapeEndsTypingThenTakesOnlyTheCancelOfWhatIsInFront) {
  // What each kind of popup is left as after Escape: an alert or sheet pressed its cancel, an
  // alert without one stays up, a popup does what a touch on its mask does.
  enum class Kind { AlertWithCancel, AlertWithoutCancel, ActionSheet, Popup, PopupKeptByItsMask };
  for (Kind kind : {Kind::AlertWithCancel, Kind::AlertWithoutCancel, Kind::ActionSheet, Kind::Popup,
                    Kind::PopupKeptByItsMask}) {
    SCOPED_TRACE(int(kind));
    auto field = std::make_shared<TextField>(Rect(20, 40, 200, 40));
    root->view()->addSubview(field);
    std::vector<std::string> pressed;
    std::shared_ptr<AlertController> alert;
    std::shared_ptr<Popup> popup;
    auto action = [&](const char* title, AlertActionStyle style) {
      alert->addAction({title, style, [&pressed, title](const AlertAction&) { pressed.push_back(title); }});
    };
    if (kind == Kind::Popup || kind == Kind::PopupKeptByItsMask) {
      Popup::Options options;
      options.dismissOnMaskTouch = kind == Kind::Popup;
      auto content = std::make_shared<View>(Rect(0, 0, 200, 160));
      content->setBackgroundColor(Color::white());
      auto inPopup = std::make_shared<TextField>(Rect(10, 10, 180, 40));
      content->addSubview(inPopup);
      popup = Popup::wrap(content, options);
      popup->show(root->view());
      h->step(1);
      ASSERT_TRUE(inPopup->becomeFirstResponder());
    } else {
      alert = AlertController::make("是否关闭直播？", "", kind == Kind::ActionSheet ? AlertStyle::ActionSheet : AlertStyle::Alert);
      if (kind != Kind::AlertWithoutCancel) action("取消", AlertActionStyle::Cancel);
      action("关闭", kind == Kind::ActionSheet ? AlertActionStyle::Default : AlertActionStyle::Destructive);
      if (kind == Kind::AlertWithoutCancel) action("好", AlertActionStyle::Default);
      root->presentViewController(alert, false);
      h->settle();
      ASSERT_TRUE(field->becomeFirstResponder());  // left focused behind the alert
    }

    key(SDLK_ESCAPE);  // typing ends first, and nothing else
    pump();
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(alert ? h->alert() == alert : popup->superview() != nullptr);

    key(SDLK_ESCAPE);
    pump();
    h->step(1);
    switch (kind) {
      case Kind::AlertWithCancel:
      case Kind::ActionSheet:
        EXPECT_EQ(pressed, std::vector<std::string>{"取消"});
        EXPECT_FALSE(h->alert());
        break;
      case Kind::AlertWithoutCancel:
        EXPECT_TRUE(pressed.empty());
        EXPECT_EQ(h->alert(), alert);
        h->pressAlertButton("好");
        break;
      case Kind::Popup:
        EXPECT_FALSE(popup->isShowing());
        EXPECT_EQ(popup->superview(), nullptr);
        break;
      case Kind::PopupKeptByItsMask:
        EXPECT_TRUE(popup->isShowing());
        popup->dismiss();
        h->step(1);
        break;
    }
    EXPECT_TRUE(root->isVisible());
    field->removeFromSuperview();
  }
}

// Rows of 44 points.
struct WheelRows : TableDataSource {
  int numberOfRows(TableView&, int) override { return 40; }
  TableViewCellPtr cellForRow(TableView& t, IndexPath ip) override {
    auto cell = t.dequeueReusableCell("row");
    if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Default, "row");
    cell->textLabel()->setText("第" + std::to_string(ip.row) + "行");
    return cell;
  }
};

TEST_F(DesktopWindowTest, TheWheelScrollsTheListUnderThePointerWithinItsEnds) {
  auto rows = std::make_shared<WheelRows>();
  auto table = std::make_shared<TableView>(Rect(0, 0, 300, 300));
  table->setDataSource(rows);
  root->view()->addSubview(table);
  // Pages side by side: a notch turns a page, whichever way the wheel goes.
  auto pages = std::make_shared<ScrollView>(Rect(0, 320, 200, 100));
  pages->pagingEnabled = true;
  pages->setContentSize({600, 100});
  root->view()->addSubview(pages);
  h->settle();
  table->layoutIfNeeded();
  const double bottom = table->maximumOffset().y;
  ASSERT_GT(bottom, 1000);

  for (int i = 0; i < 10; ++i) wheel(1, 0, {150, 150});
  pump();
  EXPECT_DOUBLE_EQ(table->contentOffset().y, 10 * ScrollView::kWheelNotchPoints);
  wheel(-3, 0, {150, 150});
  pump();
  EXPECT_DOUBLE_EQ(table->contentOffset().y, 7 * ScrollView::kWheelNotchPoints);
  wheel(-20, 0, {150, 150});  // no further than the top
  pump();
  EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
  wheel(100, 0, {150, 150});  // nor past the last row
  pump();
  EXPECT_DOUBLE_EQ(table->contentOffset().y, bottom);
  wheel(-1, 0, {150, 150}, KMOD_LCTRL);  // Ctrl+wheel pinches, it does not scroll
  pump();
  wheel(-1, 0, {250, 600});  // nothing under the pointer that scrolls
  pump();
  EXPECT_DOUBLE_EQ(table->contentOffset().y, bottom);

  wheel(1, 0, {100, 370});
  pump();
  EXPECT_DOUBLE_EQ(pages->contentOffset().x, 200);
  wheel(0, 5, {100, 370});
  pump();
  EXPECT_DOUBLE_EQ(pages->contentOffset().x, 400);
  wheel(-1, 0, {100, 370});
  pump();
  EXPECT_DOUBLE_EQ(pages->contentOffset().x, 200);
  EXPECT_DOUBLE_EQ(pages->contentOffset().y, 0);
  SDL_SetModState(KMOD_NONE);
}

TEST_F(DesktopWindowTest, AClickCarriesItsCountAndAClickBetweenDrawnKeysTypesTheNearest) {
  struct Counting : View {
    using View::View;
    std::vector<int> counts;
    void touchesBegan(const Touches& t) override { counts.push_back(t.front().tapCount); }
  };
  auto area = std::make_shared<Counting>(Rect(20, 300, 200, 100));
  root->view()->addSubview(area);
  auto field = std::make_shared<TextField>(Rect(20, 40, 200, 40));
  root->view()->addSubview(field);
  h->settle();
  for (Uint8 clicks : {1, 2, 3}) {
    mouse(SDL_MOUSEBUTTONDOWN, {100, 350}, 0, clicks);
    mouse(SDL_MOUSEBUTTONUP, {100, 350}, 0, clicks);
  }
  pump();
  EXPECT_EQ(area->counts, (std::vector<int>{1, 2, 3}));

  ASSERT_TRUE(field->becomeFirstResponder());
  h->settle();
  auto keys = std::dynamic_pointer_cast<DrawnKeyboardView>(Keyboard::shared().drawnKeys());
  ASSERT_TRUE(keys);
  const auto* q = keys->keyLabelled("q");
  const auto* w = keys->keyLabelled("w");
  ASSERT_TRUE(q && w);
  ASSERT_GT(w->frame.minX(), q->frame.maxX());
  // A quarter of the gap from "w", and just below the row: "w".
  const Point gap = keys->convertPointTo({w->frame.minX() - (w->frame.minX() - q->frame.maxX()) / 4,
                                          w->frame.midY()},
                                         nullptr);
  mouse(SDL_MOUSEBUTTONDOWN, gap);
  mouse(SDL_MOUSEBUTTONUP, gap);
  pump();
  EXPECT_EQ(field->text(), "w");
}

TEST_F(DesktopWindowTest, CtrlRShowsANoteWhereTheScreenInFrontKeepsItsWay) {
  struct Upright : ViewController {
    unsigned supportedInterfaceOrientations() const override { return orientation_mask::Portrait; }
  };
  auto upright = std::make_shared<Upright>();
  h->show(upright);
  pump();
  const int width = desktop->pixelWidth();
  EXPECT_EQ(desktop->note(), "");
  const uint64_t before = desktop->presentCount();
  key(SDLK_r, KMOD_LCTRL);
  pump();
  EXPECT_EQ(Device::current().orientation(), Orientation::LandscapeRight);
  EXPECT_EQ(desktop->pixelWidth(), width);  // the screen stands upright
  EXPECT_EQ(desktop->note(), "设备横向（向右），此画面不随之转动");
  EXPECT_GT(desktop->presentCount(), before);  // shown at once
  h->step(1);
  pump();
  EXPECT_NE(desktop->note(), "");
  const uint64_t shown = desktop->presentCount();
  h->step(1.5);
  pump();
  EXPECT_EQ(desktop->note(), "");
  EXPECT_GT(desktop->presentCount(), shown);  // and taken away

  h->show(root);  // a screen that turns: the note only says where
  key(SDLK_r, KMOD_LCTRL);
  pump();
  EXPECT_EQ(desktop->note(), "设备横向（向左）");
}

TEST(DisplayGeneration, LayoutAndDisplayRequestsMoveIt) {
  testsupport::UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  h.window()->addSubview(v);
  h.settle();
  uint64_t g = displayGeneration();
  EXPECT_EQ(displayGeneration(), g);
  v->setNeedsLayout();
  EXPECT_GT(displayGeneration(), g);
  g = displayGeneration();
  v->setNeedsDisplay();
  EXPECT_GT(displayGeneration(), g);
  g = displayGeneration();
  advanceDisplayGeneration();  // a preview frame
  EXPECT_GT(displayGeneration(), g);
}

TEST(Finders, IdentifiersTitlesAndTexts) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 300, 300));
  h.window()->addSubview(root);
  auto live = Button::make(Rect(10, 10, 50, 50));
  live->setIdentifier("btnLive");
  int taps = 0;
  live->addAction(TouchUpInside, [&](Control&) { ++taps; });
  root->addSubview(live);
  auto hidden = std::make_shared<View>(Rect(0, 0, 10, 10));
  hidden->setIdentifier("gone");
  hidden->setHidden(true);
  root->addSubview(hidden);
  h.settle();

  EXPECT_EQ(root->viewWithIdentifier("btnLive"), live.get());
  EXPECT_EQ(root->viewWithIdentifier(""), nullptr);
  EXPECT_EQ(findIdentified(*h.window(), "btnLive"), live.get());
  EXPECT_EQ(findIdentified(*h.window(), "gone"), nullptr);
  EXPECT_TRUE(tapThroughHitTest(findIdentified(*h.window(), "btnLive")));
  EXPECT_EQ(taps, 1);

  // Covered by a view on top: the finger reaches the cover, not the button.
  auto cover = std::make_shared<View>(Rect(0, 0, 100, 100));
  root->addSubview(cover);
  h.settle();
  EXPECT_FALSE(tapThroughHitTest(live.get()));
  EXPECT_EQ(taps, 1);
}

}  // namespace
