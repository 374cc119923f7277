// Strangers' texts made safe to lay out: repaired, bounded at a character with "…", without
// the direction controls; the limits come from the settings; the wire's records are repaired
// and bounded as they are read.
#include <gtest/gtest.h>

#include "danmaku/core/danmu_text_decoder.h"
#include "danmaku/core/zv_received_text.h"
#include "platform/base/settings.h"
#include "sim/danmaku/danmaku_records.h"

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

TEST(ReceivedText, TheDecoderRepairsWhatTheWireBrings) {
  ZVDanmuTextDecoder d;
  d.parse(std::string("type@=chatmsg/nn@=a\xC3/txt@=\xE4\xB8\xAD\xFF/"));
  EXPECT_EQ(d.getItem("nn"), "a\uFFFD");
  EXPECT_EQ(d.getItem("txt"), "中\uFFFD");
}

TEST(ReceivedText, AHostileScriptsGeneratedFieldsReachTheDecoderRepaired) {
  platform::Json fields = {{"txt", {{"$repeat", "ab"}, {"$times", 3}}},
                           {"nn", {{"$hex", "c3 28 e4 b8"}}},
                           {"gn", {{"$repeat", {{"$hex", "ff"}}}, {"$times", 2}}},
                           {"sui", {{"nick", "x"}}}};
  ZVDanmuTextDecoder d;
  d.parse(sim::encodeMessage("chatmsg", fields));
  EXPECT_EQ(d.getItem("txt"), "ababab");
  EXPECT_EQ(d.getItem("nn"), "\uFFFD(\uFFFD\uFFFD");
  EXPECT_EQ(d.getItem("gn"), "\uFFFD\uFFFD");
  EXPECT_EQ(d.getItem("sui"), "nick@=x/") << "other objects stay nested records";
}

}  // namespace received_text_test
