#pragma once
// Reads the record texts of the danmaku servers: "key@=value/" items, "@A" for "@" and "@S"
// for "/" inside keys and values. One decoder serves one message; parsing a nested value
// replaces the items, so later lookups read the nested record.
//
// The work is bounded whatever the wire brings: a record keeps its first kMaxItems items (a
// real message has fewer than 40 fields and its lists are cut at 100 entries) and the text
// past them is not read; a message's decoder reads at most kMaxRecords records, nested lists
// included, and every later parse gives no items.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZVDanmuItem {
  std::string key;
  std::string value;
};

class ZVDanmuTextDecoder {
 public:
  static constexpr size_t kMaxItems = 128;
  static constexpr size_t kMaxRecords = 512;

  // The new items; nullptr for a missing text, which leaves the items as they were.
  const std::vector<ZVDanmuItem>* parse(const std::optional<std::string>& text);
  const std::vector<ZVDanmuItem>* parse(const std::string& text) { return parse(std::optional<std::string>(text)); }

  // The value of the first item with exactly this key; "" when there is none.
  const std::string& getItem(std::string_view key) const;
  // Number readings of a value (leading white space, sign, digits; 0 without digits):
  // 32-bit clamped and 64-bit saturating.
  int intValue(std::string_view key) const;
  int64_t integerValue(std::string_view key) const;

  const std::vector<ZVDanmuItem>& items() const { return items_; }
  // Whether a text of this message went past a bound (items or records) and was cut.
  bool cut() const { return cut_; }

 private:
  // The repair of invalid UTF-8 as the text is read, one run of plain bytes at a time.
  class Repair {
   public:
    const char* appendRun(std::string& out, const char* from, const char* end);
    void flush(std::string& out);

   private:
    unsigned char pending_[4] = {};
    size_t have_ = 0;
  };

  std::vector<ZVDanmuItem> items_;
  size_t records_ = 0;
  bool cut_ = false;
};

// The 32-bit reading of a text, clamped to the int range.
int zvDanmuIntValue(std::string_view text);
