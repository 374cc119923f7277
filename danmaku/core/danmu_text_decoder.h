#pragma once
// Reads the record texts of the danmaku servers: "key@=value/" items, "@A" for "@" and "@S"
// for "/" inside keys and values. One decoder serves one message; parsing a nested value
// replaces the items, so later lookups read the nested record.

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

 private:
  std::vector<ZVDanmuItem> items_;
};

// The 32-bit reading of a text, clamped to the int range.
int zvDanmuIntValue(std::string_view text);
