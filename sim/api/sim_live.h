#pragma once
// What a simulated room knows about going live: its RTMP address list as ordered (id, URL)
// pairs, and whether the platform wants a phone number before handing one out.

#include <string>
#include <vector>

namespace zvsim {

struct SimRtmpAddress {
  std::string id;
  std::string url;
};

struct SimLiveRoom {
  bool hasList = false;  // false: the default list of two addresses on the simulator's RTMP base
  std::vector<SimRtmpAddress> rtmpList;
  bool mobileRequired = false;
};

}  // namespace zvsim
