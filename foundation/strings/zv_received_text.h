#pragma once
// Texts that strangers wrote (viewers' lines and names, gift names, rank entries, lottery
// winners, the platform's names, titles, notices and error texts), made safe to lay out: valid
// UTF-8, bounded to a number of characters from the settings, on one line, without the
// controls that would turn the application's own words around them, and isolated where a line
// joins them with the application's words. Every place that shows such a text goes through
// here; the cost of each call grows with the limit, not with the text.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace zv::received {

enum class Field {
  Chat,       // a chat line's text
  Name,       // a nickname, a rank or any short field of a stranger's
  GiftName,   // a gift's name
  Broadcast,  // a notice or a broadcast line
};

class Text;

// The text made ready to show in the field: bounded(text, field) as a Text.
Text shown(std::string_view text, Field field);
// The same, with the HTML character references ("&amp;", "&#20027;") decoded as the text is
// read, so the bound holds for the decoded characters and a reference costs a few bytes.
// *cut (when given) tells whether the text did not fit.
Text decoded(std::string_view text, Field field, bool* cut = nullptr);
// Two shown texts on one line with the application's own separator between them ("a-b"); the
// first alone when the second is empty.
Text joined(const Text& first, std::string_view separator, const Text& second);

// A text from outside that the intake made ready to show. Only shown() and decoded() make one,
// so a line that takes a Text cannot be handed a raw answer.
class Text {
 public:
  Text() = default;
  const std::string& str() const { return text_; }
  bool empty() const { return text_.empty(); }
  friend bool operator==(const Text&, const Text&) = default;

 private:
  explicit Text(std::string text) : text_(std::move(text)) {}
  friend Text shown(std::string_view text, Field field);
  friend Text decoded(std::string_view text, Field field, bool* cut);
  friend Text joined(const Text& first, std::string_view separator, const Text& second);
  std::string text_;
};

// A text from outside that also goes back to the platform exactly as it came (a room number,
// an uid, the account name a social sign-in gave): requests and comparisons take the form for
// sending, anything shown takes the intake's form, so showing the raw one reads as what it is.
class Id {
 public:
  Id() = default;
  explicit Id(std::string given) : given_(std::move(given)) {}
  // As given, for requests to the platform and comparisons with what it sends; never shown.
  const std::string& forSending() const { return given_; }
  // Made ready to show in the field (references decoded, bounded, one line).
  Text shown(Field field) const { return decoded(given_, field); }
  bool empty() const { return given_.empty(); }
  friend bool operator==(const Id&, const Id&) = default;

 private:
  std::string given_;
};

// The field's limit in characters ("received_text.*" of the settings).
size_t limit(Field field);
// How many emoticon codes of one line become pictures; the rest stay text.
size_t emoticonsPerLine();

// Every invalid UTF-8 sequence as U+FFFD (each byte that starts no character is one).
std::string repairedUtf8(std::string_view text);
// Repaired, on one line and at most `maxChars` characters: every line or paragraph break
// (LF, VT, FF, CR, U+0085, U+2028, U+2029) and tab a space, a run of them one space; the other
// C0 and C1 controls and DEL dropped, and so are the embedding, override and isolate controls
// (U+202A-U+202E, U+2066-U+2069); a break at the end leaves none.
// A longer text keeps maxChars - 1 characters and ends in "…"; one that fits is whole.
// Reads at most a number of characters proportional to maxChars (dropped ones included),
// whatever the text holds: past them the rest counts as cut.
std::string bounded(std::string_view text, size_t maxChars);
// The same with the field's limit from the settings. In names (Name, GiftName) the invisible
// format characters (U+200B-U+200F, U+2060-U+2064, U+FEFF) are dropped too, but for the
// zero-width joiner between two parts of an emoji sequence.
std::string bounded(std::string_view text, Field field);

// The bidi controls dropped by bounded().
bool isDirectionControl(char32_t c);

// A bounded one-line excerpt of an answer or an error text for a log line: its first characters,
// every address in them masked (a push address carries its stream key), and its size.
std::string logExcerpt(std::string_view text);

}  // namespace zv::received
