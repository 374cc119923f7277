#pragma once
// Names of the notifications the chat view posts for each row it adds, and the user-info key
// of the model they carry (a std::shared_ptr<ZVDanMuModel> in userObjects). Posted on the
// main thread; the broadcast banner and overlay observe them, so neither needs the chat view.

namespace zvnotice {
// Every chat line, after its row was added.
inline constexpr const char* kBroadcastDanmuDidRecive = "BroadcastDanmuDidReciveNoticeKey";
// A week-rank rise (type 6), after its row was added.
inline constexpr const char* kSocketWeekRankLvlUp = "SocketWeekRankLvlUpNoticeKey";
// A new fan badge (type 4), after its row was added.
inline constexpr const char* kAchieveMedal = "AchieveMedalNoticeKey";
// A big-gift broadcast of some room (type 9); no row is added.
inline constexpr const char* kReceiveGiftAiring = "ReceiveGiftAiringNoticeKey";
// The key of the model.
inline constexpr const char* kModelKey = "model";
}  // namespace zvnotice
