// The record text decoder, as a table of texts and the items they give, repaired to valid UTF-8.
#include <gtest/gtest.h>

#include <climits>

#include "danmaku/core/danmu_socket_message.h"
#include "danmaku/core/danmu_text_decoder.h"
#include "sim/danmaku/danmaku_records.h"

namespace {

// One table row: a name for messages, the raw record text, and the key and value pairs it should
// give, in order.
struct DecodeCase {
  const char* name;
  const char* text;
  std::vector<std::pair<std::string, std::string>> items;
};

// An item is key@=value closed by a slash. An escape is @ plus the next character: @S gives a
// slash, @A an at sign, and any other pair is dropped whole, so "k@=v@Xw/" gives k = "vw". An
// unclosed text gets a closing slash, which a trailing @ swallows.
const DecodeCase kCases[] = {
    {"escaped slash in a value", "type@=chatmsg/txt@=a@Sb/", {{"type", "chatmsg"}, {"txt", "a/b"}}},
    {"missing final slash", "type@=keeplive/uc@=12", {{"type", "keeplive"}, {"uc", "12"}}},
    {"final slash present", "type@=keeplive/uc@=12/", {{"type", "keeplive"}, {"uc", "12"}}},
    {"unknown escape dropped", "k@=v@Xw/", {{"k", "vw"}}},
    {"escaped at sign", "k@=a@Ab/", {{"k", "a@b"}}},
    {"escapes in keys", "k@A@S@=v/", {{"k@/", "v"}}},
    {"nested record stays escaped once", "sui@=uid@A=1@Snn@A=x@S/", {{"sui", "uid@=1/nn@=x/"}}},
    {"list entries have no key", "uid@A=1@S/uid@A=2@S/", {{"", "uid@=1/"}, {"", "uid@=2/"}}},
    {"item without key keeps its text", "type@=x/plain/", {{"type", "x"}, {"", "plain"}}},
    {"second key marker wins", "a@=b@=c/", {{"b", "c"}}},
    {"empty value", "type@=x/v@=/", {{"type", "x"}, {"v", ""}}},
    {"empty text", "", {}},
    {"lone slash", "/", {{"", ""}}},
    {"escape swallowing the added slash", "k@=v@", {}},
    {"multi-byte text untouched", "txt@=主播好@S晚上好/", {{"txt", "主播好/晚上好"}}},
    {"unknown escape of a multi-byte character drops it whole", "k@=a@中b/", {{"k", "ab"}}},
};

TEST(DanmuTextDecoder, ParsesEveryTextOfTheTable) {
  for (const auto& c : kCases) {
    // A new decoder is used per case, since one decoder reads only a bounded number of records, as
    // a later test shows.
    ZVDanmuTextDecoder decoder;
    // Even the empty text gives a non-null list, just an empty one.
    auto items = decoder.parse(std::string(c.text));
    ASSERT_NE(items, nullptr) << c.name;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& item : *items) got.emplace_back(item.key, item.value);
    EXPECT_EQ(got, c.items) << c.name << ": " << c.text;
  }
}

TEST(DanmuTextDecoder, NestedValuesDecodeAgainAndListsByPosition) {
  ZVDanmuTextDecoder d;
  d.parse(std::string("type@=x/sui@=uid@A=1@Snn@A=x@S/"));
  // The value of sui, uid@=1/nn@=x/, was unescaped only once, so it parses again as a record of
  // its own and replaces the previous items.
  d.parse(std::string(d.getItem("sui")));
  EXPECT_EQ(d.getItem("uid"), "1");
  EXPECT_EQ(d.getItem("nn"), "x");

  d.parse(std::string("type@=ranklist/list@=uid@AA=1@AS@Suid@AA=2@AS@S/"));
  // One level of unescaping turns list's value into uid@A=1@S/uid@A=2@S/. Parsing that gives two
  // keyless items whose values are uid@=1/ and uid@=2/.
  d.parse(std::string(d.getItem("list")));
  ASSERT_EQ(d.items().size(), 2u);
  EXPECT_EQ(d.items()[0].value, "uid@=1/");
  // Each list entry is itself a record, reached by its position.
  d.parse(d.items()[1].value);
  EXPECT_EQ(d.getItem("uid"), "2");
}

TEST(DanmuTextDecoder, LookupsGiveTheFirstItemAndEmptyTextsForAbsentKeys) {
  ZVDanmuTextDecoder d;
  // " -42abc" has a leading space and trailing letters, and intValue reads -42 from it.
  // 99999999999 does not fit an int, so intValue clamps to INT_MAX or INT_MIN, while integerValue
  // keeps the 64-bit value.
  d.parse(std::string("type@=x/a@=1/a@=2/n@= -42abc/big@=99999999999/neg@=-99999999999/"));
  // With two items named a, the lookup gives the first.
  EXPECT_EQ(d.getItem("a"), "1");
  EXPECT_EQ(d.getItem("A"), "");  // case-sensitive
  EXPECT_EQ(d.getItem("absent"), "");
  EXPECT_EQ(d.intValue("absent"), 0);
  EXPECT_EQ(d.intValue("n"), -42);
  EXPECT_EQ(d.intValue("big"), INT_MAX);
  EXPECT_EQ(d.intValue("neg"), INT_MIN);
  EXPECT_EQ(d.integerValue("big"), 99999999999LL);
}

TEST(DanmuTextDecoder, AMissingTextLeavesTheItems) {
  ZVDanmuTextDecoder d;
  d.parse(std::string("type@=x/"));
  // A missing text returns null and keeps the items of the previous parse; an empty text clears
  // them.
  EXPECT_EQ(d.parse(std::nullopt), nullptr);
  EXPECT_EQ(d.getItem("type"), "x");
  ASSERT_NE(d.parse(std::string()), nullptr);
  EXPECT_TRUE(d.items().empty());
}

// Whatever a frame holds, a record keeps its first items and the text past them is not read:
// 1 MiB of "/" would otherwise be a million empty items.
TEST(DanmuTextDecoder, ARecordKeepsItsFirstItemsAndReadsNoFurther) {
  struct Case {
    const char* name;
    std::string text;
    size_t items;
    bool cut;
  };
  std::string fields;
  // fields holds exactly kMaxItems closed items, from k0@=v/ onwards.
  for (size_t i = 0; i < ZVDanmuTextDecoder::kMaxItems; ++i) fields += "k" + std::to_string(i) + "@=v/";
  // The limit counts items, not bytes, so a single 1 MiB value is read whole and nothing is cut.
  // Any text past the limit, even an unclosed item, marks the record cut.
  const Case cases[] = {
      {"1 MiB of slashes", std::string(1u << 20, '/'), ZVDanmuTextDecoder::kMaxItems, true},
      {"as many items as kept", fields, ZVDanmuTextDecoder::kMaxItems, false},
      {"one item more, unclosed", fields + "late@=x", ZVDanmuTextDecoder::kMaxItems, true},
      {"a 1 MiB value", "txt@=" + std::string(1u << 20, 'a') + "/", 1, false},
  };
  for (const auto& c : cases) {
    ZVDanmuTextDecoder d;
    ASSERT_NE(d.parse(c.text), nullptr) << c.name;
    EXPECT_EQ(d.items().size(), c.items) << c.name;
    EXPECT_EQ(d.cut(), c.cut) << c.name;
  }
  ZVDanmuTextDecoder d;
  // Even with its closing slash, the item past the limit is not read: late looks absent, while
  // k127 is kept.
  d.parse(fields + "late@=x/");
  EXPECT_EQ(d.getItem("k127"), "v");
  EXPECT_EQ(d.getItem("late"), "");
}

// Nested lists are records of records: one message reads a bounded number of them, however the
// values nest or repeat.
TEST(DanmuTextDecoder, AMessageReadsABoundedNumberOfRecords) {
  ZVDanmuTextDecoder d;
  // Each of the first kMaxRecords parses on one decoder still reads its item and leaves the
  // decoder uncut.
  for (size_t i = 0; i < ZVDanmuTextDecoder::kMaxRecords; ++i) {
    d.parse(std::string("uid@=1/"));
    ASSERT_EQ(d.getItem("uid"), "1") << i;
  }
  EXPECT_FALSE(d.cut());
  // The parse past the limit still returns a list, but an empty one, and marks the decoder cut.
  ASSERT_NE(d.parse(std::string("uid@=2/")), nullptr);
  EXPECT_TRUE(d.items().empty());
  EXPECT_TRUE(d.cut());
  EXPECT_EQ(ZVDanmuTextDecoder().parse(std::string("uid@=2/"))->size(), 1u) << "a new message reads again";
}

TEST(DanmuSocketMessage, CarriesLinkAndTextAsDelivered) {
  // The message keeps the link number and the text as given; a missing text stays missing.
  auto m = ZVDanmuSocketMessage::initWithMessage(101, std::string("type@=x/"));
  EXPECT_EQ(m.type(), 101);
  EXPECT_EQ(m.data(), std::optional<std::string>("type@=x/"));
  EXPECT_FALSE(ZVDanmuSocketMessage(100, std::nullopt).data());
}

TEST(DanmuTextDecoder, RepairsWhatTheWireBrings) {
  ZVDanmuTextDecoder d;
  // Each invalid sequence in a value becomes U+FFFD, and the valid characters around it stay.
  d.parse(std::string("type@=chatmsg/nn@=a\xC3/txt@=\xE4\xB8\xAD\xFF/"));
  EXPECT_EQ(d.getItem("nn"), "a\uFFFD");
  EXPECT_EQ(d.getItem("txt"), "中\uFFFD");
}

TEST(DanmuTextDecoder, RepairsEveryInvalidSequenceOfAKeyOrValueAsItIsUnescaped) {
  // Each byte that starts no character is one U+FFFD; an escape that stands for a character
  // ends a cut one, a dropped escape does not.
  const std::string R = "\uFFFD";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> items;
  } cases[] = {
      {"invalid lead bytes", "k@=\xFF\xFE\xC0\xC1\xF5/", {{"k", R + R + R + R + R}}},
      {"lone continuation bytes", "k@=a\x80\xBFz/", {{"k", "a" + R + R + "z"}}},
      {"character cut by the item's end", "k@=a\xE4\xB8/n@=1/", {{"k", "a" + R + R}, {"n", "1"}}},
      {"character cut by the text's end", "k@=a\xF0\x9F\x98", {{"k", "a" + R + R + R}}},
      {"character cut by an escaped slash", "k@=\xE4\xB8@S\xAD/", {{"k", R + R + "/" + R}}},
      {"character cut by the key's end", "\xE4@=v/", {{R, "v"}}},
      {"character across a dropped escape", "k@=\xE4\xB8@X\xAD/", {{"k", "中"}}},
      {"character across two dropped escapes", "k@=\xF0@X\x9F@Y\x98\x80/", {{"k", "😀"}}},
      {"overlong, surrogate and past U+10FFFF", "k@=\xC0\xAF\xE0\x80\x80\xED\xA0\x80\xF4\x90\x80\x80/",
       {{"k", R + R + R + R + R + R + R + R + R + R + R + R}}},
      {"the replacement character and four-byte characters kept", "k@=\uFFFD😀中/", {{"k", "\uFFFD😀中"}}},
      {"a valid lead followed by a new lead", "k@=\xE4\xE4\xB8\xAD/", {{"k", R + "中"}}},
      {"NUL kept", std::string("k@=a\0b/", 7), {{"k", std::string("a\0b", 3)}}},
  };
  // A present text always gives a list here, so the result is dereferenced directly.
  for (const auto& c : cases) {
    ZVDanmuTextDecoder decoder;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& item : *decoder.parse(c.text)) got.emplace_back(item.key, item.value);
    EXPECT_EQ(got, c.items) << c.name;
  }
}

TEST(DanmuTextDecoder, AHostileScriptsGeneratedFieldsArriveRepaired) {
  // In the simulator's encoding, $repeat with $times repeats a text and $hex gives raw bytes. A
  // plain nested object becomes a nested record, as the expected values below show.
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

}  // namespace
