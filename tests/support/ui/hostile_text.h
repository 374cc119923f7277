#pragma once
// What a hostile platform answer puts in a name, a title or a notice, and the check that a
// screen shows it as one bounded line.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/strings/zv_received_text.h"

namespace testsupport {

struct HostileText {
  const char* name;
  std::string text;
};

// 900 kB of '&' (each one the start of a reference that never ends) and 900 kB of plain text
// full of separators and tabs (few that JSON escapes: two such fields still fit in an answer).
inline std::vector<HostileText> hostileTexts() {
  std::string plain;
  while (plain.size() < 900'000) plain += "主播\u2028名\u0085\t";
  return {{"900 kB of '&'", std::string(900'000, '&')}, {"900 kB of plain text with breaks", plain}};
}

// Short texts with every kind of character a line must not show raw, and the floods: 1 MiB of
// '&', the 900 kB answers above.
inline std::vector<HostileText> hostileTextsEveryKind() {
  std::vector<HostileText> all = {
      {"line breaks", "主播\n名\r\n字\v\f尾"},
      {"C0 and C1 controls", std::string("a\x01b\x1b[2Jc\x7f") + "d\u0085e\u0080f\u009b"},
      {"separators", "标题\u2028第二行\u2029第三段"},
      {"tabs", "\t缩进\t名"},
      {"invisible format characters", "假\u200B名\u200C字\u200E\u200F\u2060\u2061\u2064\uFEFF尾"},
      {"direction controls", "\u202Eevil\u202C\u2066x\u2069"},
      {"1 MiB of '&'", std::string(1u << 20, '&')},
  };
  for (auto& flood : hostileTexts()) all.push_back(std::move(flood));
  return all;
}

// Passes when `shown` is one line of at most the field's limit without a control, a break, a
// direction control or (in names) an invisible format character.
inline ::testing::AssertionResult isOneCleanLine(std::string_view shown, zv::received::Field field) {
  size_t chars = 0;
  for (unsigned char c : shown) chars += (c & 0xC0) != 0x80;
  if (chars > zv::received::limit(field))
    return ::testing::AssertionFailure() << chars << " characters, over the limit " << zv::received::limit(field);
  for (unsigned char c : shown) {
    if (c < 0x20 || c == 0x7F) return ::testing::AssertionFailure() << "a control in \"" << shown << "\"";
  }
  const bool name = field == zv::received::Field::Name || field == zv::received::Field::GiftName;
  std::vector<std::string_view> raw = {"\u0085", "\u0080", "\u009b", "\u2028", "\u2029", "\u202E", "\u202C", "\u2066", "\u2069"};
  if (name) raw.insert(raw.end(), {"\u200B", "\u200C", "\u200E", "\u200F", "\u2060", "\u2061", "\u2064", "\uFEFF"});
  for (std::string_view c : raw) {
    if (shown.find(c) != std::string_view::npos)
      return ::testing::AssertionFailure() << "a raw character in \"" << shown << "\"";
  }
  return ::testing::AssertionSuccess();
}

// Passes when `shown` is one line of at most the field's limit, cut with the ellipsis.
inline ::testing::AssertionResult isOneBoundedLine(std::string_view shown, zv::received::Field field) {
  size_t chars = 0;
  for (unsigned char c : shown) chars += (c & 0xC0) != 0x80;
  if (chars > zv::received::limit(field))
    return ::testing::AssertionFailure() << chars << " characters, over the limit " << zv::received::limit(field);
  for (std::string_view breaking : {"\n", "\r", "\t", "\v", "\f", "\u0085", "\u2028", "\u2029"}) {
    if (shown.find(breaking) != std::string_view::npos)
      return ::testing::AssertionFailure() << "a line break or tab in \"" << shown << "\"";
  }
  if (shown.size() < 3 || shown.substr(shown.size() - 3) != "\u2026")
    return ::testing::AssertionFailure() << "not cut with the ellipsis: \"" << shown << "\"";
  return ::testing::AssertionSuccess();
}

}  // namespace testsupport
