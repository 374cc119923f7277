#pragma once
// Memory that each opening of a screen keeps: the process's memory is read once a screen has
// closed and what it ran has been let go; a screen whose openings keep growing it past a bound is
// named. And what each
// opening shows: a screen that shows more at each opening, with no change the walk made between,
// is named too.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace explore {

constexpr int kMemoryOpenings = 5;                  // openings after the first that are judged together
// Openings of a screen before the rule judges it: what an opening kept is read once it has closed,
// at the latest as the walk acts on the screen below again, so the closes of the first
// kMemoryOpenings + 1 are all read as the next opening begins.
constexpr int kMemoryJudgedAt = kMemoryOpenings + 2;
// The pass that opens again the screens the walk opened fewer times, at most this long an entry.
constexpr double kMemoryPassSeconds = 20;
// What they may keep in all: 4 MB an opening. The memory is read after the screen has closed and
// the engine has released its capture session (a running 1280x720 live screen holds 14-61 MB of
// frames in flight, more the more starved the machine, all given back when it goes); a screen
// itself keeps about 25 KB an opening.
constexpr int64_t kMemoryGrowthBytes = 20 << 20;

// The memory the process holds, in bytes: the allocator's live bytes, from the sanitizers'
// allocator when it runs (its quarantine keeps freed memory resident), else from the C library's.
int64_t heldBytes();

class MemoryWatch {
 public:
  // Notes an opening of the screen `name`, the process holding `before` just before the action
  // that opened it (`opening`: its number, for closed()). Once the last closed openings of the
  // screen kept more than the bound, what to report (once a screen).
  std::optional<std::string> opened(const std::string& name, int64_t before, size_t* opening = nullptr);
  // The opening `opening` has closed, the process holding `bytes` after it (read on the screen
  // below, the engine having let go of what the screen ran). `settled` false: read while what the
  // screen ran was still held, so it is counted and not judged.
  void closed(size_t opening, int64_t bytes, bool settled = true);
  // The openings noted of each screen, closed or not (the rule judges a screen from its
  // kMemoryJudgedAt-th on).
  std::map<std::string, size_t> openings() const {
    std::map<std::string, size_t> counts;
    for (const auto& o : opened_) ++counts[o.name];
    return counts;
  }

 private:
  struct Opening {
    std::string name;
    int64_t before;
    bool closed = false;
  };
  struct Closed {
    int64_t held, added;
  };
  std::vector<Opening> opened_;
  std::map<std::string, std::vector<Closed>> closed_;  // by screen, in the order they closed
  std::set<std::string> reported_;
};

// What a screen shows at an opening: the rows of each of its lists (in the order of its view
// tree), the texts in view, and their length in characters (a text that repeats itself at each
// opening grows so, rows' contents too).
struct Shown {
  std::vector<int> rows;
  int texts = 0;
  int64_t chars = 0;
  bool operator==(const Shown&) const = default;
};
// Openings in a row, each after the one before with no change the walk made between, that show
// more than the screen ever showed before: a screen that grows at each opening.
constexpr int kContentGrowths = 2;

class ContentWatch {
 public:
  // Notes an opening of the screen `name` showing `shown`; `caused`: the walk made a change since
  // its last opening (an action not on a path it follows). What to report once its last
  // kContentGrowths openings each showed more rows in a list, or more texts, than any opening
  // before, none caused (once a screen).
  std::optional<std::string> opened(const std::string& name, const Shown& shown, bool caused);
  // The opening of `name` showed `at`, and with no action since shows `now`: what differs changes
  // on its own (the simulator's audience talking), and is not compared between openings.
  void changedAlone(const std::string& name, const Shown& at, const Shown& now);
  // Whether the screen's last openings were compared with no change between (enough to judge).
  bool judged(const std::string& name) const;

 private:
  struct Seen {
    int openings = 0;
    Shown most, last, before;  // the most of each, the last opening, the one before the growths
    int growths = 0, uncaused = 0;
    int64_t gain = 0;  // the characters the last opening showed more than the one before
    std::set<size_t> movingRows;
    bool movingTexts = false, movingChars = false;
  };
  std::map<std::string, Seen> seen_;
  std::set<std::string> reported_;
};

}  // namespace explore
