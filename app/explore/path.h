#pragma once
// A path: the steps from the set-up screen to a finding, as printed and as a file that --replay
// takes again.

#include <optional>
#include <string>
#include <vector>

namespace explore {

// A step of a path: on the screen `screen`, the action `action` (a target's identity or one of
// "back", "rotate", "registry NAME", "sign in", "wait for chat"); `arg` the text typed into a
// field ("all" or its number); `text` what the target showed, for the reader.
struct Step {
  std::string screen, action, arg, text;
};
using Path = std::vector<Step>;

// What a path needs before its first step, recorded at its head: the camera the set-up screen
// has chosen ("portrait" or "landscape"), the device's orientation, the states of the platform
// the run was started with (the simulator's --state names: a room on the air, a question at
// the start), and the finding the path led to (its kind and screen), so that a replay says
// whether it came again.
struct PathStart {
  std::string camera, device, finding;
  std::vector<std::string> states;
  // How many times the steps are taken, each from the set-up screen: a finding that shows only
  // over repeated openings (memory each keeps) needs as many as it judged.
  int rounds = 1;
  // The region the run walked (its paths start at the set-up screen all the same), and the
  // application's settings the walk had: the outside applications installed and the outside
  // sign-ins that complete (a share panel's choices, the nickname screen of a new account).
  std::string region;
  std::vector<std::string> apps, signIns;
  bool settingsKnown = false;  // the file names them (a file of an older run does not)
  // The phone question of the first start was declined before the path's start of a broadcast
  // (a region that only goes live declines it outside its paths): a replay declines it likewise.
  bool declinePhone = false;
  // The walk's steps on that question where it answered it otherwise (confirmed it) before the
  // path: a replay takes them when the question comes at its first start.
  Path phoneAnswer;
  // The fields of the user's answers the run's platform was given (the simulator's --user-field
  // NAME=VALUE: the real name not yet verified opens the person centre's real-name screen).
  std::vector<std::string> userFields;
  // The account the run signed in as: what a control shows may hold its name (its room's title),
  // so a replay signs in as the same.
  std::string user;
};

// The states of the platform this run was started with: the names in ZVLIVE_EXPLORE_STATES,
// separated by spaces (whoever starts the simulator sets them both).
std::vector<std::string> runStates();
// The user fields the platform of this run was given: ZVLIVE_EXPLORE_USER_FIELDS, NAME=VALUE
// words separated by spaces (whoever starts the simulator sets them both).
std::vector<std::string> runUserFields();
// The first state (or user field) of `needed` this run lacks ("" when it has them all).
std::string missingState(const std::vector<std::string>& needed, const std::vector<std::string>& run);

// Whether a step taken on the screen `walked` is taken on the screen `now` in a replay: the same
// screen, or both alerts (an alert's key holds its title, which may quote what it asks about: a
// report question names the chat line, which differs from one run to the next).
bool sameScreen(const std::string& walked, const std::string& now);
// A finding (its kind and screen) as a replay compares it: an alert's title left out.
std::string findingKey(const std::string& finding);

// Writes `body` as the whole of `file`: into a fresh name beside it, created with neither a link
// followed nor an existing file opened, then renamed over it. False (with *error saying why) when
// it cannot be written; the fresh file is then removed.
bool writeFileAnew(const std::string& file, const std::string& body, std::string* error = nullptr);

// A path file is read whole on the main thread: it is bounded.
constexpr size_t kPathFileBytes = 1 << 20;
constexpr size_t kPathLineBytes = 4096;
constexpr size_t kPathSteps = 10000;
constexpr int kPathRounds = 20;

// At most `chars` characters of the text, on one line.
std::string shortened(const std::string& text, size_t chars);
// The steps for the reader, "(home)" when none.
std::string pathText(const Path& path);
// A path file: its start as "#name<tab>value" lines, then a step a line, its screen, action,
// argument and what the control showed, separated by tabs (a file without the last reads).
std::string pathFile(const Path& path, const PathStart& start);
// A text as a path file's field keeps it: on one line, its tabs spaces.
std::string pathField(const std::string& text);
// Nothing, with *error saying why, for a file that cannot be read, is not a regular file (a FIFO,
// a device), is over a bound, or has a line over its bound.
std::optional<Path> readPathFile(const std::string& file, PathStart* start, std::string* error);

// A path file kept up to date while a run goes on: a crash or a sanitizer's report ends the
// process before any finding's file is written, so the path so far is kept before each step.
// Each keep writes the file anew (writeFileAnew), so that an end during a write leaves the last
// whole.
class KeptPath {
 public:
  explicit KeptPath(std::string file = "") : file_(std::move(file)) {}
  const std::string& file() const { return file_; }
  // False when it cannot be written (its folder is made at the first keep).
  bool keep(const Path& path, const PathStart& start);
  // The file gone: the run ended, or a finding's own file holds the path.
  void drop();

 private:
  std::string file_;
  bool folderMade_ = false;
};

}  // namespace explore
