// Every screen the walk reaches gets its memory judged: one the walk opened fewer times than the
// rule needs is opened again by its path until it has enough, so that memory each opening keeps is
// found on it too; the run says which screens stay unjudged.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/screen_registry.h"
#include "platform/ui/table_view.h"
#include "tests/app/explore/explorer_run.h"

namespace {

using namespace platform::ui;

std::vector<std::unique_ptr<char[]>> kept;  // what the leaking screen keeps, each opening
constexpr size_t kKeptPerOpening = 8 << 20;

// Each opening keeps 8 MB for good (written, so that it is resident too).
class ZVKeepingScreen : public ViewController {
  PLATFORM_CLASS(ZVKeepingScreen, ViewController)
 public:
  void viewDidLoad() override {
    kept.push_back(std::make_unique<char[]>(kKeptPerOpening));
    std::memset(kept.back().get(), 1, kKeptPerOpening);
    testsupport::addButton(*this, "backBtn", "back", 0, [this] { navigationController()->popViewController(true); });
  }
};

// Keeps nothing, but holds more at each opening while it is open (a running pipeline's frames in
// flight, the more the more starved the machine), all given back as it closes: what an opening
// keeps is read after it closed, so this is never named.
class ZVRunningScreen : public ViewController {
  PLATFORM_CLASS(ZVRunningScreen, ViewController)
 public:
  void viewDidLoad() override {
    static size_t openings = 0;
    const size_t size = ++openings * kKeptPerOpening;
    inFlight_ = std::make_unique<char[]>(size);
    std::memset(inFlight_.get(), 1, size);
    testsupport::addButton(*this, "backBtn", "back", 0, [this] { navigationController()->popViewController(true); });
  }
  void viewDidDisappear(bool animated) override {
    inFlight_.reset();
    ViewController::viewDidDisappear(animated);
  }

 private:
  std::unique_ptr<char[]> inFlight_;
};

// Keeps nothing.
class ZVPlainScreen : public ViewController {
  PLATFORM_CLASS(ZVPlainScreen, ViewController)
 public:
  void viewDidLoad() override {
    testsupport::addButton(*this, "backBtn", "back", 0, [this] { navigationController()->popViewController(true); });
  }
};

template <class Screen>
std::shared_ptr<Button> pusher(ViewController& vc, const char* id, int row) {
  return testsupport::addButton(vc, id, id, row, [&vc] { vc.navigationController()->pushViewController(std::make_shared<Screen>(), true); });
}

class ZVMemoryHome : public ViewController {
  PLATFORM_CLASS(ZVMemoryHome, ViewController)
 public:
  void viewDidLoad() override {
    pusher<ZVKeepingScreen>(*this, "keepingBtn", 0);
    pusher<ZVPlainScreen>(*this, "plainBtn", 1);
    pusher<ZVRunningScreen>(*this, "runningBtn", 2);
  }
};

// Keeps nothing; opened by the other row of ZVRowsHome.
class ZVOtherPlainScreen : public ViewController {
  PLATFORM_CLASS(ZVOtherPlainScreen, ViewController)
 public:
  void viewDidLoad() override {
    testsupport::addButton(*this, "backBtn", "back", 0, [this] { navigationController()->popViewController(true); });
  }
};

// A list of two rows, each opening a screen of its own, that turns its order at each opening of
// the first (as a list sorted by what was opened last does); what the rows show holds a
// tab, which a path keeps as a space.
class ZVRowsHome : public ViewController, public TableDataSource, public TableDelegate {
  PLATFORM_CLASS(ZVRowsHome, ViewController)
 public:
  void viewDidLoad() override {
    table_ = std::make_shared<TableView>(Rect(0, 80, 320, 400));
    table_->registerCell("row", [] { return std::make_shared<TableViewCell>(CellStyle::Default, "row"); });
    table_->setDataSource(std::dynamic_pointer_cast<TableDataSource>(shared_from_this()));
    table_->setTableDelegate(std::dynamic_pointer_cast<TableDelegate>(shared_from_this()));
    view()->addSubview(table_);
  }
  void viewWillAppear(bool animated) override {
    ViewController::viewWillAppear(animated);
    table_->reloadData();
  }
  int numberOfRows(TableView&, int) override { return 2; }
  TableViewCellPtr cellForRow(TableView& table, IndexPath ip) override {
    auto cell = table.dequeueReusableCell("row");
    cell->textLabel()->setText((ip.row + turned_) % 2 == 0 ? "普通\t一" : "另一\t二");
    return cell;
  }
  void didSelectRow(TableView&, IndexPath ip) override {
    if ((ip.row + turned_) % 2 == 0) {
      turned_ = 1 - turned_;
      navigationController()->pushViewController(std::make_shared<ZVPlainScreen>(), true);
    } else {
      navigationController()->pushViewController(std::make_shared<ZVOtherPlainScreen>(), true);
    }
  }

 private:
  std::shared_ptr<TableView> table_;
  int turned_ = 0;
};

TEST(ExploreMemoryPassTest, AScreenTheWalkOpenedOnceIsOpenedUntilItsMemoryIsJudged) {
  const std::string dir = testing::TempDir() + "explore_memory_pass_" + std::to_string(::getpid());
  const auto run = testsupport::runExplorer(std::make_shared<ZVMemoryHome>(), "ZVMemoryHome", dir, 4, "", true);
  EXPECT_NE(run.out.find("memory: each opening of ZVKeepingScreen keeps memory"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("each opening of ZVPlainScreen"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("each opening of ZVRunningScreen"), std::string::npos) << run.out;
  // The home, which every path starts from, is named with its one opening; the others are judged.
  EXPECT_NE(run.out.find("explore: memory not judged (fewer than 7 openings): ZVMemoryHome 1\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("memory pass: ZVPlainScreen opened again"), std::string::npos) << run.out;
  kept.clear();
  std::filesystem::remove_all(dir);
}

// The pass opens a screen again by the row that showed what its path's step names, wherever the
// row stands now: the text the walk kept as it showed is compared as the path keeps it.
TEST(ExploreMemoryPassTest, ARowOfTheWalksPathIsTakenAgainByWhatItShowed) {
  const std::string dir = testing::TempDir() + "explore_memory_rows_" + std::to_string(::getpid());
  const auto run = testsupport::runExplorer(std::make_shared<ZVRowsHome>(), "ZVRowsHome", dir, 4, "", true);
  EXPECT_NE(run.out.find("memory pass: ZVPlainScreen opened again"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("memory pass: ZVOtherPlainScreen opened again"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("explore: memory not judged (fewer than 7 openings): ZVRowsHome 1\n"), std::string::npos)
      << run.out;
  std::filesystem::remove_all(dir);
}

// A screen no tap reaches is opened from the registry only: each such opening counts for the
// memory rule as a tap's does, so its replay finds what each opening keeps.
TEST(ExploreMemoryPassTest, OpeningsFromTheRegistryAreJudged) {
  const std::string dir = testing::TempDir() + "explore_memory_registry_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  ZVScreenRegistry::shared().registerScreen("ZVKeepingScreen", [] { return std::make_shared<ZVKeepingScreen>(); });
  const std::string path = dir + "/keeping.path";
  std::ofstream(path) << "#rounds\t7\n#finding\tmemory [screen ZVKeepingScreen]\n"
                      << "ZVMemoryHome\tregistry ZVKeepingScreen\t\n";
  const auto run = testsupport::runExplorer(std::make_shared<ZVMemoryHome>(), "ZVMemoryHome", dir + "/run", 4, path);
  EXPECT_NE(run.out.find("memory: each opening of ZVKeepingScreen keeps memory"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the path's finding (memory [screen ZVKeepingScreen]) came again"), std::string::npos)
      << run.out;
  ZVScreenRegistry::shared().resetForTests();
  kept.clear();
  std::filesystem::remove_all(dir);
}

}  // namespace
