// The web engine's module is taken only from where the build put it (never a folder above, never
// the working folder), and only when no other user could have put or changed it; one that is
// missing, unusable or untrusted gives a reason, not a crash.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/ui/web_engine_module.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::web::engineModulePath;
using platform::ui::web::openEngineModule;

const fs::path kBuiltModule = fs::path(ZV_BINARY_DIR) / "lib/zvlive/zvlive-web.so";

class WebEngineModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zv_web_module_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms(0755));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The built module copied to `file`, its folders made 0755 on the way.
  void copyModule(const fs::path& file) {
    for (fs::path d = file.parent_path(); d != dir_ && d.string().size() > dir_.string().size(); d = d.parent_path()) {
      fs::create_directories(d);
      fs::permissions(d, fs::perms(0755));
    }
    fs::copy_file(kBuiltModule, file, fs::copy_options::overwrite_existing);
    fs::permissions(file, fs::perms(0644));
  }
  fs::path dir_;
};

TEST_F(WebEngineModuleTest, TheBuildTreesProgramsTakeTheTreesModuleWhateverTheWorkingFolder) {
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const fs::path found = engineModulePath(exe.parent_path(), ZV_BINARY_DIR);
  fs::current_path(before);
  EXPECT_EQ(found, fs::weakly_canonical(kBuiltModule));
  EXPECT_TRUE(fs::is_regular_file(found));
}

TEST_F(WebEngineModuleTest, TheModuleIsLookedForOnlyWhereTheBuildPutsIt) {
  struct Case {
    const char* program;  // the program's folder under the scratch folder
    const char* tree;     // the build tree under it, empty for none
    const char* module;
  };
  const Case cases[] = {
      {"build/app", "build", "build/lib/zvlive/zvlive-web.so"},
      {"build/tests/platform/web", "build", "build/lib/zvlive/zvlive-web.so"},
      {"build/a/b/c/d/e", "build", "build/lib/zvlive/zvlive-web.so"},
      {"opt/bin", "build", "opt/lib/zvlive/zvlive-web.so"},        // installed: bin/ beside lib/
      {"builder/bin", "build", "builder/lib/zvlive/zvlive-web.so"},  // a name that only starts like the tree
      {"copy/a/bin", "", "copy/a/lib/zvlive/zvlive-web.so"},         // never a folder further up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::create_directories(dir_ / c.program);
    const fs::path tree = *c.tree ? dir_ / c.tree : fs::path();
    EXPECT_EQ(engineModulePath(dir_ / c.program, tree), fs::weakly_canonical(dir_) / c.module);
  }
}

TEST_F(WebEngineModuleTest, AModuleAnotherUserCouldHavePutIsRefusedWithTheReason) {
  ASSERT_TRUE(fs::is_regular_file(kBuiltModule));
  const bool root = ::geteuid() == 0;
  constexpr uid_t kOther = 65534;
  enum class On { Nothing, Module, Folder, Above, Link, ProgramBelow };
  struct Case {
    const char* name;
    On on;
    int mode;     // given to what `on` names; -1: it goes to another user instead
    const char* reason;  // empty: the module is taken
  };
  const Case cases[] = {
      {"a module of this user's own", On::Nothing, 0, ""},
      {"a sticky folder above that anyone may write, as /tmp", On::Above, 01777, ""},
      {"a group-writable folder", On::Folder, 0775, "can be written by other users (mode 0775)"},
      {"a world-writable folder above", On::Above, 0777, "can be written by other users (mode 0777)"},
      {"a world-writable module", On::Module, 0666, "it can be written by other users (mode 0666)"},
      {"a link to a module", On::Link, 0, "it is a symbolic link"},
      {"a module above the one looked for", On::ProgramBelow, 0, "it is not there"},
      {"a module of another user", On::Module, -1, "it belongs to another user (uid 65534)"},
      {"a folder of another user", On::Folder, -1, "zvlive belongs to another user (uid 65534)"},
  };
  const platform::ui::web::EngineHost& host = platform::ui::web::applicationHost();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode < 0 && !root) {
      std::printf("[ skipped  ] %s: only root can give a file to another user\n", c.name);
      continue;
    }
    const fs::path at = dir_ / std::to_string(++n);
    fs::path module = at / "lib/zvlive/zvlive-web.so";
    fs::create_directories(at);
    fs::permissions(at, fs::perms(0755));
    copyModule(module);
    fs::path changed = c.on == On::Module ? module : c.on == On::Folder ? module.parent_path() : at;
    if (c.on == On::Link) {
      fs::rename(module, at / "real.so");
      fs::create_symlink(at / "real.so", module);
    } else if (c.on == On::ProgramBelow) {
      fs::create_directories(at / "copy/app");
      module = engineModulePath(at / "copy/app", "");
    } else if (c.mode < 0) {
      ASSERT_EQ(::chown(changed.c_str(), kOther, kOther), 0);
    } else if (c.mode > 0) {
      fs::permissions(changed, fs::perms(c.mode));
    }
    std::string error;
    auto* engine = openEngineModule(module, &host, &error);
    if (!*c.reason) {
      EXPECT_NE(engine, nullptr) << error;
      continue;
    }
    EXPECT_EQ(engine, nullptr);
    EXPECT_NE(error.find(module.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(WebEngineModuleTest, AModuleThatCannotServeIsRefusedWithItsPathAndReason) {
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::fclose), &info), 0);  // a library without the entry
  std::ofstream(dir_ / "text.so") << "not a library";
  fs::create_directories(dir_ / "folder.so");
  struct Case {
    fs::path path;
    const char* reason;
  };
  const Case cases[] = {
      {dir_ / "missing.so", "it is not there"},
      {dir_ / "missing/zvlive-web.so", "it is not there"},
      {dir_ / "text.so", ""},
      {dir_ / "folder.so", "it is not a file"},
      {fs::canonical(info.dli_fname), "has no zv_web_engine_module"},
  };
  const platform::ui::web::EngineHost& host = platform::ui::web::applicationHost();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::string error;
    EXPECT_EQ(openEngineModule(c.path, &host, &error), nullptr);
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A module of another version of the interface, or a host that cannot start the engine's thread
// the application's way, is refused by the module itself, not used.
TEST_F(WebEngineModuleTest, TheModuleTakesOnlyItsOwnInterfaceWithAHostThatStartsItsThread) {
  const fs::path module = dir_ / "zvlive-web.so";
  copyModule(module);
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << ::dlerror();
  auto entry = reinterpret_cast<platform::ui::web::EngineModuleEntry>(::dlsym(handle, platform::ui::web::kEngineModuleEntry));
  ASSERT_NE(entry, nullptr);
  const platform::ui::web::EngineHost& application = platform::ui::web::applicationHost();
  platform::ui::web::EngineHost withoutThreads = application;
  withoutThreads.startThread = nullptr;
  EXPECT_EQ(entry(platform::ui::web::kEngineModuleVersion - 1, &application), nullptr);
  EXPECT_EQ(entry(platform::ui::web::kEngineModuleVersion + 1, &application), nullptr);
  EXPECT_EQ(entry(platform::ui::web::kEngineModuleVersion, &withoutThreads), nullptr);
  EXPECT_EQ(entry(platform::ui::web::kEngineModuleVersion, nullptr), nullptr);
  EXPECT_NE(entry(platform::ui::web::kEngineModuleVersion, &application), nullptr);
}

}  // namespace
