#include "danmaku/core/danmu_text_decoder.h"

#include <cstring>
#include <limits>

#include "platform/base/value.h"

int zvDanmuIntValue(std::string_view text) {
  int64_t v = platform::intValue(text);
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The bytes of the character a lead byte starts; 0 for a byte that starts none.
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `b` can be byte `at` (from 1) of a character that begins with `lead`: a continuation
// byte, and after the lead one that makes no overlong form, surrogate or value past U+10FFFF.
bool continues(unsigned char lead, size_t at, unsigned char b) {
  if ((b & 0xC0) != 0x80) return false;
  if (at != 1) return true;
  switch (lead) {
    case 0xE0: return b >= 0xA0;
    case 0xED: return b < 0xA0;
    case 0xF0: return b >= 0x90;
    case 0xF4: return b < 0x90;
    default: return true;
  }
}

}  // namespace

// Appends the text's bytes from `from` up to the next "/" or "@" (or `end`), every byte that
// starts no character as U+FFFD, and returns where it stopped. A character cut by that stop
// waits: the bytes after a dropped escape may complete it, any other stop cuts it (flush()).
const char* ZVDanmuTextDecoder::Repair::appendRun(std::string& out, const char* from, const char* end) {
  const auto* p = reinterpret_cast<const unsigned char*>(from);
  const auto* stop = reinterpret_cast<const unsigned char*>(end);
  while (have_ > 0 && p < stop) {
    // The caller decides at a stop whether the waiting character is cut.
    if (*p == '/' || *p == '@') return reinterpret_cast<const char*>(p);
    if (!continues(pending_[0], have_, *p)) {
      flush(out);  // that byte starts afresh below
      break;
    }
    pending_[have_++] = *p++;
    if (have_ == sequenceLength(pending_[0])) {
      out.append(reinterpret_cast<const char*>(pending_), have_);
      have_ = 0;
    }
  }
  const unsigned char* span = p;
  auto bad = [&] {
    out.append(reinterpret_cast<const char*>(span), static_cast<size_t>(p - span));
    out.append(kReplacement, 3);
    span = ++p;
  };
  while (p < stop) {
    const unsigned char c = *p;
    if (c < 0x80) {
      if (c == '/' || c == '@') break;
      ++p;
      continue;
    }
    const size_t length = sequenceLength(c);
    if (length == 0) {
      // A run of bytes that start no character, written at once: a flood of them costs little
      // more than copying it.
      const unsigned char* q = p + 1;
      while (q < stop && *q >= 0x80 && sequenceLength(*q) == 0) ++q;
      out.append(reinterpret_cast<const char*>(span), static_cast<size_t>(p - span));
      const size_t at = out.size(), count = static_cast<size_t>(q - p);
      out.resize(at + 3 * count);
      for (char* w = out.data() + at; w < out.data() + out.size(); w += 3) std::memcpy(w, kReplacement, 3);
      p = span = q;
      continue;
    }
    size_t k = 1;
    while (k < length && p + k < stop && continues(c, k, p[k])) ++k;
    if (k == length) {
      p += length;
    } else if (p + k == stop || p[k] == '/' || p[k] == '@') {
      // Cut by the end of the run: it waits for what follows the stop.
      out.append(reinterpret_cast<const char*>(span), static_cast<size_t>(p - span));
      std::memcpy(pending_, p, k);
      have_ = k;
      return reinterpret_cast<const char*>(p + k);
    } else {
      bad();  // and its continuation bytes each after it
    }
  }
  out.append(reinterpret_cast<const char*>(span), static_cast<size_t>(p - span));
  return reinterpret_cast<const char*>(p);
}

void ZVDanmuTextDecoder::Repair::flush(std::string& out) {
  for (size_t i = 0; i < have_; ++i) out.append(kReplacement, 3);
  have_ = 0;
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
  // Texts come from the wire: each key and value is repaired to valid UTF-8 as it is unescaped,
  // in the one pass over the text (an escape never splits a character of the repaired text).
  // The last item ends at the text's end when no "/" closes it.
  const std::string& t = *text;
  const char* p = t.data();
  const char* const end = p + t.size();
  std::string key, current;
  Repair repair;
  auto close = [&] {
    repair.flush(current);
    items_.push_back({std::move(key), std::move(current)});
    key.clear();
    current.clear();
  };
  while (p < end && items_.size() < kMaxItems) {
    p = repair.appendRun(current, p, end);
    if (p == end) break;
    if (*p == '/') {
      close();
      ++p;
      continue;
    }
    // "@": an escape at the very end swallows the closing "/" the text lacks: no last item.
    if (p + 1 == end) return &items_;
    const char next = p[1];
    p += 2;
    if (next == 'A' || next == 'S') {
      repair.flush(current);
      current += next == 'A' ? '@' : '/';
    } else if (next == '=') {
      repair.flush(current);
      key = std::move(current);
      current.clear();
    } else if (static_cast<unsigned char>(next) >= 0x80) {
      // any other escape drops both characters; a multi-byte one drops its whole character
      while (p < end && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    }
  }
  if (p < end) {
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
