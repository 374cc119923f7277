#pragma once
// The rank manager's two picture tables pointing at the simulator's badges: levels 1 to 60
// and honours 1 to `honours`.

#include <string>

#include "foundation/shell/rank_manager.h"
#include "sim/api/api_simulator.h"

namespace remotetest {

inline void useSimulatorBadges(const zvsim::ApiSimulator& sim, int honours = 3) {
  ZVRankManager::resetForTests();
  platform::Json rule = platform::Json::object();
  for (int n = 1; n <= 60; ++n)
    rule[std::to_string(n)] = platform::Json{{"mpic", sim.pictureURL("pic/level/" + std::to_string(n) + ".png")}};
  platform::Json honour = platform::Json::object();
  for (int n = 1; n <= honours; ++n) honour[std::to_string(n)] = sim.pictureURL("pic/honor/" + std::to_string(n) + ".png");
  ZVRankManager::sharedManager()->rankRuleLoaded(true, ZVAPIData(rule));
  ZVRankManager::sharedManager()->honorImagesLoaded(true, ZVAPIData(honour));
}

}  // namespace remotetest
