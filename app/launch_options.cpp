/*
 * Turns the command line into LaunchOptions, and holds the help text. parse walks the arguments
 * once from index 1. It matches each one exactly or as "name=value", and takes the value either
 * from the next argument or from after the '='. The first unknown option or bad value ends it,
 * with the reason in *error. After the loop it checks the options that depend on each other.
 * parseOrAnswer wraps parse for the program's start: it prints the error or the usage and sets the
 * exit status, so a caller gets options back only when there is a run to make.
 */
#include "app/launch_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/explore/regions.h"

std::optional<LaunchOptions> LaunchOptions::parse(int argc, const char* const* argv, std::string* error) {
  LaunchOptions options;
  // Stores the reason only when error is non-null and always yields nothing, so each check ends in
  // a single return.
  auto fail = [&](std::string why) -> std::optional<LaunchOptions> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Called only after is(name) matched. When arg is exactly name, the next argument is the value
    // and ++i makes the loop skip it; with none left it yields nothing. Otherwise arg is name plus
    // '=' and the value is what follows: "--seed=7" with "--seed" (6 characters) gives substr(7),
    // "7". "--seed=" gives an empty string, which the checks below reject.
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (arg == name) {
        if (i + 1 >= argc) return std::nullopt;
        return std::string(argv[++i]);
      }
      return std::string(arg.substr(name.size() + 1));
    };
    // The '=' test keeps prefixes apart: "--sign-in-with" is not taken for "--sign-in", since the
    // character after those 9 characters is '-', not '='. This is why the --sign-in branch may
    // come before --sign-in-with.
    auto is = [&](std::string_view name) {
      return arg == name || (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=');
    };
    // Only a flag; the loop goes on, so a bad option after --help still fails, and parseOrAnswer
    // then prints the error rather than the help.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (is("--settings")) {
      // Its file must be named, but it is not kept here; the settings read it themselves.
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
      // strtod leaves end at the start of empty text, where *end is already '\0', so empty text
      // needs its own test. "1.5s" fails because end stops at 's'. Infinity, NaN, negatives and
      // more than 7 days (604800 s) fail too.
      if (text->empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 7 * 86400.0)
        return fail("--run-for: not a number of seconds: " + *text);
      options.runForSeconds = seconds;
    } else if (is("--sign-in")) {
      auto name = value("--sign-in");
      if (!name || name->empty()) return fail("--sign-in needs an account name");
      options.signInName = *name;
    } else if (is("--sign-in-with")) {
      auto platform = value("--sign-in-with");
      // Exactly these three names; an empty value fails as well.
      if (!platform || (*platform != "sina" && *platform != "qq" && *platform != "wxsession"))
        return fail("--sign-in-with needs sina, qq or wxsession");
      options.signInWith = *platform;
    } else if (is("--drive")) {
      auto file = value("--drive");
      if (!file || file->empty()) return fail("--drive needs a road file");
      options.roadFile = *file;
    } else if (is("--replay")) {
      auto file = value("--replay");
      if (!file || file->empty()) return fail("--replay needs a path file");
      options.replayFile = *file;
    } else if (is("--region")) {
      auto name = value("--region");
      // An unknown name is answered with every known region's name, joined by ", ".
      if (!name || !explore::findRegion(*name)) {
        std::string names;
        for (const auto& r : explore::regions()) names += (names.empty() ? "" : ", ") + std::string(r.name);
        return fail("--region needs one of " + names);
      }
      options.region = *name;
    } else if (arg == "--explore") {
      options.explore = true;
    } else if (is("--seed")) {
      auto text = value("--seed");
      char* end = nullptr;
      // A leading '-' is refused here because strtoull accepts a minus sign and negates the result
      // in unsigned arithmetic, so "-1" would become the largest value.
      if (!text || text->empty() || (*text)[0] == '-') return fail("--seed needs a whole number");
      const unsigned long long seed = std::strtoull(text->c_str(), &end, 10);
      if (*end != '\0') return fail("--seed: not a whole number: " + *text);
      options.seed = seed;
    } else if (is("--minutes")) {
      auto text = value("--minutes");
      if (!text) return fail("--minutes needs a number");
      char* end = nullptr;
      double minutes = std::strtod(text->c_str(), &end);
      // From 0 to 24 * 60 = 1440 minutes.
      if (text->empty() || *end != '\0' || !std::isfinite(minutes) || minutes < 0 || minutes > 24 * 60)
        return fail("--minutes: not a number of minutes: " + *text);
      options.minutes = minutes;
    } else if (is("--taps-per-screen")) {
      auto text = value("--taps-per-screen");
      char* end = nullptr;
      // strtol runs only when there is text; when there is none, !text short-circuits before *end
      // is read. The range 1 to 1000 lets the value fit the int below.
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
      // strtod is checked as for --run-for, and the scale must be between 0.25 and 8 inclusive.
      if (text->empty() || *end != '\0' || !std::isfinite(scale) || scale < 0.25 || scale > 8)
        return fail("--window-scale: not a scale between 0.25 and 8: " + *text);
      options.windowScale = scale;
    } else {
      return fail("unknown option " + std::string(arg) + " (zvlive --help lists the options)");
    }
  }
  // These checks come after the loop, so the order of options does not matter: "--window-scale 2
  // --window" passes.
  if (options.windowScale && !options.window) return fail("--window-scale needs --window");
  // --explore needs a non-empty --sign-in name and no road file; the two modes exclude each other.
  if (options.explore && (options.signInName.empty() || !options.roadFile.empty()))
    return fail("--explore needs --sign-in NAME and no --drive");
  // A replay runs only inside --explore.
  if (!options.replayFile.empty() && !options.explore) return fail("--replay needs --explore");
  // A region walk needs --explore and rules out --replay, since a replay takes a path file's steps
  // instead of a walk.
  if (!options.region.empty() && (!options.explore || !options.replayFile.empty()))
    return fail("--region needs --explore and no --replay");
  return options;
}

// Adjacent literals join into a single static string, so the pointer stays valid for the whole
// run.
const char* LaunchOptions::usage() {
  return "usage: zvlive [OPTION]...   the streamer's companion; headless unless --window\n"
         "options:\n"
         "  --settings FILE          settings over resources/settings.default.json (else ZVLIVE_SETTINGS)\n"
         "  --snapshot DIR           write a PNG of the front window into DIR when the run ends\n"
         "  --run-for SECONDS        stop by itself after that many seconds (default: until closed or a signal)\n"
         "  --sign-in NAME           type NAME and ZVLIVE_PASSWORD into the login screen and press its button\n"
         "  --sign-in-with P         press the login screen's outside-account button P: sina, qq or wxsession\n"
         "  --window                 show the application in a desktop window that fits the display\n"
         "  --window-scale S         pixels per point of that window, 0.25 to 8 (default: fit the display)\n"
         "  --drive FILE             run the road of FILE through the screens, a PNG per step; exit 1 when a step fails\n"
         "  --explore                with --sign-in NAME: tap through every screen reached, then random taps; exit 1 on a fault\n"
         "  --seed N                 the seed of --explore's random taps (default: from the clock; printed)\n"
         "  --minutes M              minutes of --explore's random taps after the walk (default 2)\n"
         "  --taps-per-screen N      --explore's taps on each screen of the walk (default 30)\n"
         "  --replay PATH            --explore takes the steps of a finding's path file instead\n"
         "  --region NAME            --explore walks one region only: login (its outside sign-ins), setup, person,\n"
         "                           phone (its binding), verify (another country's), hub, assistant (its\n"
         "                           settings), assistant_detail (a filter row's screen), lottery, camera (both\n"
         "                           camera screens before they go live), portrait and landscape (the live\n"
         "                           screen), portrait_alerts (the portrait live screen's start reminder and\n"
         "                           stop questions), portrait_chat and landscape_chat (live: a chat line's\n"
         "                           popup, the stop and its summary), registry (what no region opens) or\n"
         "                           random (the random taps only)\n"
         "  --help                   this text\n"
         "environment:\n"
         "  ZVLIVE_SETTINGS          settings file when --settings is not given\n"
         "  ZVLIVE_HOME              the application's data folder (default $XDG_DATA_HOME/zvlive)\n"
         "  XDG_DATA_HOME            where that folder lies when ZVLIVE_HOME is not set (default ~/.local/share)\n"
         "  ZVLIVE_RESOURCES         the resources folder (default: the one of the build)\n"
         "  ZVLIVE_LOG_LEVEL         debug, info (default), warn or error\n"
         "  ZVLIVE_PASSWORD          the password that --sign-in types\n"
         "  SDL_VIDEODRIVER          the video driver of --window (default: SDL's choice, x11 under DISPLAY)\n"
         "  NAME in ${NAME}          a road file's ${NAME} is the environment's value\n"
         "in the window:\n"
         "  mouse                    a finger: click taps, drag drags, hold presses long; a double click\n"
         "                           selects a word in a field, a triple click its line\n"
         "  Ctrl+click               a tap of two fingers\n"
         "  middle click             pastes the selected text of X into the field under the pointer\n"
         "  wheel                    scrolls the list, scroll view or web page under the pointer, turns a picker\n"
         "  Ctrl+wheel               pinches (zooms a picture being cropped)\n"
         "  Tab, Shift+Tab           the next or previous field of the screen in front (a web page's controls)\n"
         "  Left, Right, Home, End   move the caret in a field; with Shift they select\n"
         "  Up, Down                 a web page's choices\n"
         "  Backspace, Delete        delete before or after the caret (or the selection)\n"
         "  Return                   in a one-line field its return key (sends, signs in, goes to the next\n"
         "                           field, as the field says); in a text box a line break, unless the box\n"
         "                           takes none (the room title and notice: Return ends the typing there);\n"
         "                           on a web page the page's Enter\n"
         "  Ctrl+A                   selects all of the field\n"
         "  Ctrl+C, Ctrl+X           copy or cut the selection (never a password's)\n"
         "  Ctrl+V, Shift+Insert     paste\n"
         "  Esc                      ends typing (closes a web page's option list); then cancels the popup,\n"
         "                           sheet or alert in front, as its cancel button or a tap beside it would\n"
         "  Ctrl+R                   turns the device; a note at the foot says how, and if the screen stays\n"
         "  Ctrl+Q, closing          quit; minimising sends the application to the background\n";
}

// *exitStatus is written only when nothing is returned: 2 after the error on stderr, 0 after the
// usage on stdout. When options come back, it keeps the caller's value.
std::optional<LaunchOptions> LaunchOptions::parseOrAnswer(int argc, const char* const* argv, int* exitStatus) {
  std::string error;
  auto options = parse(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "zvlive: %s\n", error.c_str());
    *exitStatus = 2;
    return std::nullopt;
  }
  if (options->help) {
    std::fputs(usage(), stdout);
    *exitStatus = 0;
    return std::nullopt;
  }
  return options;
}
