/*
 * Gives each test a fresh folder, made by mkdtemp under the system's temporary folder and removed
 * with everything in it when the object is destroyed. DataFolder sets ZVLIVE_HOME for its
 * lifetime, then restores the earlier value, or unsets the variable if there was none.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::testing {

// A fresh folder under the system's temporary folder, removed with the fixture.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zvstore-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so after the call pattern holds the name of the
    // folder it made.
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets ZVLIVE_HOME while it lives.
class DataFolder {
 public:
  explicit DataFolder(const std::string& home) {
    if (const char* saved = std::getenv("ZVLIVE_HOME")) saved_ = saved;
    ::setenv("ZVLIVE_HOME", home.c_str(), 1);
  }
  ~DataFolder() {
    if (saved_) ::setenv("ZVLIVE_HOME", saved_->c_str(), 1); else ::unsetenv("ZVLIVE_HOME");
  }

 private:
  std::optional<std::string> saved_;
};

}  // namespace platform::testing
