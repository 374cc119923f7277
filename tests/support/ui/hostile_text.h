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
