#pragma once
// Editable text: a one-line field and a multi-line text view. Both take the keyboard focus,
// ask their delegate before each change, and post a change notification after it. Tests type
// with insertText / deleteBackward / pressReturn, as the keyboard would.

#include <memory>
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
std::string replaceCharacters(const std::string& utf8, TextRange range, const std::string& replacement);
std::string substringCharacters(const std::string& utf8, TextRange range);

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

class TextField : public Control {
  PLATFORM_CLASS(TextField, Control)
 public:
  explicit TextField(Rect frame = {});

  const std::string& text() const { return text_; }
  void setText(const std::string& t);  // in code: no delegate question, no notification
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
  ViewPtr leftView;

  void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  bool isEditing() const { return isFirstResponder(); }

  // Keyboard input at the caret: typed text goes in before it, a backspace takes the character
  // before it.
  bool insertText(const std::string& s);
  bool deleteBackward();
  // Where typing goes, in characters from the start (0 to the text's length). Setting the text
  // puts the caret at its end.
  size_t caretPosition() const { return caretPosition_; }
  void setCaretPosition(size_t position);
  // The return key: asks the delegate; true when it answered yes.
  bool pressReturn();
  // Replaces a range as the keyboard would (delegate first).
  bool replace(TextRange range, const std::string& s);

  bool canBecomeFirstResponder() const override;
  bool showsKeyboard() const override { return true; }
  ViewPtr keyboardInputView() const override { return inputView; }
  ViewPtr keyboardAccessoryView() const override { return inputAccessoryView; }
  bool canResignFirstResponder() const override;
  void touchesEnded(const Touches& t) override;
  // A line longer than the field shows its end while editing, where the caret is.
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  // The caret's bar in the field's coordinates while it shows, else an empty rectangle.
  Rect caretRect() const;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  void changed();
  std::string shownText() const;
  // Where the shown text starts and the caret stands, across the field's text area `r`: a line
  // longer than the field is moved so that the caret stays in view.
  struct LinePlacement {
    double textX = 0, caretX = 0, textWidth = 0;
  };
  LinePlacement placeLine(const Rect& r) const;
  Caret caret_;
  size_t caretPosition_ = 0;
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

class TextView : public View {
  PLATFORM_CLASS(TextView, View)
 public:
  explicit TextView(Rect frame = {});

  const std::string& text() const { return text_; }
  virtual void setText(const std::string& t);  // in code: no notification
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

  // Keyboard input at the caret, as in a field: typed text goes in before it, a backspace takes
  // the character before it.
  bool insertText(const std::string& s);
  bool deleteBackward();
  // Where typing goes, in characters from the start (0 to the text's length). Setting the text,
  // or taking the focus, puts the caret at its end.
  size_t caretPosition() const { return caretPosition_; }
  void setCaretPosition(size_t position);
  bool replace(TextRange range, const std::string& s);

  bool canBecomeFirstResponder() const override;
  bool showsKeyboard() const override { return editable; }
  ViewPtr keyboardInputView() const override { return inputView; }
  ViewPtr keyboardAccessoryView() const override { return inputAccessoryView; }
  bool canResignFirstResponder() const override;
  void touchesEnded(const Touches& t) override;
  // Text taller than the view scrolls up while editing, so the caret's line stays in view.
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  Rect caretRect() const;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  Rect textRect() const;
  // The typing point's box within the text area `r`, before any scrolling.
  Rect caretBox(const Rect& r) const;
  Caret caret_;
  size_t caretPosition_ = 0;
  std::string text_;
  TextStyle style_;
  Color textColor_ = Color::black();
  std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace platform::ui
