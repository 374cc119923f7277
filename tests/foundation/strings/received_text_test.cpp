// Strangers' texts made safe to lay out: repaired, bounded at a character with "…", on one
// line, without controls; the limits come from the settings.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "foundation/strings/zv_received_text.h"
#include "foundation/strings/unicode_text.h"
#include "platform/base/settings.h"

namespace received_text_test {

using zv::received::bounded;
using zv::received::decoded;
using zv::received::Field;
using zv::received::repairedUtf8;
using zv::received::shown;

std::string utf8(char32_t c) {
  std::string out;
  zv::text::appendUtf8(out, c);
  return out;
}

// A text of `size` bytes of which only the first `readable` can be read: any byte further
// faults, so an intake that reads past what its limit needs ends the test.
class GuardedText {
 public:
  GuardedText(size_t size, size_t readable, const std::string& pattern) : size_(size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    readable_ = (readable + page - 1) / page * page;
    mapped_ = (size + page - 1) / page * page;
    base_ = static_cast<char*>(mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    for (size_t i = 0; i < readable_; ++i) base_[i] = pattern[i % pattern.size()];
    mprotect(base_ + readable_, mapped_ - readable_, PROT_NONE);
  }
  ~GuardedText() { munmap(base_, mapped_); }
  std::string_view view() const { return {base_, size_}; }

 private:
  char* base_ = nullptr;
  size_t size_, readable_ = 0, mapped_ = 0;
};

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

TEST(ReceivedText, EveryControlAndSeparatorLeavesOneLineThroughEveryDoor) {
  // Each character between two letters, as it is and (for the decoding door) as a numeric
  // reference, shown as a name and as a chat line.
  enum Becomes { Space, Dropped, DroppedInNames };
  std::vector<std::pair<char32_t, Becomes>> table;
  for (char32_t c = 0; c < 0x20; ++c) table.push_back({c, (c >= 0x09 && c <= 0x0D) ? Space : Dropped});
  for (char32_t c = 0x7F; c <= 0x9F; ++c) table.push_back({c, c == 0x85 ? Space : Dropped});
  for (char32_t c : {0x2028, 0x2029}) table.push_back({c, Space});
  for (char32_t c = 0x202A; c <= 0x202E; ++c) table.push_back({c, Dropped});
  for (char32_t c = 0x2066; c <= 0x2069; ++c) table.push_back({c, Dropped});
  for (char32_t c = 0x200B; c <= 0x200F; ++c) table.push_back({c, DroppedInNames});
  for (char32_t c = 0x2060; c <= 0x2064; ++c) table.push_back({c, DroppedInNames});
  table.push_back({0xFEFF, DroppedInNames});
  for (auto [c, becomes] : table) {
    const std::string raw = "a" + utf8(c) + "b";
    const std::string reference = "a&#" + std::to_string(static_cast<uint32_t>(c)) + ";b";
    const std::string inName = becomes == Space ? "a b" : "ab";
    const std::string inChat = becomes == Space ? "a b" : becomes == Dropped ? "ab" : raw;
    const std::string label = "U+" + std::to_string(static_cast<uint32_t>(c));
    EXPECT_EQ(bounded(raw, Field::Name), inName) << label;
    EXPECT_EQ(shown(raw, Field::Name).str(), inName) << label;
    EXPECT_EQ(decoded(raw, Field::Name).str(), inName) << label;
    EXPECT_EQ(bounded(raw, Field::Chat), inChat) << label;
    EXPECT_EQ(decoded(raw, Field::Chat).str(), inChat) << label;
    if (c != 0) {  // "&#0;" is no reference and stays as written
      EXPECT_EQ(decoded(reference, Field::Name).str(), inName) << label << " as a reference";
      EXPECT_EQ(decoded(reference, Field::Broadcast).str(), inChat) << label << " as a reference";
    }
  }
}

TEST(ReceivedText, ATextThatFitsIsNeverCut) {
  struct Case {
    const char* name;
    std::string in;
    size_t limit;
    std::string out;
  } cases[] = {
      {"a break at the end", "abc\n", 3, "abc"},
      {"a run of breaks and controls at the end", "abc\r\n\u2028\x01\u202E", 3, "abc"},
      {"a break inside still counts", "ab\nc", 3, "ab…"},
      {"a break before one more character", "abc\nd", 3, "ab…"},
      {"controls between the characters", "a\x01" "b\x02" "c\x03", 3, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(bounded(c.in, c.limit), c.out) << c.name;
}

TEST(ReceivedText, NamesDropInvisibleCharactersButKeepEmojiSequences) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string rainbowFlag = "\U0001F3F3\uFE0F\u200D\U0001F308";
  const std::string heart = "\u2764\uFE0F";
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"zero-width space, word joiner and byte order mark", "\uFEFF名\u200B字\u2060", "名字"},
      {"marks between letters", "ad\u200Emin\u200F", "admin"},
      {"a joiner between letters", "a\u200Db", "ab"},
      {"a joiner between emoji kept", family, family},
      {"after the presentation selector too", rainbowFlag, rainbowFlag},
      {"the presentation selector kept", heart, heart},
      {"a joiner with no emoji after it", "\U0001F600\u200Dx", "\U0001F600x"},
      {"a joiner at the end", "\U0001F600\u200D", "\U0001F600"},
      {"a joiner across a break", "\U0001F600\u200D\n\U0001F600", "\U0001F600 \U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded(c.in, Field::Name), c.out) << c.name;
    EXPECT_EQ(decoded(c.in, Field::GiftName).str(), c.out) << c.name << " (gift name)";
  }
  // Cut inside a sequence: no joiner is left before the ellipsis.
  EXPECT_EQ(bounded("\U0001F468\u200D\U0001F469\u200D\U0001F467", 3), "\U0001F468\u200D…");
  platform::Settings::patchForTests({{"received_text", {{"name_max_chars", 3}}}});
  EXPECT_EQ(bounded(family, Field::Name), "\U0001F468…");
  platform::Settings::resetForTests();
}

TEST(ReceivedText, DecodesReferencesWithinTheBound) {
  struct Case {
    const char* name;
    std::string in;
    Field field;
    std::string out;
  } cases[] = {
      {"named and numeric references", "Tom &amp; &#20027;&#x64AD;", Field::Name, "Tom & 主播"},
      {"a reference counts as one character", std::string(40, 'x').replace(0, 5, "&amp;"), Field::Name,
       "&" + std::string(30, 'x') + "…"},
      {"an unknown or unended reference stays as written", "&bogus; &amp &", Field::Name, "&bogus; &amp &"},
      {"';' further than the longest reference", "&amp" + std::string(20, 'x') + ";", Field::Name,
       "&amp" + std::string(20, 'x') + ";"},
      {"a decoded break is a space", "a&#10;&#13;b", Field::Name, "a b"},
      {"a decoded override is dropped", "&#x202E;abc", Field::Name, "abc"},
      {"a decoded lone surrogate is the replacement character", "&#xD800;", Field::Name, "\uFFFD"},
      {"decoded once: no second round", "&amp;amp;", Field::Name, "&amp;"},
      {"invalid bytes repaired", "\xFF&lt;", Field::Name, "\uFFFD<"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.in, c.field).str(), c.out) << c.name;
  EXPECT_EQ(zv::received::Text().str(), "");
  EXPECT_EQ(shown("a\nb", Field::Name), decoded("a&#10;b", Field::Name));
}

TEST(ReceivedText, ReadsOnlyWhatTheLimitNeedsWhateverTheTextHolds) {
  // Two megabytes of which only the first 64 KiB may be read: every door, every kind of
  // character, must stop well before.
  const size_t kSize = 2u << 20, kReadable = 64u << 10;
  struct Case {
    const char* name;
    std::string pattern;
  } cases[] = {
      {"ampersands", "&"},
      {"unended references", "&thetasym"},
      {"references", "&thetasym;"},
      {"controls", "\x01"},
      {"line breaks", "\n"},
      {"separators", "\u2028"},
      {"C1 controls", "\u0085\u009B"},
      {"direction controls", "\u202E\u2066"},
      {"invisible format characters", "\u200B\uFEFF"},
      {"joiners", "\u200D"},
      {"invalid bytes", "\xFF"},
      {"plain letters", "a"},
  };
  for (const auto& c : cases) {
    GuardedText text(kSize, kReadable, c.pattern);
    for (Field field : {Field::Name, Field::Chat, Field::GiftName, Field::Broadcast}) {
      const std::string name = shown(text.view(), field).str();
      const std::string decodedName = decoded(text.view(), field).str();
      const std::string line = bounded(text.view(), field);
      for (const std::string* out : {&name, &decodedName, &line}) {
        EXPECT_LE(out->size(), zv::received::limit(field) * 12) << c.name;
        EXPECT_EQ(out->find('\n'), std::string::npos) << c.name;
      }
    }
  }
}

TEST(ReceivedText, HugeFloodsBecomeOneBoundedLine) {
  const std::string ampersands(1u << 20, '&');
  EXPECT_EQ(decoded(ampersands, Field::Name).str(), std::string(31, '&') + "…");
  EXPECT_EQ(decoded(std::string(1u << 20, ';'), Field::Name).str(), std::string(31, ';') + "…");
  // Two megabytes of nothing to show: the reading stops at its bound and says it was cut.
  EXPECT_EQ(shown(std::string(2u << 20, '\x01'), Field::Name).str(), "…");
  EXPECT_EQ(decoded(std::string(2u << 20, '\n'), Field::Chat).str(), "…");
  // What is kept fits: a flood after the name ends it with the ellipsis.
  EXPECT_EQ(shown("主播" + std::string(2u << 20, '\x01'), Field::Name).str(), "主播…");
}

TEST(ReceivedText, ALogExcerptIsOneBoundedLineWithTheSize) {
  const std::string answer = "[\"" + std::string(2 << 20, 'x') + "\",\n{\"a\":1}]";
  const std::string excerpt = zv::received::logExcerpt(answer);
  EXPECT_LT(excerpt.size(), 200u);
  EXPECT_EQ(excerpt.find('\n'), std::string::npos);
  EXPECT_NE(excerpt.find("(" + std::to_string(answer.size()) + " bytes)"), std::string::npos);
}

// The platform's error texts can quote a push address with its key; a log line keeps the host
// and the application of every address it quotes, never the stream name or the query.
TEST(ReceivedText, ALogExcerptMasksEveryQuotedAddress) {
  struct Case {
    std::string text;
    std::string kept;
  } cases[] = {
      {"推流地址rtmp://push.example.com/live/12345_SECRETKEY?wsSecret=SECRETSIG&wsTime=5f00已失效",
       "推流地址rtmp://push.example.com/live/***已失效"},
      {"bad address \"rtmp://push.example.com/SECRETKEY\" refused", "bad address \"rtmp://push.example.com/***\" refused"},
      {"see https://user:SECRETPASS@api.example.com/a/b?token=SECRETTOKEN now",
       "see https://api.example.com/a/*** now"},
      {"two: rtmp://a.example/live/SECRETONE,rtmp://b.example/live/SECRETTWO end", "two: rtmp://a.example/live/*** end"},
      {"rtmp://push.example.com/live/SECRET\x01KEY\nnext line", "rtmp://push.example.com/live/*** next line"},
      {"no address here", "no address here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string excerpt = zv::received::logExcerpt(c.text);
    EXPECT_EQ(excerpt.find("SECRET"), std::string::npos) << excerpt;
    EXPECT_EQ(excerpt.rfind(c.kept, 0), 0u) << excerpt;
  }
  // An address cut by the excerpt's bound is masked as far as it goes.
  const std::string longKey = std::string(40, 'x') + " rtmp://push.example.com/live/" + std::string(200, 'K');
  const std::string excerpt = zv::received::logExcerpt(longKey);
  EXPECT_EQ(excerpt.find("KKK"), std::string::npos) << excerpt;
  EXPECT_NE(excerpt.find("rtmp://push.example.com/live/***"), std::string::npos) << excerpt;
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
