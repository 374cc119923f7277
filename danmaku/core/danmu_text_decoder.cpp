#include "danmaku/core/danmu_text_decoder.h"

#include <limits>

#include "foundation/strings/zv_received_text.h"
#include "platform/base/value.h"

int zvDanmuIntValue(std::string_view text) {
  int64_t v = platform::intValue(text);
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

const std::vector<ZVDanmuItem>* ZVDanmuTextDecoder::parse(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  items_.clear();
  if (text->empty()) return &items_;
  // Texts come from the wire: invalid UTF-8 is repaired here, before any value is read. Every
  // text ends its last item with "/", added when missing.
  std::string t = zv::received::repairedUtf8(*text);
  if (t.back() != '/') t += '/';
  std::string key, current;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '/') {
      items_.push_back({std::move(key), std::move(current)});
      key.clear();
      current.clear();
    } else if (c == '@') {
      if (i + 1 >= t.size()) break;
      char next = t[++i];
      if (next == 'A') {
        current += '@';
      } else if (next == 'S') {
        current += '/';
      } else if (next == '=') {
        key = std::move(current);
        current.clear();
      }
      // any other escape: both characters are dropped
    } else {
      current += c;
    }
  }
  return &items_;
}

const std::string& ZVDanmuTextDecoder::getItem(std::string_view key) const {
  static const std::string kEmpty;
  for (const auto& item : items_)
    if (item.key == key) return item.value;
  return kEmpty;
}

int ZVDanmuTextDecoder::intValue(std::string_view key) const { return zvDanmuIntValue(getItem(key)); }

int64_t ZVDanmuTextDecoder::integerValue(std::string_view key) const {
  return platform::intValue(std::string_view(getItem(key)));
}
