// Every row of the message interpretation against the golden file: link and record text in,
// the delegate calls (with their arguments and models) out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "danmaku/core/danmu_manager.h"
#include "sim/danmaku/danmaku_records.h"
#include "tests/danmaku/core/recording_delegate.h"

namespace {

// One golden entry is either a directive (the text after '!') or a link number with its record
// text. Each entry also carries the delegate calls expected from it and its line number for
// messages.
struct GoldenCase {
  int line = 0;
  std::string directive;
  int link = 0;
  std::optional<std::string> text;
  std::vector<std::string> expected;
};

// Blank and '#' lines are skipped, and '!' starts a directive. A line indented by two spaces adds
// an expected call to the entry above it, with "-" meaning none. Any other line is a link number,
// a space and the text, where (nil) means no text. A file that cannot be opened gives no entries,
// which the size check in the test catches.
std::vector<GoldenCase> readGolden(const std::string& path) {
  std::ifstream file(path);
  std::vector<GoldenCase> cases;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '!') {
      GoldenCase c;
      c.line = number;
      c.directive = line.substr(1);
      cases.push_back(c);
    } else if (line.rfind("  ", 0) == 0) {
      // An indented line before any entry has no entry to join, so it is skipped.
      if (cases.empty()) continue;
      std::string call = line.substr(2);
      if (call != "-") cases.back().expected.push_back(call);
    } else {
      GoldenCase c;
      c.line = number;
      size_t space = line.find(' ');
      // stoi throws on a line that does not start with a number, which fails the test.
      c.link = std::stoi(line.substr(0, space));
      // With no space, the whole line is the link and the text is present but empty, not missing.
      std::string text = space == std::string::npos ? "" : line.substr(space + 1);
      if (text != "(nil)") c.text = text;
      cases.push_back(c);
    }
  }
  return cases;
}

TEST(DanmuInterpretation, EveryRowMatchesTheGoldenFile) {
  auto cases = readGolden(std::string(ZV_SOURCE_DIR) + "/tests/danmaku/core/data/interpretation.golden");
  ASSERT_GT(cases.size(), 80u);
  auto manager = std::make_shared<ZVDanmuManager>();
  auto delegate = std::make_shared<RecordingDelegate>();
  manager->setDelegate(delegate);
  auto room = std::make_shared<ZVRoomModel>();
  room->room_id = zv::received::Id("520");
  manager->setRoomModelForTests(room);

  int checked = 0;
  for (const auto& c : cases) {
    if (!c.directive.empty()) {
      // "gift-title off" makes the delegate leave socketAchieveGiftTitleWithUserName unanswered
      // for the rows that follow, until "gift-title on".
      if (c.directive == "gift-title off")
        delegate->unanswered.insert(ZVDanmuDelegateOp::socketAchieveGiftTitleWithUserName);
      else if (c.directive == "gift-title on")
        delegate->unanswered.clear();
      else
        ADD_FAILURE() << "line " << c.line << ": unknown directive " << c.directive;
      continue;
    }
    // Each row starts from an empty record of calls.
    delegate->clear();
    ZVDanmuSocketMessage message(c.link, c.text);
    // The message is handled on the manager's work queue and waited for, so every delegate call is
    // recorded before the calls are read.
    manager->workQueue()->executeAndWait([&] { manager->handleSocketMessage(message); });
    std::vector<std::string> got = delegate->texts();
    std::ostringstream actual;
    for (const auto& call : got) actual << "\n  " << call;
    // On a mismatch, the actual calls are printed in the file's own indented form, with "-" for
    // none.
    EXPECT_EQ(got, c.expected) << "line " << c.line << ": " << c.link << " " << c.text.value_or("(nil)")
                               << "\nactual:" << (got.empty() ? "\n  -" : actual.str());
    ++checked;
  }
  // Only rows count here, not directives, so a file of directives alone fails.
  EXPECT_GT(checked, 80);
}

TEST(DanmuInterpretation, RankListsKeepTheRowsTheScreenShows) {
  auto manager = std::make_shared<ZVDanmuManager>();
  auto delegate = std::make_shared<RecordingDelegate>();
  manager->setDelegate(delegate);
  struct Case {
    const char* name;
    size_t sent, kept;
  } cases[] = {
      {"a short list kept whole", 3, 3},
      {"a list of the kept size", 100, 100},
      {"a long list: its first hundred", 5000, 100},
  };
  // Each message sends the same entries under list, list_all and list_day, and all three arrive
  // cut to at most 100 entries. For example, with 5000 sent, entries 1 to 100 are kept, so the
  // last nickname is 观众100.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Json entries = platform::Json::array();
    for (size_t i = 0; i < c.sent; ++i)
      entries.push_back({{"uid", std::to_string(i + 1)}, {"nickname", "观众" + std::to_string(i + 1)}});
    delegate->clear();
    ZVDanmuSocketMessage message(
        kZVDanmuMainLink, sim::encodeMessage("ranklist", {{"list", entries}, {"list_all", entries}, {"list_day", entries}}));
    manager->workQueue()->executeAndWait([&] { manager->handleSocketMessage(message); });
    ASSERT_EQ(delegate->rankLists.size(), 3u);
    for (const auto& list : delegate->rankLists) {
      ASSERT_EQ(list.size(), c.kept);
      EXPECT_EQ(list.front()->uid.value_or(""), "1");
      EXPECT_EQ(list.back()->nickname.value_or(""), "观众" + std::to_string(c.kept));
    }
  }
}

}  // namespace
