// A path file as a replay reads it (its start, its steps, its bounds), and the rule that names a
// screen whose openings keep memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include "app/explore/memory.h"
#include "app/explore/path.h"

namespace {

using namespace explore;

class PathFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = (std::filesystem::temp_directory_path() /
             ("explore-path-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
  }
  void TearDown() override { std::filesystem::remove(file_); }
  void write(const std::string& body) { std::ofstream(file_, std::ios::binary) << body; }
  std::string file_;
};

TEST_F(PathFileTest, AWrittenPathReadsBackWithItsStart) {
  const Path path = {{"zvSetViewController", "Button#3", "", "设置"},
                     {"zvDanmakuAssistantViewController", "TableViewCell#1", "", "远山 666"},
                     {"ZVRoomTextEditViewController", "TextField#1", "all", ""},
                     {"alert \"x\"", "back", "", ""}};
  PathStart start{"landscape", "portrait", "back [screen zvSetViewController]", {"room_on_air", "login_violation"}, 7};
  start.userFields = {"phone_status=1", "ident_status=\"0\""};
  start.user = "roadstar";
  write(pathFile(path, start));
  PathStart read;
  std::string error;
  const auto steps = readPathFile(file_, &read, &error);
  ASSERT_TRUE(steps) << error;
  ASSERT_EQ(steps->size(), path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    EXPECT_EQ((*steps)[i].screen, path[i].screen);
    EXPECT_EQ((*steps)[i].action, path[i].action);
    EXPECT_EQ((*steps)[i].arg, path[i].arg);
    EXPECT_EQ((*steps)[i].text, path[i].text);
  }
  EXPECT_EQ(read.camera, "landscape");
  EXPECT_EQ(read.device, "portrait");
  EXPECT_EQ(read.finding, start.finding);
  EXPECT_EQ(read.states, start.states);
  EXPECT_EQ(read.rounds, 7);
  EXPECT_EQ(read.userFields, start.userFields);
  EXPECT_EQ(read.user, "roadstar");
  // A replay needs every state the path was walked in.
  EXPECT_EQ(missingState(read.states, {"login_violation", "room_on_air", "verify_phone_once"}), "");
  EXPECT_EQ(missingState(read.states, {"room_on_air"}), "login_violation");
}

TEST_F(PathFileTest, AFileOverItsBoundsIsRefusedWithTheReason) {
  const std::string step = "zvSetViewController\tButton#1\t\n";
  std::string manySteps;
  for (size_t i = 0; i <= kPathSteps; ++i) manySteps += step;
  std::string big;
  while (big.size() <= kPathFileBytes) big += "#note\t" + std::string(1000, 'x') + "\n";
  const struct {
    std::string body, says;
  } cases[] = {
      // Today's reader cut this line at 4,095 bytes and took its rest for a step.
      {step + "zvSetViewController\t" + std::string(kPathLineBytes, 'a') + "\tx\n" + step, "line 2"},
      {manySteps, "steps"},
      {big, "larger than"},
  };
  for (const auto& c : cases) {
    write(c.body);
    PathStart start;
    std::string error;
    EXPECT_FALSE(readPathFile(file_, &start, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::string error;
  PathStart start;
  EXPECT_FALSE(readPathFile(file_ + ".none", &start, &error));
  EXPECT_FALSE(error.empty());
}

// The path kept before each step: each keep leaves the file whole with the last path (a longer
// or a shorter one), nothing beside it, its folder made when missing; a drop leaves nothing.
TEST_F(PathFileTest, AKeptPathHoldsTheLastPathWholeAndGoesWhenDropped) {
  const std::filesystem::path folder = file_ + ".d";
  const std::string kept = (folder / "run" / "crash.path").string();
  KeptPath keeper(kept);
  const Path paths[] = {
      {{"zvSetViewController", "Button#3", "", ""}},
      {{"zvSetViewController", "Button#3", "", ""}, {"zvLiveAssistantViewController", "Cell#2", "", ""},
       {"zvDanmakuAssistantViewController", "TextField#1", "4", ""}},
      {{"zvSetViewController", "Button#1", "", ""}},
  };
  for (const auto& path : paths) {
    PathStart start;
    start.finding = "crash [screen " + path.back().screen + "]";
    start.states = {"room_on_air"};
    start.declinePhone = true;
    ASSERT_TRUE(keeper.keep(path, start)) << kept;
    PathStart read;
    std::string error;
    const auto steps = readPathFile(kept, &read, &error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), path.size());
    EXPECT_EQ(steps->back().action, path.back().action);
    EXPECT_EQ(steps->back().arg, path.back().arg);
    EXPECT_EQ(read.finding, start.finding);
    EXPECT_EQ(read.states, start.states);
    EXPECT_TRUE(read.declinePhone);
    size_t files = 0;
    for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(folder / "run")) ++files;
    EXPECT_EQ(files, 1u) << "only the path file";
  }
  keeper.drop();
  EXPECT_FALSE(std::filesystem::exists(kept));
  // A folder it cannot make: no file, and it says so.
  std::ofstream(folder / "plain") << "x";
  KeptPath nowhere((folder / "plain" / "crash.path").string());
  EXPECT_FALSE(nowhere.keep(paths[0], {}));
  EXPECT_FALSE(KeptPath().keep(paths[0], {}));
  std::filesystem::remove_all(folder);
}

std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream body;
  body << in.rdbuf();
  return body.str();
}

// The explorer writes its path files into a folder it is given, which others may share: what
// stands there (a link planted at the file's name or at the name it used to write beside it, a
// FIFO) is replaced, never followed or opened, and another's file or link is neither written
// over nor removed.
TEST_F(PathFileTest, AKeptPathFollowsNoLinkAndOpensNothingThatStandsAtItsName) {
  namespace fs = std::filesystem;
  const fs::path folder = file_ + ".shared";
  const fs::path kept = folder / "crash.path", victim = folder / "victim";
  const struct {
    const char* what;
    std::function<bool()> plant;  // false: this machine cannot plant it
    bool written;                 // the path is kept all the same
  } cases[] = {
      {"a link at the name", [&] { return fs::create_symlink(victim, kept), true; }, true},
      {"a link at the old name beside it",
       [&] { return fs::create_symlink(victim, kept.string() + ".new"), true; }, true},
      {"a dangling link at the name", [&] { return fs::create_symlink(folder / "none", kept), true; }, true},
      {"a FIFO at the name", [&] { return ::mkfifo(kept.c_str(), 0644) == 0; }, true},
      {"another user's file at the name",
       [&] {
         std::ofstream(kept) << "theirs";
         return ::geteuid() == 0 && ::chown(kept.c_str(), 65534, 65534) == 0;
       },
       false},
      {"another user's link at the name",
       [&] {
         fs::create_symlink(victim, kept);
         return ::geteuid() == 0 && ::lchown(kept.c_str(), 65534, 65534) == 0;
       },
       false},
  };
  const Path path = {{"zvSetViewController", "Button#3", "", ""}};
  for (const auto& c : cases) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(victim) << "victim";
    if (!c.plant()) {
      std::printf("(%s: not planted, this user cannot)\n", c.what);
      continue;
    }
    KeptPath keeper(kept.string());
    EXPECT_EQ(keeper.keep(path, {}), c.written) << c.what;
    EXPECT_EQ(contents(victim), "victim") << c.what;
    if (c.written) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kept))) << c.what;
      PathStart start;
      std::string error;
      const auto steps = readPathFile(kept.string(), &start, &error);
      ASSERT_TRUE(steps) << c.what << ": " << error;
      EXPECT_EQ(steps->size(), 1u) << c.what;
    } else {
      // Neither written over nor, at the run's end, removed.
      keeper.drop();
      ASSERT_TRUE(fs::exists(fs::symlink_status(kept))) << c.what;
      if (!fs::is_symlink(kept)) {
        EXPECT_EQ(contents(kept), "theirs") << c.what;
      }
    }
    // Nothing left beside it but what was planted.
    for (const auto& f : fs::directory_iterator(folder))
      EXPECT_EQ(f.path().filename().string().find(".tmp."), std::string::npos) << c.what << ": " << f.path();
  }
  fs::remove_all(folder);
}

// A replay reads only a regular file (a link to one is one): a FIFO, a link to it, a device or a
// folder is refused at once, without waiting for a writer.
TEST_F(PathFileTest, AReplayReadsOnlyARegularFileAndNeverWaitsOnAFifo) {
  namespace fs = std::filesystem;
  const fs::path folder = file_ + ".kinds";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "plain") << "zvSetViewController\tButton#1\t\n";
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
  fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
  fs::create_symlink(folder / "plain", folder / "link-to-plain");
  const struct {
    fs::path file;
    bool read;
  } cases[] = {
      {folder / "plain", true},         {folder / "link-to-plain", true}, {folder / "fifo", false},
      {folder / "link-to-fifo", false}, {"/dev/null", false},             {folder, false},
  };
  for (const auto& c : cases) {
    auto reading = std::async(std::launch::async, [&] {
      PathStart start;
      std::string error;
      const bool read = readPathFile(c.file.string(), &start, &error).has_value();
      return std::pair{read, error};
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << c.file << ": the read waits for a writer";
      // Lets the blocked open go on, so that the test ends.
      ::close(::open(c.file.c_str(), O_WRONLY | O_NONBLOCK));
      continue;
    }
    const auto [read, error] = reading.get();
    EXPECT_EQ(read, c.read) << c.file << ": " << error;
    if (!c.read) {
      EXPECT_NE(error.find("not a regular file"), std::string::npos) << c.file << ": " << error;
    }
  }
  fs::remove_all(folder);
}

// A replay takes an alert's step on an alert of another title (a report question quotes the chat
// line it is about, another line in another run) and counts its finding as the same; other
// screens must be the same.
TEST(PathReplayTest, AnAlertsStepAndFindingMatchWhateverItsTitleQuotes) {
  const struct {
    std::string walked, now;
    bool same;
  } screens[] = {
      {"alert \"是否举报[夜航船]发送的弹幕:[这局稳了\"", "alert \"是否举报[小满]发送的弹幕:[再来一把！\"", true},
      {"zvSetViewController", "zvSetViewController", true},
      {"zvSetViewController", "zvLiveAssistantViewController", false},
      {"alert \"是否关闭直播？\"", "zvPortraitRecordViewController", false},
      {"zvPortraitRecordViewController", "alert \"是否关闭直播？\"", false},
  };
  for (const auto& c : screens) EXPECT_EQ(sameScreen(c.walked, c.now), c.same) << c.walked << " / " << c.now;
  EXPECT_EQ(findingKey("alert [screen alert \"是否举报[夜航船]发送的弹幕:[这局稳了\"]"),
            findingKey("alert [screen alert \"是否举报[小满]发送的弹幕:[再来一把！\"]"));
  EXPECT_NE(findingKey("alert [screen alert \"x\"]"), findingKey("back [screen alert \"x\"]"));
  EXPECT_NE(findingKey("back [screen zvSetViewController]"), findingKey("back [screen zvMyPresentViewController]"));
}

// Each opening's memory is read once it has closed: what the process holds then, and what it holds
// more than before the action that opened it. The rule judges the closes read as an opening
// begins; a close read while what the screen ran was still held is counted and not judged.
TEST(MemoryWatchTest, AScreenIsNamedOnlyWhenItsOpeningsKeepGrowingPastTheBound) {
  struct Close {
    int64_t held, added;  // MB held once the opening closed, MB more than before it
    bool settled = true;
  };
  const struct {
    const char* what;
    std::vector<Close> openings;
    bool named;
  } cases[] = {
      {"30 MB kept at each opening", {{100, 30}, {130, 30}, {160, 30}, {190, 30}, {220, 30}, {250, 30}, {280, 30}}, true},
      {"5 MB kept at each opening (25 MB over five)", {{100, 5}, {105, 5}, {110, 5}, {115, 5}, {120, 5}, {125, 5}, {130, 5}}, true},
      {"3 MB kept at each opening (15 MB over five)", {{100, 3}, {103, 3}, {106, 3}, {109, 3}, {112, 3}, {115, 3}, {118, 3}}, false},
      {"what the first opening keeps, then flat", {{160, 60}, {160, 1}, {161, 1}, {160, 0}, {161, 1}, {160, 0}, {161, 1}}, false},
      {"given back when closed", {{100, 0}, {101, 1}, {100, 0}, {101, 1}, {100, 0}, {101, 1}, {100, 0}}, false},
      {"the rest of the application grows meanwhile", {{100, 1}, {130, 1}, {160, 2}, {190, 1}, {220, 1}, {250, 2}, {280, 1}}, false},
      {"up at each opening, down between them, no higher in the end",
       {{20, 12}, {32, 12}, {21, 12}, {33, 12}, {22, 12}, {34, 12}, {23, 12}}, false},
      {"too few openings to judge", {{100, 90}, {200, 90}, {300, 90}, {400, 90}, {500, 90}, {600, 90}}, false},
      // A closed live screen's session still held as its close was read (its frames in flight).
      {"a close read before the engine let go", {{20, 0}, {20, 0}, {20, 0}, {20, 0}, {20, 0}, {61, 41, false}, {20, 0}, {20, 0}}, false},
      {"5 MB kept at each opening, some closes read too early",
       {{100, 5}, {105, 5}, {150, 45, false}, {110, 5}, {115, 5}, {160, 45, false}, {120, 5}, {125, 5}, {130, 5}}, true},
  };
  constexpr int64_t MB = 1 << 20;
  for (const auto& c : cases) {
    MemoryWatch watch;
    std::optional<std::string> said;
    for (const auto& close : c.openings) {
      size_t opening = 0;
      if (auto s = watch.opened("ZVFixtureScreen", (close.held - close.added) * MB, &opening)) said = s;
      watch.closed(opening, close.held * MB, close.settled);
    }
    EXPECT_EQ(watch.openings()["ZVFixtureScreen"], c.openings.size()) << c.what;
    EXPECT_EQ(said.has_value(), c.named) << c.what;
    if (said) {
      EXPECT_NE(said->find("ZVFixtureScreen"), std::string::npos) << *said;
    }
  }
  EXPECT_GT(heldBytes(), 0);
}

// What each opening shows: a list or the texts that grow at openings in a row with no change of
// the walk's between is named; what the walk changed, what the simulator changes while the screen
// stays open, a load that fills a list once, are not.
TEST(ContentWatchTest, AScreenIsNamedOnlyWhenItsOpeningsGrowWithNoCauseBetween) {
  struct Opening {
    std::vector<int> rows;
    int texts;
    bool caused;
    int64_t chars = 0;
  };
  const struct {
    const char* what;
    std::vector<Opening> openings;
    bool named;
    std::vector<int> movesAlone = {};  // the rows of list 1 that show while open, after the first opening
  } cases[] = {
      {"its rows again at each opening", {{{2}, 4, false}, {{4}, 6, false}, {{6}, 8, false}}, true},
      {"its texts at each opening", {{{}, 3, false}, {{}, 5, false}, {{}, 8, false}}, true},
      {"a text that repeats itself at each opening", {{{}, 3, false, 10}, {{}, 3, false, 20}, {{}, 3, false, 30}}, true},
      // However few characters an opening adds, the same each time is a trend.
      {"1 character more at each opening", {{{}, 3, false, 10}, {{}, 3, false, 11}, {{}, 3, false, 12}}, true},
      {"3 characters more at each opening", {{{}, 3, false, 10}, {{}, 3, false, 13}, {{}, 3, false, 16}}, true},
      {"12 characters more at each opening", {{{}, 3, false, 10}, {{}, 3, false, 22}, {{}, 3, false, 34}}, true},
      {"a number that gains a digit now and then",
       {{{}, 3, false, 9}, {{}, 3, false, 10}, {{}, 3, false, 10}, {{}, 3, false, 10}, {{}, 3, false, 11}}, false},
      {"texts of other lengths at each opening", {{{}, 3, false, 10}, {{}, 3, false, 13}, {{}, 3, false, 14}}, false},
      {"a walk's tap before each opening", {{{2}, 4, false}, {{4}, 6, true}, {{6}, 8, true}}, false},
      {"one growth then the same", {{{2}, 4, false}, {{4}, 6, false}, {{4}, 6, false}, {{4}, 6, false}}, false},
      {"a load that fills the list at some openings", {{{0}, 1, false}, {{5}, 6, false}, {{0}, 1, false}, {{5}, 6, false}}, false},
      {"growth broken by an opening no larger", {{{2}, 3, false}, {{4}, 5, false}, {{4}, 5, false}, {{6}, 7, false}}, false},
      {"a list the simulator fills while open", {{{1, 2}, 3, false}, {{2, 2}, 3, false}, {{3, 2}, 3, false}}, false, {7}},
      {"another make of screen at each opening", {{{2}, 3, false}, {{4, 1}, 5, false}, {{6}, 7, false}}, false},
      {"a list that shrinks and grows on its own (a chat)",
       {{{2}, 7, false}, {{1}, 6, false}, {{3}, 8, false}, {{4}, 9, false}, {{5}, 10, false}}, false},
  };
  for (const auto& c : cases) {
    ContentWatch watch;
    std::optional<std::string> said;
    for (size_t i = 0; i < c.openings.size(); ++i) {
      const Shown shown{c.openings[i].rows, c.openings[i].texts, c.openings[i].chars};
      if (auto s = watch.opened("ZVFixtureScreen", shown, c.openings[i].caused)) said = s;
      if (i == 0 && !c.movesAlone.empty()) {
        Shown now = shown;
        now.rows[0] = c.movesAlone[0];
        watch.changedAlone("ZVFixtureScreen", shown, now);
      }
    }
    EXPECT_EQ(said.has_value(), c.named) << c.what << (said ? ": " + *said : "");
    if (said) {
      EXPECT_NE(said->find("each opening of ZVFixtureScreen shows more"), std::string::npos) << *said;
    }
  }
  // Judged once its last openings came with no change between.
  ContentWatch watch;
  watch.opened("ZVFixtureScreen", {{2}, 3}, true);
  watch.opened("ZVFixtureScreen", {{2}, 3}, false);
  EXPECT_FALSE(watch.judged("ZVFixtureScreen"));
  watch.opened("ZVFixtureScreen", {{2}, 3}, false);
  EXPECT_TRUE(watch.judged("ZVFixtureScreen"));
  EXPECT_FALSE(watch.judged("ZVOtherScreen"));
}

}  // namespace
