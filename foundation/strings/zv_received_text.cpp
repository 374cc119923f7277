#include "foundation/strings/zv_received_text.h"

#include <optional>

#include "foundation/strings/html_entities.h"
#include "foundation/strings/unicode_text.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace zv::received {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr const char* kEllipsis = "\u2026";

// Reads a text's characters, an invalid byte as U+FFFD and, when asked, a character reference
// as its character. `bytes` is the character as it stands in the text, or empty when it must
// be encoded (repaired or decoded).
class CharacterReader {
 public:
  CharacterReader(std::string_view text, bool decodeReferences) : text_(text), references_(decodeReferences) {}

  bool next(char32_t& c, std::string_view& bytes) {
    if (pos_ >= text_.size()) return false;
    const size_t start = pos_;
    size_t length = 0;
    if (references_ && text_[pos_] == '&') {
      if (auto cp = zv::htmlReferenceAt(text_, pos_, &length)) {
        pos_ += length;
        c = *cp;
        bytes = {};
        return true;
      }
    }
    std::optional<uint32_t> cp = zv::text::nextCodePoint(text_, pos_);
    if (!cp) {
      pos_ = start + 1;
      c = kReplacement;
      bytes = {};
      return true;
    }
    c = static_cast<char32_t>(*cp);
    bytes = c == kReplacement ? std::string_view() : text_.substr(start, pos_ - start);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool references_;
};

// Characters that would start a new line where a stranger's text should keep to one.
bool isLineBreak(char32_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The other C0 and C1 controls and DEL: nothing a name or a line needs.
bool isOtherControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Characters that draw nothing: in a name they only hide that two names differ.
bool isInvisibleFormat(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// Parts of an emoji sequence that a zero-width joiner may stand between: pictographs and
// symbols, their skin tones and tags, the emoji presentation selector and the keycap.
bool isEmojiPart(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2190 && c <= 0x2BFF) || (c >= 0xE0020 && c <= 0xE007F) ||
         c == 0xFE0F || c == 0x20E3 || c == 0xA9 || c == 0xAE || c == 0x203C || c == 0x2049 || c == 0x2122 ||
         c == 0x2139 || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

struct Shape {
  size_t maxChars;
  bool decodeReferences;
  bool dropInvisible;
};

// Characters read (kept and dropped) per character of the limit: a text that fits keeps all
// of its own, a flood of dropped ones ends the reading instead of the text's end.
constexpr size_t kReadPerLimitChar = 8;
constexpr size_t kReadSlack = 64;

std::string intake(std::string_view text, const Shape& shape, bool* wasCut = nullptr) {
  const size_t maxChars = shape.maxChars;
  if (wasCut) *wasCut = !text.empty() && maxChars == 0;
  if (maxChars == 0) return {};
  std::string out;
  size_t kept = 0;
  // The last place where the ellipsis still fits: maxChars - 1 characters kept.
  size_t beforeLast = 0;
  bool cut = false, pendingSpace = false, pendingJoiner = false;
  char32_t lastKept = 0;
  auto keep = [&](char32_t c, std::string_view bytes) {
    if (kept == maxChars) {
      cut = true;
      return false;
    }
    if (kept == maxChars - 1) beforeLast = out.size();
    if (bytes.empty()) zv::text::appendUtf8(out, c);
    else out.append(bytes);
    ++kept;
    lastKept = c;
    return true;
  };
  CharacterReader reader(text, shape.decodeReferences);
  const size_t readLimit = maxChars * kReadPerLimitChar + kReadSlack;
  size_t read = 0;
  char32_t c = 0;
  std::string_view bytes;
  while (reader.next(c, bytes)) {
    if (++read > readLimit) {
      cut = true;
      break;
    }
    if (isLineBreak(c)) {
      // A run of breaks is one space, written only when a character follows it.
      pendingSpace = true;
      pendingJoiner = false;
      continue;
    }
    if (isOtherControl(c) || isDirectionControl(c)) continue;
    if (shape.dropInvisible && isInvisibleFormat(c)) {
      pendingJoiner = c == kZeroWidthJoiner && !pendingSpace && isEmojiPart(lastKept);
      continue;
    }
    if (pendingSpace) {
      pendingSpace = false;
      if (!keep(U' ', " ")) break;
    }
    if (pendingJoiner) {
      pendingJoiner = false;
      if (isEmojiPart(c) && !keep(kZeroWidthJoiner, {})) break;
    }
    if (!keep(c, bytes)) break;
  }
  if (cut) {
    // A reading stopped by its bound may have kept fewer: the ellipsis then fits after them.
    if (kept == maxChars) out.resize(beforeLast);
    // A joiner with nothing to join after it would glue the ellipsis to the emoji.
    constexpr std::string_view kJoinerBytes = "\u200D";
    if (shape.dropInvisible && out.size() >= kJoinerBytes.size() &&
        std::string_view(out).substr(out.size() - kJoinerBytes.size()) == kJoinerBytes)
      out.resize(out.size() - kJoinerBytes.size());
    out += kEllipsis;
  }
  if (wasCut) *wasCut = cut;
  return out;
}

bool isName(Field field) { return field == Field::Name || field == Field::GiftName; }

}  // namespace

size_t limit(Field field) {
  switch (field) {
    case Field::Chat: return static_cast<size_t>(platform::Settings::integer("received_text.chat_max_chars", 300, 1));
    case Field::Name: return static_cast<size_t>(platform::Settings::integer("received_text.name_max_chars", 32, 1));
    case Field::GiftName:
      return static_cast<size_t>(platform::Settings::integer("received_text.gift_name_max_chars", 32, 1));
    case Field::Broadcast:
      return static_cast<size_t>(platform::Settings::integer("received_text.broadcast_max_chars", 200, 1));
  }
  return 1;
}

size_t emoticonsPerLine() {
  return static_cast<size_t>(platform::Settings::integer("received_text.emoticons_per_line", 20, 0));
}

bool isDirectionControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

std::string repairedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  CharacterReader reader(text, false);
  char32_t c = 0;
  std::string_view bytes;
  while (reader.next(c, bytes)) {
    if (bytes.empty()) zv::text::appendUtf8(out, c);
    else out.append(bytes);
  }
  return out;
}

std::string bounded(std::string_view text, size_t maxChars) { return intake(text, {maxChars, false, false}); }

std::string bounded(std::string_view text, Field field) { return intake(text, {limit(field), false, isName(field)}); }

Text shown(std::string_view text, Field field) { return Text(bounded(text, field)); }

Text decoded(std::string_view text, Field field, bool* cut) {
  return Text(intake(text, {limit(field), true, isName(field)}, cut));
}

Text joined(const Text& first, std::string_view separator, const Text& second) {
  if (second.empty()) return first;
  return Text(first.str() + std::string(separator) + second.str());
}

namespace {

bool isSchemeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where an address quoted in a text ends: at a blank, a quote, an angle bracket, a backslash
// or the first character that is not ASCII (the words around it are often Chinese).
bool endsAddress(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`';
}

// Every address in the text as the log writes one: its stream name or key and its query go.
std::string withAddressesMasked(std::string_view text) {
  std::string out;
  size_t pos = 0;
  for (size_t sep = text.find("://"); sep != std::string_view::npos; sep = text.find("://", pos)) {
    size_t start = sep;
    while (start > pos && isSchemeCharacter(text[start - 1])) --start;
    size_t end = sep + 3;
    while (end < text.size() && !endsAddress(text[end])) ++end;
    out.append(text.substr(pos, start - pos));
    out += platform::maskUrl(text.substr(start, end - start));
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string logExcerpt(std::string_view text) {
  constexpr size_t kExcerptChars = 120;
  return withAddressesMasked(bounded(text, kExcerptChars)) + " (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace zv::received
