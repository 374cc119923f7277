#pragma once
// One user's lotteries on the simulated platform: set-up, the qualifying viewers (a pool the
// tests give), draws without repeats unless the lottery allows them, at most three room
// notices per lottery, and the paged history. Not locked: the simulator calls it under its
// own lock.

#include <optional>
#include <string>
#include <vector>

#include "platform/base/settings.h"

namespace zvsim {

struct ApiLoggedRequest;
class ApiSimulator;

// How long the slow draw is under way: long enough for a person, or the explorer, to see the run
// screen's drawing overlay.
inline constexpr int kSlowLotteryDrawMs = 2000;
// The next draw of `sim` is answered kSlowLotteryDrawMs late (then as usual); the later ones at
// once, so that their results show while the screen is still looked at.
void drawLotteriesSlowly(ApiSimulator& sim);

class SimLotteryBook {
 public:
  SimLotteryBook();
  // The answer of an "applivecompanion/<path>" lottery request, or nothing for other paths.
  std::optional<platform::Json> answer(const std::string& path, const ApiLoggedRequest& request);
  // The viewers who qualify for this user's lotteries (asked for at each status and draw).
  void setPool(std::vector<std::string> viewers) { pool_ = std::move(viewers); }
  // A lottery with the given fields ("set_time", "start_time", "end_time", "silver",
  // "gold_diff", "user_list", "is_repeat"); returns its id.
  std::string add(platform::Json item);

 private:
  platform::Json* find(const std::string& id);
  std::vector<platform::Json> lotteries_;  // in the order they were set
  std::vector<std::string> pool_;
  long long next_ = 0;
};

}  // namespace zvsim
