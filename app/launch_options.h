#pragma once
// The command line of zvlive besides "--settings FILE" (which the settings read):
//   --snapshot DIR     write a PNG of the key window into DIR when the run ends
//   --run-for SECONDS  stop by itself after that many seconds (default: until a signal)

#include <optional>
#include <string>

struct LaunchOptions {
  std::string snapshotDir;
  std::optional<double> runForSeconds;

  // Nothing, with *error, for an unknown option or a bad value.
  static std::optional<LaunchOptions> parse(int argc, const char* const* argv, std::string* error);
  static const char* usage();
};
