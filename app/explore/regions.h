#pragma once
// The application's regions: a run may walk one of them instead of the whole, so that each walk
// stays short. A region is reached through real taps from the set-up screen (its way there is the
// start of every path it prints), walks its own screens and leaves those of other regions to them.

#include <string_view>
#include <vector>

namespace explore {

// What a camera region does: the camera's screens walked as the set-up screen opens them (before
// they go live), the live screen walked, or the popup of a chat line and the end of the broadcast
// with its summary; kLiveQuestions: the questions the live screen's controls (`questions`) ask,
// each answer taken.
constexpr int kLiveWalk = 1, kLiveChat = 2, kCameraStill = 4, kLiveQuestions = 8;

struct Region {
  std::string_view name;
  // The screens from the set-up screen to the region's root, each opened by a tap on the one
  // before it (none: the root is the set-up screen).
  std::vector<std::string_view> way;
  // The screens the region walks; a screen of another region that a tap opens is noted as
  // reached and left alone. Those of its screens no tap reached are opened from the registry.
  std::vector<std::string_view> screens;
  // What the region does besides the walk from its root.
  bool loginScreen = false;   // only the login screen's controls (the outside sign-ins), no walk
  bool otherCountry = false;  // only the binding form (the root) with another country chosen, to its verify screen
  const char* camera = nullptr;  // the set-up screen's camera button whose live screen is walked
  int live = 0;                  // what of it: kLiveWalk, kLiveChat, kLiveQuestions; kCameraStill (both cameras)
  // The identifiers of the live screen's controls whose questions kLiveQuestions walks (a live
  // walk of the same camera leaves those questions to it).
  std::vector<std::string_view> questions;
  bool registry = false;      // the registry's screens that belong to no region
  bool random = false;        // only the random taps (no walk)
  // After the walk: this screen of the region visited again, back to the set-up screen and live
  // with the portrait camera until the chat shows, one path from the set-up screen (what the
  // visit left behind meets the live chat), then stopped as its streamer stops it.
  std::string_view liveAfter;
  // After the walk: this screen of the region opened again for each action of the popup of its
  // chat's newest said line (the room on the air), as the live screens' chat regions do.
  std::string_view chatPopups;
};

// Screens the application shows only inside another's navigation (a control of theirs asks
// that screen for what it shows: the danmaku assistant's rank asks the hub below it), each with
// the screen an opening from the registry puts below it first.
struct RegistryParent {
  std::string_view screen, parent;
};
inline constexpr RegistryParent kRegistryParents[] = {
    {"zvDanmakuAssistantViewController", "zvLiveAssistantViewController"},
};

// Screens that show something of their own only to a user who stays a while without turning the
// device (the assistant's tip to turn it), with how long: the walk waits that long at its first
// visit before its first action.
struct IdleShow {
  std::string_view screen;
  double seconds;
};
inline constexpr IdleShow kIdleShows[] = {
    {"zvDanmakuAssistantViewController", 6},
};

inline const std::vector<Region>& regions() {
  static const std::vector<Region> all = {
      {.name = "login", .screens = {"zvLoginViewController", "ZVPersonCenterAccountBindViewController"}, .loginScreen = true},
      {.name = "setup",
       .screens = {"zvSetViewController", "ZvApplyRoomInfoViewController", "ZVSetLiveCategoryViewController",
                   "ZVRoomTextEditViewController"}},
      {.name = "person",
       .way = {"ZVPersonCenterViewController"},
       .screens = {"ZVPersonCenterViewController", "ZVPersonCenterBindQQViewController",
                   "ZVPersonCenterBindEmailViewController", "ZVPersonCenterAuthViewController"}},
      {.name = "phone",
       .way = {"ZVPersonCenterViewController", "ZVPersonCenterBindPhoneViewController"},
       .screens = {"ZVPersonCenterBindPhoneViewController", "ZVSelectCountryViewController"}},
      // The binding form with another country chosen and a number typed, to the verify screen of
      // that region (its root, the form, is the phone region's).
      {.name = "verify",
       .way = {"ZVPersonCenterViewController", "ZVPersonCenterBindPhoneViewController"},
       .screens = {"ZVVerifyPhoneViewController", "MessageComposeViewController"},
       .otherCountry = true},
      {.name = "hub",
       .way = {"zvLiveAssistantViewController"},
       .screens = {"zvLiveAssistantViewController", "zvMyPresentViewController", "zvDanmakuAssistantViewController"},
       .liveAfter = "zvDanmakuAssistantViewController",
       .chatPopups = "zvDanmakuAssistantViewController"},
      {.name = "assistant",
       .way = {"zvLiveAssistantViewController", "zvDanmakuAssistantViewController",
               "zvDanmakuAssistantSettingViewController"},
       .screens = {"zvDanmakuAssistantSettingViewController"}},
      // The settings' filter rows (user level, membership, room manager) open it.
      {.name = "assistant_detail",
       .way = {"zvLiveAssistantViewController", "zvDanmakuAssistantViewController",
               "zvDanmakuAssistantSettingViewController", "zvDanmakuAssistantDetailViewController"},
       .screens = {"zvDanmakuAssistantDetailViewController"}},
      // The lottery's entries are the hub's: the hub is walked again, its other screens left to it.
      {.name = "lottery",
       .way = {"zvLiveAssistantViewController"},
       .screens = {"zvChouJiangSetViewController", "zvChouJiangViewController", "zvChouJiangHistoryViewController"}},
      {.name = "camera", .live = kCameraStill},
      // A camera's live screen walked, and (a region of its own) a chat line's popup and the stop
      // with its summary: each taps away the first-use tips over the screen it meets.
      {.name = "portrait",
       .screens = {"zvPortraitRecordViewController"},
       .camera = "portraitBtn",
       .live = kLiveWalk},
      // The questions of the portrait live screen's start reminder and stop, each answer taken (the
      // reminder's first: the stop's last answer ends the broadcast).
      {.name = "portrait_alerts", .camera = "portraitBtn", .live = kLiveQuestions, .questions = {"btnNotice", "endLiveButton"}},
      {.name = "portrait_chat", .camera = "portraitBtn", .live = kLiveChat},
      {.name = "landscape",
       .screens = {"zvLandscapeRecordViewController"},
       .camera = "landscapeBtn",
       .live = kLiveWalk},
      {.name = "landscape_chat", .camera = "landscapeBtn", .live = kLiveChat},
      // What no region's taps open: the screen broadcast, the room application's phone screen (a
      // streamer who has a room).
      {.name = "registry", .screens = {"zvScreenViewController", "ZVApplyRoomPhoneViewController"}, .registry = true},
      {.name = "random", .random = true},
  };
  return all;
}

inline const Region* findRegion(std::string_view name) {
  for (const auto& r : regions())
    if (r.name == name) return &r;
  return nullptr;
}

// The region whose screens hold `screen` (nullptr: none).
inline const Region* regionOf(std::string_view screen) {
  for (const auto& r : regions())
    for (const auto s : r.screens)
      if (s == screen) return &r;
  return nullptr;
}

// Controls that rightly change nothing on their first tap until a step before it is taken (or
// that only show a value): the walk says so (with why) instead of finding them inert. Each: the
// screen, the start of the control's name, why its first tap changes nothing.
struct WaitsForStep {
  std::string_view screen, control, why;
};
inline const std::vector<WaitsForStep>& waitsForStep() {
  static const std::vector<WaitsForStep> all = {
      // The camera's orientation is a choice of two: the one chosen already (a fresh home's
      // landscape) changes nothing until the other is chosen.
      {"zvSetViewController", "Button[landscapeBtn]", "it waits for the portrait camera to be chosen (landscape is the choice already)"},
      // The form's room number is a row that only shows the number (no arrow, nothing opens).
      {"ZvApplyRoomInfoViewController", "Button \"房间号\"", "it only shows the room's number"},
  };
  return all;
}

// The step the control of this name on this screen waits for, or nullptr.
inline const char* waitsForAStep(std::string_view screen, std::string_view control) {
  for (const auto& w : waitsForStep())
    if (w.screen == screen && control.substr(0, w.control.size()) == w.control) return w.why.data();
  return nullptr;
}

}  // namespace explore
