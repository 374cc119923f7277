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
  if (records_ >= kMaxRecords) {
    cut_ = true;
    return &items_;
  }
  ++records_;
  // Texts come from the wire: each key and value is repaired to valid UTF-8 once unescaped (an
  // escape never splits a character of the repaired text). The last item ends at the text's
  // end when no "/" closes it.
  const std::string& t = *text;
  std::string key, current;
  auto close = [&] {
    items_.push_back({zv::received::repairedUtf8(key), zv::received::repairedUtf8(current)});
    key.clear();
    current.clear();
  };
  size_t i = 0;
  for (; i < t.size() && items_.size() < kMaxItems; ++i) {
    char c = t[i];
    if (c == '/') {
      close();
    } else if (c == '@') {
      // An escape at the very end swallows the closing "/" the text lacks: no last item.
      if (i + 1 >= t.size()) return &items_;
      char next = t[++i];
      if (next == 'A') {
        current += '@';
      } else if (next == 'S') {
        current += '/';
      } else if (next == '=') {
        key = std::move(current);
        current.clear();
      } else if (static_cast<unsigned char>(next) >= 0x80) {
        // any other escape drops both characters; a multi-byte one drops its whole character
        while (i + 1 < t.size() && (static_cast<unsigned char>(t[i + 1]) & 0xC0) == 0x80) ++i;
      }
    } else {
      current += c;
    }
  }
  if (i < t.size()) {
    cut_ = true;
  } else if (t.back() != '/' && items_.size() < kMaxItems) {
    close();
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
