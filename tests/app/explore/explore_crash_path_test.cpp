// The explorer keeps the path so far in a file before each step it takes, so that a crash (which
// ends the process before any finding's path file is written) leaves the path that led to it: a
// screen's button reads the file as it is tapped. A normal end removes it; a replay of it takes
// the same steps again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/explore/session.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "tests/app/explore/explorer_run.h"

namespace {

using namespace platform::ui;

std::string keptFile;                // where the run keeps the path
std::vector<std::string> keptAtTap;  // what the file held at each tap of the list's button

// A button titled by its identifier.
void addButton(ViewController& vc, const std::string& id, int row, std::function<void()> action) {
  testsupport::addButton(vc, id, id, row, std::move(action));
}

class ZVKeptList : public ViewController {
  PLATFORM_CLASS(ZVKeptList, ViewController)
 public:
  void viewDidLoad() override {
    addButton(*this, "backBtn", 0, [this] { navigationController()->popViewController(true); });
    addButton(*this, "boomBtn", 1, [] {
      std::ifstream in(keptFile);
      std::stringstream body;
      body << in.rdbuf();
      keptAtTap.push_back(in ? body.str() : "");
    });
  }
};

class ZVKeptHome : public ViewController {
  PLATFORM_CLASS(ZVKeptHome, ViewController)
 public:
  void viewDidLoad() override {
    addButton(*this, "listBtn", 0, [this] { navigationController()->pushViewController(std::make_shared<ZVKeptList>(), true); });
  }
};

std::string explore(const std::string& dir, const std::string& replay = "") {
  return testsupport::runExplorer(std::make_shared<ZVKeptHome>(), "ZVKeptHome", dir, 4, replay).out;
}

TEST(ExploreCrashPathTest, ThePathSoFarIsKeptBeforeEachStepAndGoesAtANormalEnd) {
  const std::string dir = testing::TempDir() + "explore_crash_path_" + std::to_string(::getpid());
  keptFile = dir + "/crash.path";
  keptAtTap.clear();
  const std::string walk = explore(dir);
  ASSERT_FALSE(keptAtTap.empty()) << walk;
  // At the tap, the file held the path from the home screen with the tap itself last.
  const std::string copy = dir + "/tap.path";
  std::ofstream(copy) << keptAtTap.front();
  explore::PathStart start;
  std::string error;
  const auto path = explore::readPathFile(copy, &start, &error);
  ASSERT_TRUE(path) << error << "\n" << keptAtTap.front();
  ASSERT_GE(path->size(), 2u) << keptAtTap.front();
  EXPECT_EQ(path->front().screen, "ZVKeptHome");
  EXPECT_NE(path->front().action.find("listBtn"), std::string::npos) << keptAtTap.front();
  EXPECT_EQ(path->back().screen, "ZVKeptList");
  EXPECT_NE(path->back().action.find("boomBtn"), std::string::npos) << keptAtTap.front();
  EXPECT_EQ(start.finding, "crash [screen ZVKeptList]");
  // The run named the file, and removed it at its end.
  EXPECT_NE(walk.find("kept in " + keptFile), std::string::npos) << walk;
  EXPECT_FALSE(std::filesystem::exists(keptFile));
  // Its replay takes the same steps to the tap (which crashes nothing here).
  const size_t taps = keptAtTap.size();
  const std::string again = explore(dir + "/again", copy);
  EXPECT_NE(again.find("explore: replayed all " + std::to_string(path->size()) + " steps"), std::string::npos) << again;
  EXPECT_NE(again.find("the path's finding (crash [screen ZVKeptList]) did not come again"), std::string::npos) << again;
  EXPECT_EQ(keptAtTap.size(), taps + 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
