#include <gtest/gtest.h>

#include <string>

#include "platform/base/lazy_library.h"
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

// A library or a function that is not there is named in the message the program ends with;
// a caller that can go on without the library is told the same, and nothing is loaded.
TEST(WindowLibraryTest, WhatIsMissingIsNamed) {
  constinit static LazyLibrary absent{"libzv-absent.so.0", "window library"};
  std::string error;
  EXPECT_EQ(absent.open(&error), nullptr);
  EXPECT_NE(error.find("libzv-absent.so.0"), std::string::npos) << error;
  EXPECT_EQ(absent.describeFailure("gone"), "the window library libzv-absent.so.0 cannot be used: gone");

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    LazyLibrary* library;
    const char* function;
    const char* message;
  } cases[] = {
      {&absent, "SDL_CreateWindow", "zvlive: the window library libzv-absent.so.0 cannot be used: .*libzv-absent"},
      {&windowLibrary(), "zv_no_such_function",
       "zvlive: the window library libSDL2-2.0.so.0 cannot be used: it has no zv_no_such_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    EXPECT_EXIT(c.library->function(c.function), ::testing::ExitedWithCode(127), c.message);
  }
}

}  // namespace
