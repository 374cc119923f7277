#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/lazy_library.h"
#include "platform/base/log.h"
#include "platform/render/desktop/sdl_library.h"

namespace {

using platform::LazyLibrary;
using platform::render::desktop::windowLibrary;

TEST(WindowLibraryTest, OpensOnceAndFindsItsFunctions) {
  std::string error;
  void* handle = windowLibrary().open(&error);
  ASSERT_NE(handle, nullptr) << error;
  EXPECT_EQ(windowLibrary().open(), handle);
  EXPECT_NE(windowLibrary().function("SDL_CreateWindow"), nullptr);
}

// A library or a function that is not there is refused, not the end of the program: the caller
// gets no function, and the log names the library and why (once per library); a caller that can
// go on without the library is told the same, and nothing is loaded.
TEST(WindowLibraryTest, WhatIsMissingIsNamed) {
  constinit static LazyLibrary absent{"libzv-absent.so.0", "window library"};
  std::string error;
  EXPECT_EQ(absent.open(&error), nullptr);
  EXPECT_NE(error.find("libzv-absent.so.0"), std::string::npos) << error;
  EXPECT_EQ(absent.describeFailure("gone"), "the window library libzv-absent.so.0 cannot be used: gone");

  struct Case {
    LazyLibrary* library;
    const char* function;
    const char* message;
  } cases[] = {
      {&absent, "SDL_CreateWindow", "the window library libzv-absent.so.0 cannot be used: "},
      {&windowLibrary(), "zv_no_such_function",
       "the window library libSDL2-2.0.so.0 cannot be used: it has no zv_no_such_function; its calls are refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
    EXPECT_EQ(c.library->function(c.function), nullptr);
    EXPECT_EQ(c.library->function(c.function), nullptr);
    platform::setLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(c.message), 0u) << lines[0];
  }
}

// What an action checks before it starts: the library opens and holds every function it calls.
TEST(WindowLibraryTest, ACheckNamesTheLibraryAndWhatIsMissing) {
  constinit static LazyLibrary absent{"libzv-absent.so.0", "window library"};
  struct Case {
    LazyLibrary* library;
    std::vector<const char*> names;
    const char* failure;  // nullptr: the check passes
  } cases[] = {
      {&windowLibrary(), {"SDL_CreateWindow", "SDL_DestroyWindow"}, nullptr},
      {&windowLibrary(), {"SDL_CreateWindow", "zv_no_such_function"},
       "the window library libSDL2-2.0.so.0 cannot be used: it has no zv_no_such_function"},
      {&absent, {"SDL_CreateWindow"}, "the window library libzv-absent.so.0 cannot be used: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library->soname());
    std::string error;
    EXPECT_EQ(c.library->check(c.names, &error), c.failure == nullptr);
    if (c.failure) {
      EXPECT_EQ(error.rfind(c.failure, 0), 0u) << error;
    }
  }
}

// Once the process is ending, no library is loaded for the first time from another thread (its
// constructors would run while the program's static objects go); the ending thread itself and a
// library already open are not refused. In a process of its own: the end is for good.
TEST(WindowLibraryTest, NoFirstLoadFromAnotherThreadOnceTheProcessIsEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto ending = [] {
    constinit static LazyLibrary absent{"libzv-absent.so.0", "window library"};
    if (!LazyLibrary::endLoading(std::chrono::seconds(5))) return 2;
    std::string refused, absentError;
    bool loadedElsewhere = true;
    std::thread([&] {
      loadedElsewhere = windowLibrary().open(&refused) != nullptr;
      absent.check({}, &absentError);
    }).join();
    if (loadedElsewhere || refused != "the program is ending") return 3;
    if (absentError != "the window library libzv-absent.so.0 cannot be used: the program is ending") return 4;
    if (!windowLibrary().open()) return 5;  // the ending thread may still load
    void* handle = nullptr;
    std::thread([&] { handle = windowLibrary().open(); }).join();
    return handle ? 0 : 6;
  };
  EXPECT_EXIT(_exit(ending()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
