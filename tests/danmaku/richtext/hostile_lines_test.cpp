// Lines a hostile viewer writes, laid out as the chat list lays them out: bounded before layout,
// emoticon pictures capped, invalid UTF-8 repaired, and the application's words drawn in their
// order whatever direction controls or right-to-left letters a stranger's name carries.
#include <gtest/gtest.h>

#include <algorithm>

#include "danmaku/richtext/zv_frame_parser.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/ui/text_input.h"

namespace hostile_lines_test {

using platform::ui::Rect;

ZVFrameParserConfig portrait() {
  ZVFrameParserConfig c;
  c.width = 230;
  c.isInLiveRoom = true;
  return c;
}

// A banner's line: never wrapped.
ZVFrameParserConfig oneLine() {
  ZVFrameParserConfig c = portrait();
  c.showType = 1;
  return c;
}

std::string repeat(const std::string& unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// The characters of `words` in the row, each where it is drawn, in the row's text order.
std::vector<Rect> framesOf(const ZVCoreTextData& data, const std::string& words) {
  const std::string plain = data.content.plainText();
  size_t at = plain.find(words);
  EXPECT_NE(at, std::string::npos) << words << " not in " << plain;
  std::vector<Rect> frames;
  if (at == std::string::npos) return frames;
  const size_t first = platform::ui::characterCount(plain.substr(0, at));
  for (size_t i = 0; i < platform::ui::characterCount(words); ++i)
    frames.push_back(data.ctFrame()->characterFrame(first + i).value_or(Rect()));
  return frames;
}

// Boxes of characters (their runs' boxes, of different fonts) on one line overlap vertically.
bool lineAbove(const Rect& a, const Rect& b) { return a.maxY() <= b.minY() + 0.5; }

// Left to right on one line, or on a later line.
bool before(const Rect& a, const Rect& b) { return lineAbove(a, b) || (!lineAbove(b, a) && a.x() < b.x()); }

// The whole of `a` comes before `b` (a right-to-left character's advance is negative).
bool endsBefore(const Rect& a, const Rect& b) {
  return lineAbove(a, b) || (!lineAbove(b, a) && a.maxX() <= b.minX() + 0.5);
}

void expectInOrder(const std::vector<Rect>& frames, const std::string& what) {
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_TRUE(before(frames[i - 1], frames[i])) << what << ": character " << i << " at " << frames[i].x() << ","
                                                  << frames[i].y() << " after " << frames[i - 1].x() << ","
                                                  << frames[i - 1].y() << " w " << frames[i - 1].width();
}

TEST(HostileLines, TheApplicationsWordsKeepTheirOrderBesideARightToLeftName) {
  struct Case {
    const char* name;
    std::string userName;
  } names[] = {
      {"right-to-left override", "\u202E坏人"},
      {"override inside an isolate it closes early", "\u2069\u202Eabc"},
      {"right-to-left letters", "مرحبا"},
      {"right-to-left letters and an embedding", "\u202Bמשתמש"},
  };
  for (const auto& c : names) {
    for (const auto& config : {portrait(), oneLine()}) {
      ZVDanMuModel m;
      m.type = kZVDanMuWeekRankUp;
      m.userName = c.userName;
      m.rankName = "3";
      auto data = ZVFrameParser::layoutDataForDanmu(m, config);
      ASSERT_TRUE(data);
      const std::string plain = data->content.plainText();
      EXPECT_EQ(plain.find("\u202E"), std::string::npos) << c.name;
      EXPECT_EQ(plain.find("\u202B"), std::string::npos) << c.name;
      const auto congratulations = framesOf(*data, "恭喜"), rest = framesOf(*data, "在贡献周榜排名中上升到了第3名!");
      expectInOrder(congratulations, c.name);
      expectInOrder(rest, c.name);
      // The name stands between the application's words, wherever its own letters run.
      const std::string name = zv::received::bounded(c.userName, zv::received::Field::Name);
      for (const Rect& f : framesOf(*data, name)) {
        EXPECT_TRUE(endsBefore(congratulations.back(), f)) << c.name;
        EXPECT_TRUE(endsBefore(f, rest.front())) << c.name;
      }
    }
  }
  // A row that starts with a stranger's right-to-left name still runs left to right.
  ZVDanMuModel muted;
  muted.type = kZVDanMuMuted;
  muted.userName = "مرحبا";
  auto data = ZVFrameParser::layoutDataForDanmu(muted, oneLine());
  ASSERT_TRUE(data);
  const auto name = framesOf(*data, "مرحبا"), words = framesOf(*data, "被禁言!");
  expectInOrder(words, "muted");
  for (const Rect& f : name) EXPECT_TRUE(endsBefore(f, words.front()));
}

TEST(HostileLines, EveryHostileLineIsBoundedBeforeLayout) {
  const size_t chatLimit = zv::received::limit(zv::received::Field::Chat);
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"100 kB without a space", std::string(100000, 'x')},
      {"100 kB of words", repeat("word ", 20000)},
      {"10,000 emoji", repeat("😀", 10000)},
      {"10,000 emoticon codes", repeat("[emot:ab001]", 10000)},
      {"right-to-left overrides", repeat("\u202Eabc\u202C", 10000)},
      {"invalid UTF-8", repeat("\xFF\xE4\xB8", 30000)},
  };
  for (const auto& c : cases) {
    ZVDanMuModel m;
    m.type = kZVDanMuChat;
    m.userName = std::string(100000, 'n');
    m.content = c.content;
    auto data = ZVFrameParser::layoutDataForDanmu(m, portrait());
    ASSERT_TRUE(data) << c.name;
    const std::string plain = data->content.plainText();
    EXPECT_EQ(zv::received::repairedUtf8(plain), plain) << c.name << ": invalid UTF-8 reached the layout";
    const size_t name = zv::received::limit(zv::received::Field::Name);
    EXPECT_LE(data->content.length(), name + 2 + chatLimit) << c.name;
    EXPECT_LE(data->imageArray().size(), zv::received::emoticonsPerLine()) << c.name;
    EXPECT_NE(plain.find("…"), std::string::npos) << c.name << ": a cut text ends in an ellipsis";
  }
  // Past the cap, emoticon codes stay text.
  ZVDanMuModel m;
  m.type = kZVDanMuChat;
  m.userName = "a";
  m.content = repeat("[emot:ab001]", 25);
  auto data = ZVFrameParser::layoutDataForDanmu(m, portrait());
  EXPECT_EQ(data->imageArray().size(), zv::received::emoticonsPerLine());
  EXPECT_NE(data->content.plainText().find("[emot:ab001]"), std::string::npos);
}

TEST(HostileLines, PictureFramesLandOnTheirCharactersOnEveryLine) {
  ZVDanMuModel m;
  m.type = kZVDanMuChat;
  m.userName = "\u202E小明";
  m.content = repeat("好[emot:ab001]", 15);
  auto data = ZVFrameParser::layoutDataForDanmu(m, portrait());
  ASSERT_TRUE(data);
  const auto& layout = *data->ctFrame();
  ASSERT_EQ(layout.imageFrames().size(), 15u);
  ASSERT_GE(layout.lineCount(), 3);
  // The isolate marks around the stranger's words take no place among the text's characters.
  for (size_t k = 0; k < layout.imageFrames().size(); ++k) {
    const size_t index = layout.imagePositions()[k];
    EXPECT_EQ(platform::ui::substringCharacters(data->content.plainText(), {index, 1}), "\xEF\xBF\xBC") << k;
    auto character = layout.characterFrame(index);
    ASSERT_TRUE(character);
    EXPECT_NEAR(layout.imageFrames()[k].x(), character->x(), 0.01) << k;
    // On its line: the picture's box overlaps the character's line box.
    EXPECT_LT(layout.imageFrames()[k].y(), character->maxY()) << k;
    EXPECT_GT(layout.imageFrames()[k].maxY(), character->y()) << k;
    if (k > 0) {
      EXPECT_TRUE(before(layout.imageFrames()[k - 1], layout.imageFrames()[k])) << k;
    }
  }
}

}  // namespace hostile_lines_test
