/*
 * Reads the emoticon table from a bundled property list once and splits chat content into text and
 * picture segments. codeLengthAt measures a code at a position, parsePropertyListDictionary
 * accepts only a flat dictionary of key and string pairs, and contentSegments walks the content
 * from one '[' to the next, swapping known codes for pictures until the per-line picture budget
 * runs out.
 */
#include <cstring>
#include <mutex>

#include "danmaku/richtext/zv_frame_parser.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/base/log.h"
#include "platform/store/directories.h"

namespace {

std::string decodeEntities(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    // Each entity is decoded once: "&amp;lt;" yields "&lt;", not "<"; an '&' that starts no listed
    // entity is kept as it is.
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool matched = false;
    for (const auto& [name, c] : entities) {
      if (s.compare(i, std::strlen(name), name) == 0) {
        out += c;
        i += std::strlen(name) - 1;
        matched = true;
        break;
      }
    }
    if (!matched) out += '&';
  }
  return out;
}

// The text between <tag> and </tag> at `pos` (after white space); moves pos past it.
std::optional<std::string> element(const std::string& xml, size_t& pos, const std::string& tag) {
  size_t at = xml.find_first_not_of(" \t\r\n", pos);
  std::string open = "<" + tag + ">", close = "</" + tag + ">";
  // The open tag must follow only white space and be written exactly, without attributes; the
  // first closing tag after it ends the element.
  if (at == std::string::npos || xml.compare(at, open.size(), open) != 0) return std::nullopt;
  size_t end = xml.find(close, at + open.size());
  if (end == std::string::npos) return std::nullopt;
  pos = end + close.size();
  return decodeEntities(xml.substr(at + open.size(), end - at - open.size()));
}

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the emoticon code starting at `at` (0 when none starts there). The code's
// parts cannot overlap ("t", then ":", then letters and digits, then "]"), so one greedy pass
// matches exactly what the pattern would.
size_t codeLengthAt(const std::string& s, size_t at) {
  size_t i = at;
  auto take = [&](char c) { return i < s.size() && lower(s[i]) == c ? (++i, true) : false; };
  // Letters compare case-insensitively: "[EMOTT::Ab1]" measures 12, while "[emo:x]" measures 0
  // because it has no 't'.
  if (!take('[') || !take('e') || !take('m') || !take('o') || !take('t')) return 0;
  while (take('t')) {}
  if (!take(':')) return 0;
  while (take(':')) {}
  size_t first = i;
  while (i < s.size() && isAsciiAlnum(s[i])) ++i;
  // An empty name, as in "[emot:]", measures 0.
  if (i == first || !take(']')) return 0;
  return i - at;
}

}  // namespace

std::optional<std::map<std::string, std::string>> parsePropertyListDictionary(const std::string& xml) {
  size_t pos = xml.find("<plist");
  if (pos == std::string::npos) return std::nullopt;
  pos = xml.find("<dict>", pos);
  if (pos == std::string::npos) return std::nullopt;
  // 6 skips the "<dict>" just found. Any entry other than a key followed by a string, such as an
  // integer or a nested dict, fails the whole dictionary; a repeated key keeps its last value.
  pos += 6;
  std::map<std::string, std::string> out;
  while (true) {
    size_t at = xml.find_first_not_of(" \t\r\n", pos);
    if (at == std::string::npos) return std::nullopt;
    if (xml.compare(at, 7, "</dict>") == 0) return out;
    auto key = element(xml, pos, "key");
    if (!key) return std::nullopt;
    auto value = element(xml, pos, "string");
    if (!value) return std::nullopt;
    out[*key] = *value;
  }
}

bool isEmoticonCode(const std::string& text) { return !text.empty() && codeLengthAt(text, 0) == text.size(); }

const std::map<std::string, std::string>& ZVFrameParser::emoticonMap() {
  // Built once, on first call; a missing or unreadable table yields an empty map, so every code
  // stays text.
  static const std::map<std::string, std::string> map = [] {
    auto xml = platform::Bundle::readResource("expressionImage_custom.plist");
    std::optional<std::map<std::string, std::string>> parsed;
    if (xml) parsed = parsePropertyListDictionary(*xml);
    if (!parsed) {
      platform::logf("[emoticons] no emoticon table: codes stay text");
      return std::map<std::string, std::string>();
    }
    return *parsed;
  }();
  return map;
}

platform::Json ZVFrameParser::contentSegments(const ZVDanMuModel& model, double emoticonSize) {
  platform::Json out = platform::Json::array();
  // A viewer's words: isolated from the application's words before them.
  auto textSegment = [&](std::string content) {
    platform::Json s{{"type", "txt"}, {"content", std::move(content)}};
    if (!model.color.empty()) s["color"] = model.color;
    s["isolate"] = true;
    out.push_back(std::move(s));
  };
  const auto& map = emoticonMap();
  const std::string content = zv::received::bounded(model.content, zv::received::Field::Chat);
  // Past this many pictures, codes stay text.
  size_t pictures = zv::received::emoticonsPerLine();
  size_t cursor = 0;
  // Once pictures reaches 0 the loop ends and the rest of the content, codes included, goes out as
  // one text segment. Example: "hi[emot:a1]!" with a1 known gives "hi", a picture, "!"; empty
  // content gives an empty array.
  for (size_t start = content.find('['); pictures > 0 && start != std::string::npos; start = content.find('[', start)) {
    size_t length = codeLengthAt(content, start);
    // Not a code: step one past this '[' and search again.
    if (length == 0) {
      ++start;
      continue;
    }
    if (start > cursor) textSegment(content.substr(cursor, start - cursor));
    std::string code = content.substr(start, length);
    cursor = start + length;
    start = cursor;
    // The lookup uses the code as written, so the key's case must match; an unknown code becomes
    // its own text segment and spends no picture.
    auto found = map.find(code);
    if (found != map.end()) {
      --pictures;
      out.push_back(platform::Json{{"type", "img"}, {"img_name", found->second}, {"width", emoticonSize},
                                   {"height", emoticonSize}});
    } else {
      textSegment(code);
    }
  }
  if (cursor < content.size()) textSegment(content.substr(cursor));
  return out;
}
