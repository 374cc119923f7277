#pragma once
// The catalogue of the platform API's endpoints: one static method per endpoint, building its
// body from the arguments and the session token and handing it to the request core. Every
// completion runs once on the main queue, except for the room endpoints without a session
// token ("my_room", "get_rtmplist", "start_liveroom", "zhubo_closeroom",
// "applivecompanion/refreshroom"), which send nothing and never complete.

#include <functional>
#include <optional>
#include <string>

#include "foundation/api/api_request.h"
#include "foundation/api/models.h"
#include "foundation/api/neighbour_models.h"

using ZVOptText = std::optional<std::string>;

class ZVAPIService {
 public:
  static ZVOptText currentToken();

  // Account and profile.
  static void loginWithUsername(const std::string& username, const std::string& password,
                                bool passwordIsHashed, ZVAPIResponseBlock block);
  static void userOauthLogin(const std::string& platformWord, const ZVOptText& accessToken,
                             const ZVOptText& wbUid, const ZVOptText& openid, ZVAPIResponseBlock completion);
  static void getMyInfo(ZVAPIResponseBlock completion);
  static void uploadUserHeadImage(const std::string& key, const std::string& imgData,
                                  ZVAPIResponseBlock completion);
  static void userCreateAccount(const std::string& nickname, ZVAPIResponseBlock completion);
  static void bindEmail(const std::string& address, ZVAPIResponseBlock completion);
  static void bindQQWithKey(const std::string& key, const std::string& qq, ZVAPIResponseBlock completion);
  static void sendPhoneVoice(const ZVOptText& phone, const ZVOptText& captcha, ZVAPIResponseBlock completion);
  static void bindPhoneWithSound(const ZVOptText& sound, const ZVOptText& captcha,
                                 ZVAPIResponseBlock completion);
  static void bindOtherPhoneWithPhone(const ZVOptText& phone, const ZVOptText& captcha,
                                      ZVAPIResponseBlock completion);

  // Live room.
  static void getMyRoom(ZVAPIResponseBlock completion);
  // "get_rtmplist" that closes a stale room on error 605 and asks again 2 s after the close
  // answered, at most "api.rtmp_605_max_attempts" times in all; then the 605 failure goes to
  // the caller.
  static void getRtmpListClosingStaleRoom(const ZVOptText& phone, ZVAPIResponseBlock completion);
  static void getRtmpList(const ZVOptText& phone, ZVAPIResponseBlock completion);
  static void openLiveRoomWithIsVertical(bool vertical, const std::string& categoryID, const ZVOptText& phone,
                                         const std::string& rtmpId, const std::string& fmsVal,
                                         ZVAPIResponseBlock completion);
  static void closeRoom(ZVAPIResponseBlock completion);
  static void refreshRoom(ZVAPIResponseBlock completion);

  // Ranks.
  static void getRankRule(ZVAPIResponseBlock completion);
  static void getHonorImage(ZVAPIResponseBlock completion);
  // The main screen's scale for the honour pictures (none: "2").
  static void setScreenScaleProvider(std::function<double()> provider);

  // Room notice, title and cover.
  static void updateRoomShowDetails(const ZVOptText& notice, ZVAPIResponseBlock completion);
  static void getRoomShowDetails(ZVAPIResponseBlock completion);
  static void getVerifyRoomName(ZVAPIResponseBlock completion);
  static void setNewRoomName(const std::string& title, ZVAPIResponseBlock completion);
  static void uploadPortraitLiveCoverImageWithPhotoBig(const std::string& photoBig, const std::string& photoSmall,
                                                       ZVAPIResponseBlock completion);
  static void requestPortraitLiveCoverStatus(ZVAPIResponseBlock completion);

  // Categories.
  static void getAllLiveCategory(ZVAPIResponseBlock completion);
  static void getSubLiveColumn(const std::string& columnId, const std::string& shortName,
                               ZVAPIResponseBlock completion);
  static void getThirdLiveCategory(const std::string& tagId, ZVAPIResponseBlock completion);
  static void setLiveCategory(const std::string& tagId, const std::string& thirdId, ZVAPIResponseBlock completion);
  static void getPortraitLiveCategories(ZVAPIResponseBlock completion);
  static void updatePortraitLiveCategoryWithID(const std::string& categoryId, ZVAPIResponseBlock completion);

  // Room application.
  static void applySubmit(const std::string& qq, const std::string& tagId, const ZVOptText& thirdId,
                          ZVAPIResponseBlock completion);
  static void getLiveUserLevel(ZVAPIResponseBlock completion);
  static void checkUserIsOnWhiteList(ZVAPIResponseBlock completion);

  // Lottery. A missing or malformed set-up (a "msgType" that does not index "msgArray",
  // values of the wrong kind) sends nothing and completes with (NO, "请求结果有误", nil).
  static void getChouJiangTimestamp(const platform::Json* setup, const std::string& token,
                                    ZVAPIResponseBlock block);
  static void getLotteryPoolState(const std::string& token, const std::string& timeStamp, ZVAPIResponseBlock block);
  static void getLotteryLuckList(const std::string& token, const std::string& timeStamp, ZVAPIResponseBlock block);
  static void chouJiang(const std::string& token, const std::string& timeStamp, ZVAPIResponseBlock block);
  static void getLotteryHistory(const std::string& token, int page, int pageSize, ZVAPIResponseBlock block);
  static void sendLotteryAnnounce(const std::string& token, const std::string& timeStamp,
                                  const std::string& silver, const std::string& gold,
                                  const std::string& countdown, ZVAPIResponseBlock block);
  // Builds the "setLottery" body; nothing with *why when the set-up is unusable.
  static std::optional<platform::Json> lotteryBody(const platform::Json& setup, const std::string& token,
                                                   std::string* why);

  // Start-of-live reminder.
  static void queryRemind(ZVAPIResponseBlock completion);
  static void sendRemind(ZVAPIResponseBlock completion);
};
