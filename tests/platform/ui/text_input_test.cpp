#include <glib.h>
#include <gtest/gtest.h>

#include "platform/store/notification_center.h"
#include "platform/ui/drawn_keyboard.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/ui/text_input.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

struct FieldDelegate : TextFieldDelegate {
  std::vector<std::string> log;
  size_t maxChars = 100;
  bool textFieldShouldChange(TextField& f, TextRange r, const std::string& s) override {
    log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
    return characterCount(replaceCharacters(f.text(), r, s)) <= maxChars;
  }
  void textFieldDidBeginEditing(TextField&) override { log.push_back("begin"); }
  void textFieldDidEndEditing(TextField&) override { log.push_back("end"); }
  bool textFieldShouldReturn(TextField& f) override {
    log.push_back("return");
    f.resignFirstResponder();
    return true;
  }
};

TEST(TextInput, FieldAsksItsDelegateInCharactersAndPostsChanges) {
  testsupport::UiHarness h;
  auto field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
  h.window()->addSubview(field);
  auto d = std::make_shared<FieldDelegate>();
  d->maxChars = 3;
  field->setDelegate(d);
  int posts = 0;
  auto owner = std::make_shared<int>(0);
  platform::NotificationCenter::defaultCenter().addObserver(owner, kTextFieldDidChangeNotification,
                                                            [&](const platform::Notification& n) {
                                                              if (n.object == field.get()) ++posts;
                                                            });
  h.type(*field, "弹幕ab");
  EXPECT_EQ(field->text(), "弹幕a");
  EXPECT_EQ(posts, 3);
  EXPECT_TRUE(field->deleteBackward());
  EXPECT_EQ(field->text(), "弹幕");
  EXPECT_EQ(d->log[0], "begin");
  EXPECT_EQ(d->log[1], "change 0,0 '弹'");
  EXPECT_EQ(d->log.back(), "change 2,1 ''");
  field->setText("code");  // in code: no question, no post
  EXPECT_EQ(posts, 4);
  EXPECT_TRUE(field->pressReturn());
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(d->log.back(), "end");
}

TEST(TextInput, KeyboardShowsWithTheFirstEditorAndHidesWithTheLast) {
  testsupport::UiHarness h;
  auto a = std::make_shared<TextField>(Rect(0, 0, 100, 30));
  auto b = std::make_shared<TextView>(Rect(0, 40, 100, 100));
  h.window()->addSubview(a);
  h.window()->addSubview(b);
  std::vector<std::string> events;
  auto owner = std::make_shared<int>(0);
  auto& nc = platform::NotificationCenter::defaultCenter();
  for (const char* name : {kKeyboardDidShowNotification, kKeyboardDidHideNotification})
    nc.addObserver(owner, name, [&events, name](const platform::Notification& n) {
      events.push_back(std::string(name) + " " + std::to_string(platform::intValue(n.userInfo["frame"]["height"])));
    });
  EXPECT_TRUE(a->becomeFirstResponder());
  EXPECT_TRUE(b->becomeFirstResponder());  // focus moves; the keyboard stays up
  EXPECT_FALSE(a->isFirstResponder());
  EXPECT_TRUE(h.window()->endEditing(true));
  EXPECT_EQ(events, (std::vector<std::string>{std::string(kKeyboardDidShowNotification) + " 216",
                                               std::string(kKeyboardDidHideNotification) + " 216"}));
  EXPECT_FALSE(Keyboard::shared().isVisible());
  // A field taps into focus; hiding it takes the focus away.
  h.tap(a.get());
  EXPECT_TRUE(a->isFirstResponder());
  a->setHidden(true);
  EXPECT_EQ(View::currentFirstResponder(), nullptr);
}

TEST(TextInput, KeyboardFrameCoversInputAndAccessoryViewsAndFollowsAReload) {
  testsupport::UiHarness h;
  Rect s = Screen::main().bounds();
  auto field = std::make_shared<TextField>(Rect(0, 0, 100, 30));
  h.window()->addSubview(field);
  auto keys = std::make_shared<View>(Rect(0, 0, 10, 100));
  auto accessory = std::make_shared<View>(Rect(0, 0, 10, 40));
  field->inputView = keys;
  field->inputAccessoryView = accessory;
  std::vector<std::string> events;
  auto owner = std::make_shared<int>(0);
  auto& nc = platform::NotificationCenter::defaultCenter();
  for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                           kKeyboardWillHideNotification, kKeyboardDidHideNotification})
    nc.addObserver(owner, name, [&events, name](const platform::Notification& n) {
      const auto& f = n.userInfo["frame"];
      events.push_back(std::string(name) + " " + std::to_string(platform::intValue(f["y"])) + " " +
                       std::to_string(platform::intValue(f["height"])));
    });
  auto expect = [&](const char* will, const char* did, double y, double height) {
    std::string tail = " " + std::to_string(static_cast<int>(y)) + " " + std::to_string(static_cast<int>(height));
    EXPECT_EQ(events, (std::vector<std::string>{will + tail, did + tail}));
    events.clear();
  };

  ASSERT_TRUE(field->becomeFirstResponder());
  expect(kKeyboardWillShowNotification, kKeyboardDidShowNotification, s.height() - 140, 140);
  EXPECT_EQ(Keyboard::shared().frame(), Rect(0, s.height() - 140, s.width(), 140));
  EXPECT_EQ(keys->superview(), h.window().get());
  EXPECT_EQ(keys->frame(), Rect(0, s.height() - 100, s.width(), 100));
  EXPECT_EQ(accessory->superview(), h.window().get());
  EXPECT_EQ(accessory->frame(), Rect(0, s.height() - 140, s.width(), 40));

  // Back to the system keyboard while focused: the frame is posted again.
  field->inputView = nullptr;
  field->reloadInputViews();
  expect(kKeyboardWillShowNotification, kKeyboardDidShowNotification, s.height() - 256, 256);
  EXPECT_EQ(keys->superview(), nullptr);
  EXPECT_EQ(accessory->frame(), Rect(0, s.height() - 256, s.width(), 40));

  ASSERT_TRUE(field->resignFirstResponder());
  expect(kKeyboardWillHideNotification, kKeyboardDidHideNotification, s.height(), 256);
  EXPECT_EQ(accessory->superview(), nullptr);  // the keyboard put it there
  EXPECT_EQ(Keyboard::shared().frame(), Rect());
  // Unfocused, a reload changes nothing.
  field->reloadInputViews();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(Keyboard::shared().isVisible());

  // An accessory already on screen stays in its view and waits below the screen.
  auto bar = std::make_shared<View>(Rect(0, s.height(), s.width(), 40));
  h.window()->addSubview(bar);
  field->inputAccessoryView = bar;
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(bar->frame(), Rect(0, s.height() - 256, s.width(), 40));
  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_EQ(bar->superview(), h.window().get());
  EXPECT_EQ(bar->frame(), Rect(0, s.height(), s.width(), 40));
}

TEST(TextInput, DrawnKeysFillTheKeyboardFrameAndTypeIntoTheFocusedEditor) {
  testsupport::UiHarness h;
  Keyboard::shared().setDrawsKeys(true);
  const Rect s = Screen::main().bounds();
  auto delegate = std::make_shared<FieldDelegate>();
  auto field = std::make_shared<TextField>(Rect(0, 0, 100, 30));
  field->returnKeyType = ReturnKey::Send;
  field->setDelegate(delegate);
  auto note = std::make_shared<TextView>(Rect(0, 40, 100, 60));
  auto emoticons = std::make_shared<View>(Rect(0, 0, 10, 180));
  auto withOwnKeys = std::make_shared<TextField>(Rect(0, 110, 100, 30));
  withOwnKeys->inputView = emoticons;
  for (auto v : std::initializer_list<ViewPtr>{field, note, withOwnKeys}) h.window()->addSubview(v);

  ASSERT_TRUE(field->becomeFirstResponder());
  auto keys = std::dynamic_pointer_cast<DrawnKeyboardView>(Keyboard::shared().drawnKeys());
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->superview(), h.window().get());
  EXPECT_EQ(keys->frame(), Keyboard::shared().frame());
  EXPECT_EQ(keys->frame().maxY(), s.height());
  EXPECT_TRUE(keys->keyLabelled("发送"));
  h.settle();
  h.snapshot("platform_drawn_keyboard");
  // Clicks on the keys, through the window as a pointer would.
  auto click = [&](const std::string& label) {
    const auto* key = keys->keyLabelled(label);
    ASSERT_TRUE(key) << label;
    h.window()->tap(keys->convertPointTo(key->frame.center(), nullptr));
  };
  for (const char* label : {"h", "i", "⇧", "A", "a", "⌫", "123", "7", "空格"}) click(label);
  EXPECT_EQ(field->text(), "hiA7 ");
  click("发送");
  EXPECT_NE(std::find(delegate->log.begin(), delegate->log.end(), "return"), delegate->log.end());
  EXPECT_FALSE(Keyboard::shared().drawnKeys());  // the field let the focus go

  // A text view's return key is a new line; a field with keys of its own gets no drawn keys.
  ASSERT_TRUE(note->becomeFirstResponder());
  keys = std::dynamic_pointer_cast<DrawnKeyboardView>(Keyboard::shared().drawnKeys());
  ASSERT_TRUE(keys);
  click("换行");
  EXPECT_EQ(note->text(), "\n");
  ASSERT_TRUE(withOwnKeys->becomeFirstResponder());
  EXPECT_FALSE(Keyboard::shared().drawnKeys());
  EXPECT_EQ(emoticons->superview(), h.window().get());
  EXPECT_EQ(keys->superview(), nullptr);
}

TEST(TextInput, TextViewDelegateSeesEveryEditAndCanRefuse) {
  struct D : TextViewDelegate {
    int changes = 0;
    bool textViewShouldChange(TextView&, TextRange, const std::string& s) override { return s != "\n"; }
    void textViewDidChange(TextView&) override { ++changes; }
  };
  testsupport::UiHarness h;
  auto tv = std::make_shared<TextView>(Rect(0, 0, 100, 100));
  auto d = std::make_shared<D>();
  tv->setDelegate(d);
  h.window()->addSubview(tv);
  EXPECT_TRUE(tv->insertText("公告"));
  EXPECT_FALSE(tv->insertText("\n"));
  EXPECT_EQ(tv->text(), "公告");
  EXPECT_EQ(d->changes, 1);
  EXPECT_EQ(replaceCharacters("a公b", {1, 1}, "XY"), "aXYb");
  EXPECT_EQ(substringCharacters("a公b", {1, 5}), "公b");
}

}  // namespace

namespace {

// Whether the last display pass painted the caret's bar.
bool paintsCaret(View& editor, const Rect& caret) {
  editor.displayIfNeeded();
  for (const auto& op : editor.lastDrawing())
    if (op.kind == DrawOp::FillRect && op.rect == caret) return true;
  return false;
}

}  // namespace

TEST(TextInput, CaretBlinksAtTheTypingPointOnlyWhileEditing) {
  testsupport::UiHarness h;
  auto field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
  h.window()->addSubview(field);
  EXPECT_TRUE(field->caretRect().isEmpty());
  h.type(*field, "ab");
  Rect shown = field->caretRect();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_NEAR(shown.x(), 4 + measureLine("ab", field->font()).width, 0.01);
  EXPECT_TRUE(paintsCaret(*field, shown));
  // Off and on again each half second of the run loop's clock.
  h.step(Caret::kBlinkSeconds);
  EXPECT_TRUE(field->caretRect().isEmpty());
  EXPECT_FALSE(paintsCaret(*field, shown));
  h.step(Caret::kBlinkSeconds);
  EXPECT_EQ(field->caretRect(), shown);
  // Typing shows it at once, after the new text.
  h.step(Caret::kBlinkSeconds);
  field->insertText("c");
  EXPECT_NEAR(field->caretRect().x(), 4 + measureLine("abc", field->font()).width, 0.01);
  field->resignFirstResponder();
  h.step(Caret::kBlinkSeconds * 3);
  EXPECT_TRUE(field->caretRect().isEmpty());
}

// An empty field's caret stands where typing will go and the placeholder moves aside for it.
TEST(TextInput, TheCaretOfAnEmptyFieldStandsBeforeItsPlaceholder) {
  testsupport::UiHarness h;
  for (TextAlignment alignment : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
    SCOPED_TRACE(int(alignment));
    auto field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
    field->setPlaceholder("请输入房间标题");
    field->setTextAlignment(alignment);
    h.window()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    const Rect caret = field->caretRect();
    ASSERT_FALSE(caret.isEmpty());
    field->setNeedsDisplay();
    field->displayIfNeeded();
    const double width = measureLine("请输入房间标题", field->font()).width;
    for (const auto& op : field->lastDrawing()) {
      if (op.kind != DrawOp::DrawText) continue;
      // Where the placeholder's glyphs stand within the rectangle it is drawn in.
      const double start = alignment == TextAlignment::Left     ? op.rect.x()
                           : alignment == TextAlignment::Center ? op.rect.midX() - width / 2
                                                                : op.rect.maxX() - width;
      if (alignment == TextAlignment::Right) EXPECT_LE(start + width, caret.x());
      else EXPECT_GE(start, caret.maxX());
    }
    field->removeFromSuperview();
  }
}

TEST(TextInput, LongTextScrollsToKeepTheCaretInView) {
  testsupport::UiHarness h;
  auto field = std::make_shared<TextField>(Rect(0, 0, 120, 30));
  h.window()->addSubview(field);
  const std::string line = "一行很长很长的弹幕文字一直写到框外面去";
  ASSERT_GT(measureLine(line, field->font()).width, 120);
  h.type(*field, line);
  Rect caret = field->caretRect();
  EXPECT_LE(caret.maxX(), 120 - 4);
  EXPECT_GT(caret.x(), 100);
  // The line's end is drawn next to the caret: the text ends at the caret, not at the start.
  field->setNeedsDisplay();
  field->displayIfNeeded();
  bool rightAligned = false;
  for (const auto& op : field->lastDrawing())
    if (op.kind == DrawOp::DrawText) rightAligned = op.rect.maxX() <= caret.x() + 0.01;
  EXPECT_TRUE(rightAligned);

  auto view = std::make_shared<TextView>(Rect(0, 0, 120, 60));
  h.window()->addSubview(view);
  h.type(*view, "第一行\n第二行\n第三行\n第四行\n第五行");
  caret = view->caretRect();
  ASSERT_FALSE(caret.isEmpty());
  EXPECT_LE(caret.maxY(), 60 - view->textContainerInset.bottom + 0.01);
  EXPECT_GE(caret.y(), view->textContainerInset.top);
  view->insertText("\n");
  EXPECT_NEAR(view->caretRect().x(), 5, 0.01) << "at the start of the new line";
  EXPECT_LE(view->caretRect().maxY(), 60 - view->textContainerInset.bottom + 0.01);
}

// A text view takes the caret keys as a field does: typing and backspace act where the caret
// stands, and the bar is drawn there, on its line.
TEST(TextInput, TextViewEditsAtItsCaret) {
  testsupport::UiHarness h;
  auto view = std::make_shared<TextView>(Rect(0, 0, 200, 100));
  h.window()->addSubview(view);
  h.type(*view, "公告第一行\n第二行");
  EXPECT_EQ(view->caretPosition(), characterCount(view->text()));
  const Rect atEnd = view->caretRect();
  struct Step {
    size_t moveTo;
    const char* typed;  // nullptr: a backspace
    const char* text;
    size_t caret;
  } steps[] = {
      {2, "的", "公告的第一行\n第二行", 3},
      {3, nullptr, "公告第一行\n第二行", 2},
      {0, nullptr, "公告第一行\n第二行", 0},  // nothing before the start
      {0, "【", "【公告第一行\n第二行", 1},
      {100, "。", "【公告第一行\n第二行。", 11},  // past the end: at the end
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.text);
    view->setCaretPosition(s.moveTo);
    if (s.typed) view->insertText(s.typed);
    else view->deleteBackward();
    EXPECT_EQ(view->text(), s.text);
    EXPECT_EQ(view->caretPosition(), s.caret);
  }
  // On the first line, after its first character: above and left of the end's caret.
  view->setCaretPosition(1);
  const Rect moved = view->caretRect();
  ASSERT_FALSE(moved.isEmpty());
  EXPECT_LT(moved.y(), atEnd.y());
  EXPECT_NEAR(moved.x(), 5 + measureLine("【", view->font()).width, 0.5);
  EXPECT_TRUE(paintsCaret(*view, moved));
  view->setText("新公告");
  EXPECT_EQ(view->caretPosition(), 3u);
}

namespace {

// A press and a release at a point of the editor (its own coordinates), through the window as
// the pointer gives them.
void clickAt(testsupport::UiHarness& h, View& editor, Point p) {
  const Point at = editor.convertPointTo(p, nullptr);
  h.window()->touchDown(at);
  h.window()->touchUp(at);
}

std::string repeated(const std::string& piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

}  // namespace

// A tap lands the caret where the line's own measure says, on the boundary nearest the pointer.
TEST(TextInput, ATapPutsTheCaretOnTheNearestBoundary) {
  testsupport::UiHarness h;
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  h.window()->addSubview(field);
  const std::string text = "弹幕ab 测试";
  h.type(*field, text);
  const size_t n = characterCount(text);
  for (size_t k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    const double from = measureLine(substringCharacters(text, {0, k}), field->font()).width;
    const double to = measureLine(substringCharacters(text, {0, k + 1}), field->font()).width;
    h.step(1);  // each press on its own, no double click
    clickAt(h, *field, {field->textOrigin() + from + (to - from) * 0.25, 15});
    EXPECT_EQ(field->caretPosition(), k);
    h.step(1);
    clickAt(h, *field, {field->textOrigin() + from + (to - from) * 0.75, 15});
    EXPECT_EQ(field->caretPosition(), k + 1);
  }
}

// However long the text, a tap, a key and a draw lay its line out once at most: the cost of
// each follows the text, never the text times itself.
TEST(TextInput, ATapAKeyAndADrawInALongFieldLayTheLineOutOnceAtMost) {
  testsupport::UiHarness h;
  for (bool password : {false, true}) {
    SCOPED_TRACE(password);
    auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
    field->secureTextEntry = password;
    field->maxLength = 20000;
    h.window()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setText(repeated("直播a", 5333) + "直");
    ASSERT_EQ(characterCount(field->text()), 16000u);
    h.settle();
    field->displayIfNeeded();

    size_t before = editorTextLayouts();
    h.step(1);
    clickAt(h, *field, {150, 15});
    EXPECT_LE(editorTextLayouts() - before, 1u) << "a tap";
    EXPECT_GT(field->caretPosition(), 15000u) << "the line scrolled to its end stays there";
    EXPECT_LT(field->caretPosition(), 16000u);

    before = editorTextLayouts();
    EXPECT_TRUE(field->insertText("x"));
    EXPECT_LE(editorTextLayouts() - before, 1u) << "a key";

    before = editorTextLayouts();
    field->setNeedsDisplay();
    field->displayIfNeeded();
    size_t drawn = 0;
    for (const auto& op : field->lastDrawing()) drawn += op.kind == DrawOp::DrawText;
    EXPECT_EQ(editorTextLayouts() - before, 0u) << "a draw measures nothing again";
    EXPECT_EQ(drawn, 1u);
    field->removeFromSuperview();
  }
}

// A double click selects the word under the pointer (the text engine's words, so a run of
// Chinese characters gives the words it breaks it into), a triple click the line; presses far
// apart in time or place stay single.
TEST(TextInput, ADoubleClickSelectsAWordAndATripleClickTheLine) {
  testsupport::UiHarness h;
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  h.window()->addSubview(field);
  h.type(*field, "hello world 直播");
  auto charAt = [&](size_t k) {
    const Rect box = field->characterBox({k, 1});
    return Point{box.midX(), 15};
  };
  struct Case {
    size_t character;
    const char* word;  // nullptr: within the run of Chinese, as the text engine breaks it
  } cases[] = {{1, "hello"}, {8, "world"}, {5, " "}, {12, nullptr}, {13, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    h.step(1);
    clickAt(h, *field, charAt(c.character));
    h.step(0.2);
    clickAt(h, *field, charAt(c.character));
    const TextRange selected = field->selectedRange();
    if (c.word) {
      EXPECT_EQ(substringCharacters(field->text(), selected), c.word);
    } else {
      EXPECT_LE(selected.location, c.character);
      EXPECT_GT(selected.location + selected.length, c.character);
      EXPECT_GE(selected.location, 12u);
      EXPECT_LE(selected.location + selected.length, 14u);
    }
  }
  h.step(1);
  for (int press = 0; press < 3; ++press) {
    h.step(0.1);
    clickAt(h, *field, charAt(8));
  }
  EXPECT_EQ(field->selectedRange().length, characterCount(field->text())) << "a triple click";

  // Too slow, or too far apart: a caret, no selection.
  h.step(1);
  clickAt(h, *field, charAt(1));
  h.step(PressCounter::kIntervalSeconds + 0.1);
  clickAt(h, *field, charAt(1));
  EXPECT_EQ(field->selectedRange().length, 0u);
  h.step(1);
  clickAt(h, *field, charAt(1));
  h.step(0.1);
  clickAt(h, *field, charAt(8));
  EXPECT_EQ(field->selectedRange().length, 0u);

  // A password's words are not shown: a double click takes it whole.
  field->secureTextEntry = true;
  h.step(1);
  clickAt(h, *field, charAt(8));
  h.step(0.1);
  clickAt(h, *field, charAt(8));
  EXPECT_EQ(field->selectedRange().length, characterCount(field->text()));
  EXPECT_FALSE(field->copySelection());

  // A text view: the word, then the line between breaks.
  auto view = std::make_shared<TextView>(Rect(0, 40, 300, 120));
  h.window()->addSubview(view);
  h.type(*view, "公告第一行\nsecond line here");
  const Rect here = view->caretRect();  // at the end, on the second line
  const Point onSecond{
      here.x() - measureLine("ere", view->font()).width - measureLine("h", view->font()).width / 2, here.midY()};
  h.step(1);
  clickAt(h, *view, onSecond);
  h.step(0.1);
  clickAt(h, *view, onSecond);
  EXPECT_EQ(substringCharacters(view->text(), view->selectedRange()), "here");
  h.step(0.1);
  clickAt(h, *view, onSecond);
  EXPECT_EQ(substringCharacters(view->text(), view->selectedRange()), "second line here");
}

// Typing and pasting stop at the editor's bound: a paste goes in as far as it fits, a key beyond
// it is refused, and room made by a deletion takes typing again.
TEST(TextInput, TypingAndPastingStopAtTheEditorsBound) {
  testsupport::UiHarness h;
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  auto view = std::make_shared<TextView>(Rect(0, 40, 300, 120));
  h.window()->addSubview(field);
  h.window()->addSubview(view);
  for (EditableText* editor : std::initializer_list<EditableText*>{field.get(), view.get()}) {
    dynamic_cast<View*>(editor)->becomeFirstResponder();
    EXPECT_TRUE(editor->paste(repeated("弹", 1u << 20)));
    EXPECT_EQ(characterCount(editor->text()), EditableText::kDefaultMaxLength);
    EXPECT_FALSE(editor->insertText("a"));
    editor->setCaretPosition(10);
    EXPECT_TRUE(editor->deleteBackward());
    EXPECT_TRUE(editor->paste("幕幕"));
    EXPECT_EQ(substringCharacters(editor->text(), {8, 3}), "弹幕弹") << "as much as fits";
    editor->setSelectedRange({0, 3});
    EXPECT_TRUE(editor->paste("abcdef"));
    EXPECT_EQ(substringCharacters(editor->text(), {0, 4}), "abc弹") << "as many as were replaced";
    EXPECT_EQ(characterCount(editor->text()), EditableText::kDefaultMaxLength);
  }
}

namespace {

// What does not fit is told at once (a paste cut, a key refused; a paste that fits is not), and
// a cut ends between drawn characters: never between a base and its mark, inside a joined emoji
// sequence or inside a flag. Bytes that are not UTF-8 are repaired before they go in.
TEST(TextInput, WhatDoesNotFitIsToldAndCutBetweenDrawnCharacters) {
  testsupport::UiHarness h;
  std::vector<std::pair<View*, size_t>> told;
  setEditorLimitHandler([&](View& editor, size_t most) { told.emplace_back(&editor, most); });
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  auto view = std::make_shared<TextView>(Rect(0, 40, 300, 120));
  h.window()->addSubview(field);
  h.window()->addSubview(view);
  for (EditableText* editor : std::initializer_list<EditableText*>{field.get(), view.get()}) {
    auto* asView = dynamic_cast<View*>(editor);
    asView->becomeFirstResponder();
    told.clear();
    EXPECT_TRUE(editor->paste(repeated("a", 4000)));
    EXPECT_TRUE(told.empty()) << "it fits";
    EXPECT_TRUE(editor->paste(repeated("b", 1000)));
    EXPECT_EQ(characterCount(editor->text()), EditableText::kDefaultMaxLength);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(asView, EditableText::kDefaultMaxLength));
    EXPECT_FALSE(editor->insertText("c"));
    EXPECT_EQ(told.size(), 2u) << "a key at the bound";

    struct Case {
      const char* what;
      std::string pasted, kept;
    };
    const std::string e = "e\u0301", family = "\U0001F468\u200D\U0001F469\u200D\U0001F467", flag = "\U0001F1E8\U0001F1F3";
    const Case cases[] = {
        {"a combining mark", "x" + e + e, "x" + e},
        {"a joined emoji sequence", "x" + family, "x"},
        {"a flag", "x" + flag + flag, "x" + flag},
        {"whole characters that fit", e + flag, e + flag},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      editor->selectAll();
      editor->deleteBackward();
      editor->maxLength = 4;
      EXPECT_TRUE(editor->paste(c.pasted));
      EXPECT_EQ(editor->text(), c.kept);
    }
    editor->selectAll();
    editor->deleteBackward();
    editor->maxLength = EditableText::kDefaultMaxLength;
    EXPECT_TRUE(editor->paste(std::string("a\xff\xc3(b\xe5\xbc", 7)));
    EXPECT_TRUE(g_utf8_validate(editor->text().data(), static_cast<gssize>(editor->text().size()), nullptr));
    EXPECT_EQ(editor->text().front(), 'a');
    EXPECT_NE(editor->text().find("(b"), std::string::npos);
  }
  setEditorLimitHandler(nullptr);
}

// The caret and the selection take a letter and its marks as one: a step into one goes on to
// its far side, a selection that cuts one takes it whole.
TEST(TextInput, TheCaretAndTheSelectionMoveOverALetterAndItsMarksAsOne) {
  testsupport::UiHarness h;
  auto field = std::make_shared<TextField>(Rect(0, 0, 300, 30));
  h.window()->addSubview(field);
  field->setText("xe\u0301\u0302y");  // x, e with two marks, y: characters 0 to 4, end 5
  field->setCaretPosition(4);
  field->moveCaret(3, false);
  EXPECT_EQ(field->caretPosition(), 1u) << "a step back from before y lands before e";
  field->moveCaret(2, false);
  EXPECT_EQ(field->caretPosition(), 4u) << "a step on from before e lands after its marks";
  field->setCaretPosition(0);
  field->moveCaret(2, true);
  EXPECT_EQ(field->selectedRange().location, 0u);
  EXPECT_EQ(field->selectedRange().length, 4u) << "a selection extended into the letter takes it whole";
  field->setSelectedRange({2, 1});
  EXPECT_EQ(field->selectedRange().location, 1u);
  EXPECT_EQ(field->selectedRange().length, 3u);
  EXPECT_EQ(field->copySelection().value_or(""), "e\u0301\u0302");
  // Plain text moves character by character as before.
  field->setText("abc");
  field->setCaretPosition(1);
  field->moveCaret(2, false);
  EXPECT_EQ(field->caretPosition(), 2u);
}

}  // namespace
