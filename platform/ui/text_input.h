#pragma once
// Editable text: a one-line field and a multi-line text view. Both take the keyboard focus,
// ask their delegate before each change, and post a change notification after it. Tests type
// with insertText / deleteBackward / pressReturn, as the keyboard would.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/control.h"
#include "platform/ui/text.h"

namespace platform::ui {

inline constexpr const char* kTextFieldDidChangeNotification = "ui.text_field.did_change";
inline constexpr const char* kTextViewDidChangeNotification = "ui.text_view.did_change";

// A range in characters (Unicode code points).
struct TextRange {
  size_t location = 0, length = 0;
};

// The typing point of an editor that holds the focus: a bar that blinks on the run loop's clock
// (shown steadily for a moment after each change, so it never hides while typing).
class Caret {
 public:
  static constexpr double kBlinkSeconds = 0.5;
  Caret() = default;
  Caret(const Caret&) = delete;
  Caret& operator=(const Caret&) = delete;
  ~Caret() { timer_.invalidate(); }
  bool visible() const { return shown_; }
  void start(View& owner);
  void stop(View& owner);
  void restart(View& owner);

 private:
  dispatch::Timer timer_;
  bool on_ = false, shown_ = false;
};

// Character helpers on UTF-8 text.
size_t characterCount(const std::string& utf8);
// The byte offset where character `position` starts (the text's size from its end on).
size_t byteOffsetOfCharacter(const std::string& utf8, size_t position);
std::string replaceCharacters(const std::string& utf8, TextRange range, const std::string& replacement);
std::string substringCharacters(const std::string& utf8, TextRange range);
// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);
// `position` (in characters; the text's length at most) if a drawn character begins there, else
// where the drawn character around it ends (`forward`) or begins.
size_t characterBoundary(const std::string& utf8, size_t position, bool forward);
// The longest start of `utf8` of at most `characters` characters that ends where a drawn
// character ends (never between a base and its marks, inside a joined sequence or a flag).
std::string cutAtCharacterBoundary(const std::string& utf8, size_t characters);

// Told when typing or a paste meets an editor's maxLength (a paste cut, a key refused): the
// editor and its bound, for the application to say so at once. Nothing is told while unset.
using EditorLimitHandler = std::function<void(View& editor, size_t maxLength)>;
void setEditorLimitHandler(EditorLimitHandler handler);

// What a field and a text view share: a caret, a selection (the caret and an anchor, in
// characters) and the editing commands of a keyboard and its clipboard. Every change of the text
// goes through the editor's replace(), so its delegate (and the limits it keeps) sees each one.
class EditableText {
 public:
  // What an editor holds at most unless told otherwise: far beyond any line a person types, and
  // a bound on what one paste can cost every later tap and key.
  static constexpr size_t kDefaultMaxLength = 4096;

  virtual ~EditableText() = default;
  virtual const std::string& text() const = 0;
  // Replaces a range as the keyboard would (delegate first); the caret follows the replacement.
  virtual bool replace(TextRange range, const std::string& s) = 0;

  // Where typing goes, in characters from the start (0 to the text's length).
  size_t caretPosition() const { return caretPosition_; }
  // The most characters typing and pasting can bring the text to: a paste goes in as far as it
  // fits (up to the last whole character as the text engine draws it: a base and its marks, a
  // joined emoji sequence, a flag), a key beyond it is refused, and either is told (see
  // setEditorLimitHandler). Text set in code is the code's own.
  size_t maxLength = kDefaultMaxLength;
  // Tells the limit handler that something did not fit (for input that an owner refuses whole
  // before it reaches the editor).
  void tellLimitReached();
  // Moves the caret and drops the selection.
  void setCaretPosition(size_t position) { moveCaret(position, false); }
  // Moves the caret; `extending` keeps the selection's other end where it was (Shift with the
  // caret keys, a drag). The caret stands only between drawn characters: a position inside one
  // (after a letter, before its marks) goes on to its far side, the way the caret moves.
  void moveCaret(size_t position, bool extending);
  TextRange selectedRange() const;
  // Widened to whole drawn characters.
  void setSelectedRange(TextRange range);
  void selectAll() { setSelectedRange({0, characterCountOfText()}); }

  // Keyboard input: typed text takes the selection's place or goes in at the caret, a backspace
  // takes the selection or the character before the caret, a delete the one after it.
  bool insertText(const std::string& s);
  bool deleteBackward();
  bool deleteForward();
  // Clipboard text goes in as typing does, through the same limits.
  bool paste(const std::string& s);
  // The selected text for the clipboard; nothing when no text is selected or the editor keeps
  // its text from the clipboard (a password).
  std::optional<std::string> copySelection() const;
  std::optional<std::string> cutSelection();

 protected:
  // The caret or the selection moved (redraw, keep the caret shown).
  virtual void selectionChanged() = 0;
  virtual bool keepsTextFromClipboard() const { return false; }
  // What of the clipboard's text this editor can hold.
  virtual std::string pastable(const std::string& s) const { return s; }
  // After the text changed: the caret at `position`, nothing selected.
  void placeCaretAfterChange(size_t position);
  // What of `s` can take `range`'s place within maxLength: `s` with any bytes that are not
  // UTF-8 repaired, then its start up to a boundary of drawn characters. What did not fit is told.
  std::string fitting(TextRange range, const std::string& s);
  size_t characterCountOfText() const;

 private:
  size_t caretPosition_ = 0, anchor_ = 0;
};

// The presses of a pointer that make one click, a double or a triple click: a press soon after
// the last one and near it counts on, on the run loop's clock (a count the touch brings itself,
// when larger, is taken).
class PressCounter {
 public:
  static constexpr double kIntervalSeconds = 0.5;
  static constexpr double kSlop = 4;
  // The press's count: 1 for a press on its own, 2 for the second of a double click, ...
  int press(const Touch& t);

 private:
  dispatch::Nanos last_{};
  Point at_;
  int count_ = 0;
};

// The layouts editors have made of their text since the start. Each is a pass over the whole
// text, so this is what taps, keys and draws cost whatever the text's length (the draw's own
// layout aside).
size_t editorTextLayouts();

namespace detail {
class EditorLayout;
}

enum class KeyboardType { Default, NumberPad, PhonePad, Email, DecimalPad, ASCII };
enum class ReturnKey { Default, Go, Done, Send, Next, Search };
// The keyboard's look while the editor has the focus (a dark screen asks for a dark one).
enum class KeyboardAppearance { Default, Dark, Light };

class TextField;
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool textFieldShouldChange(TextField&, TextRange, const std::string&) { return true; }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public EditableText {
  PLATFORM_CLASS(TextField, Control)
 public:
  explicit TextField(Rect frame = {});

  const std::string& text() const override { return text_; }
  // In code: no delegate question, no notification; the caret goes to the end.
  void setText(const std::string& t);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p) { placeholder_ = p; setNeedsDisplay(); }
  const Font& font() const { return style_.font; }
  void setFont(const Font& f) { style_.font = f; setNeedsDisplay(); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return style_.alignment; }
  void setTextAlignment(TextAlignment a) { style_.alignment = a; setNeedsDisplay(); }
  bool secureTextEntry = false;
  KeyboardType keyboardType = KeyboardType::Default;
  KeyboardAppearance keyboardAppearance = KeyboardAppearance::Default;
  ReturnKey returnKeyType = ReturnKey::Default;
  bool clearsOnBeginEditing = false;
  // Views shown instead of, and above, the system keyboard.
  ViewPtr inputView, inputAccessoryView;
  // Stands at the field's left; the text starts after it.
  ViewPtr leftView;

  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  bool isEditing() const { return isFirstResponder(); }

  // The return key: asks the delegate; true when it answered yes.
  bool pressReturn();
  bool replace(TextRange range, const std::string& s) override;

  bool canBecomeFirstResponder() const override;
  bool showsKeyboard() const override { return true; }
  ViewPtr keyboardInputView() const override { return inputView; }
  ViewPtr keyboardAccessoryView() const override { return inputAccessoryView; }
  bool canResignFirstResponder() const override;
  void layoutSubviews() override;
  // While editing, a press puts the caret where it lands and a drag selects from there; a double
  // click selects the word under the pointer (as the text engine breaks words: a run of Chinese
  // characters is one), a triple click the whole line. A password selects whole.
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  // A line longer than the field scrolls while editing: the caret always shows, and the text
  // moves only as far as the caret needs.
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  // The caret's bar in the field's coordinates while it shows, else an empty rectangle.
  Rect caretRect() const;
  // The shown text's left edge in the field's coordinates (moved left when scrolled).
  double textOrigin() const;
  // The box of the characters in `range`, in the field's coordinates, as drawn now.
  Rect characterBox(TextRange range) const;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void selectionChanged() override;
  bool keepsTextFromClipboard() const override { return secureTextEntry; }
  std::string pastable(const std::string& s) const override;

 private:
  void changed();
  std::string shownText() const;
  Rect textArea() const;
  // The character position nearest to `x` (the field's coordinates).
  size_t positionAt(double x) const;
  // The word (or run of spaces and marks between words) under `x`.
  TextRange wordAt(double x) const;
  // The shown line, laid out again only when it or the font changed.
  detail::EditorLayout& shownLine() const;
  // Where the shown text starts and the caret stands, across the field's text area `r`: a line
  // longer than the field is moved so that the caret stays in view.
  struct LinePlacement {
    double textX = 0, caretX = 0, textWidth = 0;
    bool scrolls = false;
  };
  LinePlacement placeLine(const Rect& r) const;
  Caret caret_;
  PressCounter presses_;
  mutable std::shared_ptr<detail::EditorLayout> layout_;
  // How far a line longer than the field is scrolled, kept from one draw to the next.
  mutable double scroll_ = 0;
  bool dragging_ = false;
  std::string text_, placeholder_;
  TextStyle style_;
  Color textColor_ = Color::black();
  std::weak_ptr<TextFieldDelegate> delegate_;
};

class TextView;
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool textViewShouldChange(TextView&, TextRange, const std::string&) { return true; }
  virtual void textViewDidChange(TextView&) {}
};

class TextView : public View, public EditableText {
  PLATFORM_CLASS(TextView, View)
 public:
  explicit TextView(Rect frame = {});

  const std::string& text() const override { return text_; }
  // In code: no notification; the caret goes to the end.
  virtual void setText(const std::string& t);
  const Font& font() const { return style_.font; }
  void setFont(const Font& f) { style_.font = f; setNeedsDisplay(); }
  Color textColor() const { return textColor_; }
  void setTextColor(Color c) { textColor_ = c; setNeedsDisplay(); }
  TextAlignment textAlignment() const { return style_.alignment; }
  void setTextAlignment(TextAlignment a) { style_.alignment = a; setNeedsDisplay(); }
  bool editable = true;
  bool selectable = true;
  ReturnKey returnKeyType = ReturnKey::Default;
  KeyboardType keyboardType = KeyboardType::Default;
  KeyboardAppearance keyboardAppearance = KeyboardAppearance::Default;
  Insets textContainerInset{8, 0, 8, 0};
  ViewPtr inputView, inputAccessoryView;

  void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }

  // Taking the focus puts the caret at the text's end.
  bool replace(TextRange range, const std::string& s) override;

  bool canBecomeFirstResponder() const override;
  bool showsKeyboard() const override { return editable; }
  ViewPtr keyboardInputView() const override { return inputView; }
  ViewPtr keyboardAccessoryView() const override { return inputAccessoryView; }
  bool canResignFirstResponder() const override;
  // As a field's: a press places the caret, a drag selects, a double click selects a word, a
  // triple click the line (between breaks).
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  // Text taller than the view scrolls while editing: the caret's line always shows, and the
  // text moves only as far as the caret needs.
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  Rect caretRect() const;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  void selectionChanged() override;

 private:
  Rect textRect() const;
  // The typing point's box within the text area `r`, before any scrolling.
  Rect caretBox(const Rect& r) const;
  Rect pointBox(const Rect& r, size_t position) const;
  // How far the text is scrolled up now (kept, then moved as far as the caret needs).
  double scrollFor(const Rect& r) const;
  size_t positionAt(Point p) const;
  // The word, or the line between breaks, under `p`.
  TextRange wordAt(Point p) const;
  TextRange lineAt(Point p) const;
  // The text laid out across the text area `r`, again only when it, the font or the width changed.
  detail::EditorLayout& laidOut(const Rect& r) const;
  Caret caret_;
  PressCounter presses_;
  mutable std::shared_ptr<detail::EditorLayout> layout_;
  mutable double scroll_ = 0;
  bool dragging_ = false;
  std::string text_;
  TextStyle style_;
  Color textColor_ = Color::black();
  std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace platform::ui
