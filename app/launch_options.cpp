#include "app/launch_options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

std::optional<LaunchOptions> LaunchOptions::parse(int argc, const char* const* argv, std::string* error) {
  LaunchOptions options;
  auto fail = [&](std::string why) -> std::optional<LaunchOptions> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (arg == name) {
        if (i + 1 >= argc) return std::nullopt;
        return std::string(argv[++i]);
      }
      return std::string(arg.substr(name.size() + 1));
    };
    auto is = [&](std::string_view name) {
      return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=');
    };
    if (is("--settings")) {
      if (!value("--settings")) return fail("--settings needs a file");
    } else if (is("--snapshot")) {
      auto dir = value("--snapshot");
      if (!dir || dir->empty()) return fail("--snapshot needs a folder");
      options.snapshotDir = *dir;
    } else if (is("--run-for")) {
      auto text = value("--run-for");
      if (!text) return fail("--run-for needs a number of seconds");
      char* end = nullptr;
      double seconds = std::strtod(text->c_str(), &end);
      if (text->empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 7 * 86400.0)
        return fail("--run-for: not a number of seconds: " + *text);
      options.runForSeconds = seconds;
    } else if (is("--sign-in")) {
      auto name = value("--sign-in");
      if (!name || name->empty()) return fail("--sign-in needs an account name");
      options.signInName = *name;
    } else if (is("--sign-in-with")) {
      auto platform = value("--sign-in-with");
      if (!platform || (*platform != "sina" && *platform != "qq" && *platform != "wxsession"))
        return fail("--sign-in-with needs sina, qq or wxsession");
      options.signInWith = *platform;
    } else if (is("--drive")) {
      auto file = value("--drive");
      if (!file || file->empty()) return fail("--drive needs a road file");
      options.roadFile = *file;
    } else if (arg == "--explore") {
      options.explore = true;
    } else if (is("--seed")) {
      auto text = value("--seed");
      char* end = nullptr;
      if (!text || text->empty() || (*text)[0] == '-') return fail("--seed needs a whole number");
      const unsigned long long seed = std::strtoull(text->c_str(), &end, 10);
      if (*end != '\0') return fail("--seed: not a whole number: " + *text);
      options.seed = seed;
    } else if (is("--minutes")) {
      auto text = value("--minutes");
      if (!text) return fail("--minutes needs a number");
      char* end = nullptr;
      double minutes = std::strtod(text->c_str(), &end);
      if (text->empty() || *end != '\0' || !std::isfinite(minutes) || minutes < 0 || minutes > 24 * 60)
        return fail("--minutes: not a number of minutes: " + *text);
      options.minutes = minutes;
    } else if (is("--taps-per-screen")) {
      auto text = value("--taps-per-screen");
      char* end = nullptr;
      const long taps = text ? std::strtol(text->c_str(), &end, 10) : 0;
      if (!text || text->empty() || *end != '\0' || taps < 1 || taps > 1000)
        return fail("--taps-per-screen needs a number from 1 to 1000");
      options.tapsPerScreen = static_cast<int>(taps);
    } else if (arg == "--window") {
      options.window = true;
    } else if (is("--window-scale")) {
      auto text = value("--window-scale");
      if (!text) return fail("--window-scale needs a number");
      char* end = nullptr;
      double scale = std::strtod(text->c_str(), &end);
      if (text->empty() || *end != '\0' || !std::isfinite(scale) || scale < 0.25 || scale > 8)
        return fail("--window-scale: not a scale between 0.25 and 8: " + *text);
      options.windowScale = scale;
    } else {
      return fail("unknown option: " + std::string(arg));
    }
  }
  if (options.windowScale && !options.window) return fail("--window-scale needs --window");
  if (options.explore && (options.signInName.empty() || !options.roadFile.empty()))
    return fail("--explore needs --sign-in NAME and no --drive");
  return options;
}

const char* LaunchOptions::usage() {
  return "usage: zvlive [--settings FILE] [--snapshot DIR] [--run-for SECONDS] [--sign-in NAME]\n"
         "              [--sign-in-with sina|qq|wxsession]   (the password of --sign-in: ZVLIVE_PASSWORD)\n"
         "              [--window [--window-scale S]] [--drive ROAD.json]\n"
         "              [--explore --sign-in NAME [--seed N] [--minutes M] [--taps-per-screen N]]";
}
