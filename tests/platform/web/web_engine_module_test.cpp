// The web engine's module is looked for from the program's own place (never the working
// folder), and one that is missing or unusable gives a reason, not a crash.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/ui/web_engine_module.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::web::findEngineModule;
using platform::ui::web::openEngineModule;

class WebEngineModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zv_web_module_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void put(const fs::path& file, const std::string& text = "not a library") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  fs::path dir_;
};

TEST_F(WebEngineModuleTest, TheBuildTreesModuleIsFoundFromTheProgramsOwnPlaceWhateverTheWorkingFolder) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  auto found = findEngineModule(exe.parent_path());
  fs::current_path(before);
  ASSERT_TRUE(found) << exe;
  EXPECT_EQ(found->filename(), "zvlive-web.so");
  EXPECT_EQ(found->parent_path().filename(), "zvlive");
  EXPECT_TRUE(found->is_absolute());
}

TEST_F(WebEngineModuleTest, TheModuleIsTakenBesideOrAFewLevelsAboveTheProgramOnly) {
  struct Case {
    const char* program;  // the program's folder under the scratch folder
    const char* module;   // where a file by the module's name lies, empty for nowhere
    bool found;
  };
  const Case cases[] = {
      {"bin", "lib/zvlive/zvlive-web.so", true},                     // installed: bin/ beside lib/
      {"app", "lib/zvlive/zvlive-web.so", true},                     // the build tree's application
      {"tests/platform/web", "lib/zvlive/zvlive-web.so", true},      // the build tree's tests
      {"a/b/c/d", "lib/zvlive/zvlive-web.so", true},                 // four levels below
      {"a/b/c/d/e", "lib/zvlive/zvlive-web.so", false},              // too far below
      {"bin", "bin/zvlive-web.so", false},                           // not under lib/zvlive
      {"bin", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " / " + c.module);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / c.program);
    if (*c.module) put(dir_ / c.module);
    auto found = findEngineModule(dir_ / c.program);
    EXPECT_EQ(found.has_value(), c.found);
    if (found && c.found) {
      EXPECT_EQ(*found, dir_ / c.module);
    }
  }
  // A folder by the module's name is not the module.
  fs::remove_all(dir_);
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "lib/zvlive/zvlive-web.so");
  EXPECT_FALSE(findEngineModule(dir_ / "bin"));
}

TEST_F(WebEngineModuleTest, AModuleThatCannotServeIsRefusedWithItsPathAndReason) {
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::fclose), &info), 0);  // a library without the entry
  put(dir_ / "text.so");
  struct Case {
    fs::path path;
    const char* reason;
  };
  const Case cases[] = {
      {dir_ / "missing.so", "cannot open"},
      {dir_ / "text.so", ""},
      {info.dli_fname, "has no zv_web_engine_module"},
  };
  const platform::ui::web::EngineHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::string error;
    EXPECT_EQ(openEngineModule(c.path, &host, &error), nullptr);
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
