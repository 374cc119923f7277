// Strangers' texts made safe to lay out: repaired, bounded at a character with "…", on one
// line, without controls; the limits come from the settings.
#include <gtest/gtest.h>

#include "foundation/strings/zv_received_text.h"
#include "platform/base/settings.h"

namespace received_text_test {

using zv::received::bounded;
using zv::received::Field;
using zv::received::repairedUtf8;

TEST(ReceivedText, RepairsEveryInvalidSequenceWithTheReplacementCharacter) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"valid text untouched", "主播好 hello 😀", "主播好 hello 😀"},
      {"lone continuation byte", "a\x80z", "a\uFFFDz"},
      {"invalid lead byte", "\xFF", "\uFFFD"},
      {"cut three-byte character", "a\xE4\xB8", "a\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(repairedUtf8(c.in), c.out) << c.name;
}

TEST(ReceivedText, CutsAtACharacterWithAnEllipsisAndDropsDirectionControls) {
  struct Case {
    const char* name;
    std::string in;
    size_t limit;
    std::string out;
  } cases[] = {
      {"short text untouched", "小明", 4, "小明"},
      {"exactly the limit", "小明你好", 4, "小明你好"},
      {"one over: three kept and the ellipsis", "小明你好呀", 4, "小明你…"},
      {"emoji are one character each", "😀😀😀😀😀", 3, "😀😀…"},
      {"limit one", "abc", 1, "…"},
      {"a cut text is bounded already", "小明你…", 4, "小明你…"},
      {"right-to-left override dropped", "\u202E坏人", 4, "坏人"},
      {"every embedding, override and isolate control dropped",
       "\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069", 20, "abcdefgh"},
      {"controls do not count towards the limit", "\u202E\u202E\u202Eabc", 3, "abc"},
      {"marks that only hint a direction stay", "a\u200Fb\u200Ec", 5, "a\u200Fb\u200Ec"},
      {"invalid bytes repaired and counted", "ab\xFF\xFE", 3, "ab…"},
  };
  for (const auto& c : cases) EXPECT_EQ(bounded(c.in, c.limit), c.out) << c.name;
}

TEST(ReceivedText, KeepsToOneLineWithoutControls) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"a line feed in a name draws no second line", "甲\n系统消息: 主播已被封禁", "甲 系统消息: 主播已被封禁"},
      {"carriage return", "a\rb", "a b"},
      {"CR LF is one space", "a\r\nb", "a b"},
      {"vertical tab", "a\vb", "a b"},
      {"form feed", "a\fb", "a b"},
      {"tab", "a\tb", "a b"},
      {"next line U+0085", "a\u0085b", "a b"},
      {"line separator U+2028", "a\u2028b", "a b"},
      {"paragraph separator U+2029", "a\u2029b", "a b"},
      {"a run of breaks is one space", "a\n\n\u2028\r\nb", "a b"},
      {"NUL dropped", std::string("a\0b", 3), "ab"},
      {"escape and bell dropped", "a\x1B[31m\ab", "a[31mb"},
      {"DEL dropped", "a\x7F" "b", "ab"},
      {"C1 controls dropped", "a\u0080\u009Bb\u009F", "ab"},
      {"invalid bytes still repaired", "a\xFF", "a\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded(c.in, Field::Name), c.out) << c.name;
    EXPECT_EQ(bounded(c.in, Field::Chat), c.out) << c.name << " (chat)";
  }
  // Dropped controls take no place of the limit; a space does.
  EXPECT_EQ(bounded("\x01\x02\x03" "abc", 3), "abc");
  EXPECT_EQ(bounded("ab\ncd", 4), "ab …");
}

TEST(ReceivedText, ALogExcerptIsOneBoundedLineWithTheSize) {
  const std::string answer = "[\"" + std::string(2 << 20, 'x') + "\",\n{\"a\":1}]";
  const std::string excerpt = zv::received::logExcerpt(answer);
  EXPECT_LT(excerpt.size(), 200u);
  EXPECT_EQ(excerpt.find('\n'), std::string::npos);
  EXPECT_NE(excerpt.find("(" + std::to_string(answer.size()) + " bytes)"), std::string::npos);
}

TEST(ReceivedText, BoundsAMegabyteWithoutAByteOfWhiteSpace) {
  std::string huge(1 << 20, 'x');
  std::string out = bounded(huge, Field::Chat);
  EXPECT_EQ(out, std::string(zv::received::limit(Field::Chat) - 1, 'x') + "…");
}

TEST(ReceivedText, LimitsComeFromTheSettingsWithinTheirRange) {
  EXPECT_EQ(zv::received::limit(Field::Chat), 300u);
  EXPECT_EQ(zv::received::limit(Field::Name), 32u);
  EXPECT_EQ(zv::received::limit(Field::GiftName), 32u);
  EXPECT_EQ(zv::received::limit(Field::Broadcast), 200u);
  EXPECT_EQ(zv::received::emoticonsPerLine(), 20u);
  platform::Settings::patchForTests({{"received_text", {{"name_max_chars", 5}, {"chat_max_chars", 0}}}});
  EXPECT_EQ(bounded("一二三四五六", Field::Name), "一二三四…");
  EXPECT_EQ(zv::received::limit(Field::Chat), 300u) << "a limit outside the range keeps the default";
  platform::Settings::resetForTests();
}

}  // namespace received_text_test
