#pragma once
// The assistant hub (a set-up screen) answers this so that the danmaku assistant's rank button
// can open the presents page without the danmaku libraries knowing the set-up screens. The
// assistant finds the hub on the navigation stack by class name and casts to this.

class ZVLiveAssistantHub {
 public:
  virtual ~ZVLiveAssistantHub() = default;
  // Pushes the streamer's presents page.
  virtual void toPresent() = 0;
};
