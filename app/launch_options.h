#pragma once
// The command line of zvlive besides "--settings FILE" (which the settings read):
//   --snapshot DIR     write a PNG of the key window into DIR when the run ends
//   --run-for SECONDS  stop by itself after that many seconds (default: until a signal)
//   --sign-in NAME     type NAME and the password of ZVLIVE_PASSWORD into the login screen
//                      and press its button, as a user would (headless runs)
//   --sign-in-with P   press the login screen's outside-account button of P ("sina", "qq",
//                      "wxsession")
//   --window           show the key window in a desktop window (default: headless)
//   --window-scale S   pixels per point of that window (default: the screen's scale)
//   --drive FILE       run the road of FILE through the screens (PNGs into the --snapshot folder,
//                      else ./zvlive-road); ends with status 1 when a step is not met
//   --help             every option and environment variable, one line each
//   --explore          sign in as --sign-in NAME and tap through every screen it reaches, then
//                      random taps (PNGs into the --snapshot folder, else ./zvlive-explore);
//                      ends with status 1 when it found a fault
//   --seed N           the seed of the random taps (default: from the clock; printed)
//   --minutes M        minutes of random taps after the walk (default 2)
//   --taps-per-screen N  taps on each screen in the walk (default 30)
//   --replay PATH      with --explore: sign in, take the steps of a finding's path file, check
//                      after each and end (status 1 when a finding shows again)
//   --region NAME      with --explore: walk one region of the application (app/explore/regions.h)

#include <cstdint>
#include <optional>
#include <string>

struct LaunchOptions {
  std::string snapshotDir;
  std::optional<double> runForSeconds;
  std::string signInName;
  std::string signInWith;
  bool window = false;
  std::optional<double> windowScale;
  std::string roadFile;
  bool help = false;
  bool explore = false;
  std::optional<uint64_t> seed;
  double minutes = 2;
  int tapsPerScreen = 30;
  std::string replayFile;
  std::string region;

  // Nothing, with *error, for an unknown option or a bad value.
  static std::optional<LaunchOptions> parse(int argc, const char* const* argv, std::string* error);
  // The whole help text (--help).
  static const char* usage();
  // parse(), with --help and bad options answered here: nothing, with the status the program
  // ends with (0 after the help text, 2 after naming the bad option).
  static std::optional<LaunchOptions> parseOrAnswer(int argc, const char* const* argv, int* exitStatus);
};
