#include "foundation/strings/zv_received_text.h"

#include <optional>

#include "foundation/strings/unicode_text.h"
#include "platform/base/settings.h"

namespace zv::received {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr const char* kEllipsis = "\u2026";

// Walks the text's characters, an invalid byte read as U+FFFD; `visit` returns false to stop.
template <typename Visit>
void forEachCharacter(std::string_view text, Visit&& visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    std::optional<uint32_t> cp = zv::text::nextCodePoint(text, pos);
    if (!cp) {
      pos = start + 1;
      cp = kReplacement;
    }
    if (!visit(static_cast<char32_t>(*cp), text.substr(start, pos - start), *cp == kReplacement && pos == start + 1))
      return;
  }
}

// Characters that would start a new line where a stranger's text should keep to one.
bool isLineBreak(char32_t c) { return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The other C0 and C1 controls and DEL: nothing a name or a line needs.
bool isOtherControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

void append(std::string& out, char32_t c, std::string_view bytes, bool repaired) {
  if (repaired) zv::text::appendUtf8(out, c);
  else out.append(bytes);
}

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
  forEachCharacter(text, [&](char32_t c, std::string_view bytes, bool repaired) {
    append(out, c, bytes, repaired);
    return true;
  });
  return out;
}

std::string bounded(std::string_view text, size_t maxChars) {
  if (maxChars == 0) return {};
  std::string out;
  size_t kept = 0;
  // The last place where the ellipsis still fits: maxChars - 1 characters kept.
  size_t beforeLast = 0;
  bool cut = false, afterBreak = false;
  forEachCharacter(text, [&](char32_t c, std::string_view bytes, bool repaired) {
    const bool lineBreak = isLineBreak(c);
    if (lineBreak) {
      if (afterBreak) return true;
      c = U' ';
      bytes = " ";
      repaired = false;
    } else if (isOtherControl(c) || isDirectionControl(c)) {
      return true;
    }
    afterBreak = lineBreak;
    if (kept == maxChars) {
      cut = true;
      return false;
    }
    if (kept == maxChars - 1) beforeLast = out.size();
    append(out, c, bytes, repaired);
    ++kept;
    return true;
  });
  if (cut) {
    out.resize(beforeLast);
    out += kEllipsis;
  }
  return out;
}

std::string bounded(std::string_view text, Field field) { return bounded(text, limit(field)); }

std::string logExcerpt(std::string_view text) {
  constexpr size_t kExcerptChars = 120;
  return bounded(text, kExcerptChars) + " (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace zv::received
