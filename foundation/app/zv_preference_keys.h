#pragma once
// The one table of stored preference keys. A key of the form name + uid is the name followed
// at once by the signed-in user's uid ("CHOUJIANG_SET" + "12345" -> "CHOUJIANG_SET12345").

#include <string>
#include <string_view>

namespace ZVPreferenceKeys {

inline constexpr const char* kPushClickData = "PUSHCLICK_DATA";
inline constexpr const char* kPushClickLock = "PUSHCLICK_LOCK";
inline constexpr const char* kFirstLaunch = "FIRSTLAUNCH";  // + "_" + short version
inline constexpr const char* kAvatarUrl = "avatar_url";
inline constexpr const char* kNetwork = "NETWORK";
inline constexpr const char* kBackgroundReceiveDanmu = "BACKGROUNDRECEIVEDANMUTAG";
inline constexpr const char* kLastUserName = "LASTUSERNAME";
inline constexpr const char* kLastPassword = "LASTPASSWORD";      // kept in the secure file
inline constexpr const char* kSinaWeiboToken = "SinaWeiboToken";  // kept in the secure file
inline constexpr const char* kShareSelectedButtonTag = "ShareSelectedButtonTag";
inline constexpr const char* kShareIsSinaButtonSelected = "ShareIsSinaButtonSelected";
inline constexpr const char* kChoujiangSet = "CHOUJIANG_SET";                  // + uid
inline constexpr const char* kChoujiangTimestamp = "CHOUJIANG_TIMESTAMP";      // + uid
inline constexpr const char* kChoujiangMsgSendTimes = "CHOUJIANG_MSGSENDTIMES";  // + uid
inline constexpr const char* kSelectVideoBps = "select_video_bps";
inline constexpr const char* kSelectVideoW = "select_video_w";
inline constexpr const char* kSelectVideoH = "select_video_h";
inline constexpr const char* kSelectVideoFps = "select_video_fps";
inline constexpr const char* kScreenVideoRate = "SCREEN_VIDEO_RATE";
inline constexpr const char* kSelectVideoBpsPortraitCamera = "select_video_bps_portrait_camera";
inline constexpr const char* kSetViewControllerIn = "SetViewControllerIn";
inline constexpr const char* kBeautyR = "beauty_r";
inline constexpr const char* kBeautyG = "beauty_g";
inline constexpr const char* kBeautyB = "beauty_b";
inline constexpr const char* kBeautyA = "beauty_a";
inline constexpr const char* kBeautyDisabled = "BEAUTY_DISABLED";
inline constexpr const char* kPortraitRecordTipShow = "PORTRAIT_RECORD_TIP_SHOW";
inline constexpr const char* kLandscapeRecordTipShow = "LANDSCAPE_RECORD_TIP_SHOW";
inline constexpr const char* kDanmakuViewLandscapeTip = "kDanmakuViewLandscapeTip";
inline constexpr const char* kDanmakuAssistSettingModelDict = "zvDanmakuAssistSettingModelDictKey";

// "%@%@" of a name and a uid.
inline std::string withUid(std::string_view name, std::string_view uid) {
  return std::string(name) + std::string(uid);
}

}  // namespace ZVPreferenceKeys
