#pragma once
// Notifications the chat view posts for the overlays, each with the message model under
// "model" (a user object).
namespace zvchat {
inline constexpr const char* kBroadcastDanmuDidReciveNoticeKey = "BroadcastDanmuDidReciveNoticeKey";
inline constexpr const char* kReceiveGiftAiringNoticeKey = "ReceiveGiftAiringNoticeKey";
inline constexpr const char* kAchieveMedalNoticeKey = "AchieveMedalNoticeKey";
inline constexpr const char* kSocketWeekRankLvlUpNoticeKey = "SocketWeekRankLvlUpNoticeKey";
inline constexpr const char* kModelKey = "model";
}  // namespace zvchat
