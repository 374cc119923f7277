#pragma once
// The simulator's small platform: users with password digests and tokens, their rooms with
// gifts and danmaku servers, categories, RTMP address lists and lotteries. Not locked: the
// simulator calls it under its own lock.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/settings.h"
#include "sim/api/sim_live.h"
#include "sim/api/sim_lottery.h"
#include "sim/api/sim_phone.h"

namespace zvsim {

struct ApiLoggedRequest;

class SimPlatform {
 public:
  SimPlatform();

  void setRtmpUrl(std::string url) { rtmpUrl_ = std::move(url); }
  void setDanmakuServers(std::vector<std::pair<std::string, int>> servers) { danmaku_ = std::move(servers); }
  // "http://host:port/" of the simulator, for the picture addresses it hands out.
  void setPictureBase(std::string base) { pictureBase_ = std::move(base); }

  // The whole answer object of an accepted request to that action.
  platform::Json answer(const std::string& action, const ApiLoggedRequest& request);

  std::string addUser(const std::string& username, const std::string& passwordMd5, bool withRoom);
  std::string tokenOf(const std::string& username) const;
  std::string signIn(const std::string& username);
  platform::Json roomOf(const std::string& username) const;
  void setRoomField(const std::string& username, const std::string& key, platform::Json value);
  void setLotteryPool(const std::string& username, std::vector<std::string> viewers);
  std::string addLottery(const std::string& username, platform::Json item);

  // Account road (sim_account.cpp): fields laid over a user's answers (a null value drops the
  // field), the level a room application needs, the white-list answer, and the pages.
  void setUserFields(const std::string& username, const platform::Json& fields);
  void setRoomApplyLevel(platform::Json level) { roomApplyLevel_ = std::move(level); }
  void setWhiteList(platform::Json answer) { whiteList_ = std::move(answer); }
  // The answer of an account action this file owns, or null to let answer() go on.
  platform::Json accountAnswer(const std::string& action, const ApiLoggedRequest& request);
  // The live road (sim_live.cpp): the RTMP list per room and the phone confirmation.
  void setRtmpList(const std::string& username, std::vector<SimRtmpAddress> list);
  void setMobileRequired(const std::string& username, bool required);
  // The presents pages (sim_presents.cpp), or null for any other action.
  platform::Json presentsAnswer(const std::string& action, const ApiLoggedRequest& request);

  // Phone binding (sim_phone.cpp): a captcha picture for a signed-in user's request (nothing
  // when the request is not one), the binding actions and the live-room agreement page (null
  // for other actions), and the captchas and voice codes for tests.
  std::optional<SimPhoneBook::Picture> captchaPicture(const std::string& kind, const ApiLoggedRequest& request);
  platform::Json bindingAnswer(const std::string& action, const ApiLoggedRequest& request);
  const SimPhoneBook& phoneBook() const { return phoneBook_; }
  // Portrait start panel and Weibo (sim_portrait.cpp): the cover status a room reports (-1, 0,
  // 1 or 2, as a number or a text; any other JSON is the whole payload), the portrait
  // categories offered, the portrait category a room saved (kept apart from its "cate_id"),
  // and the Weibo tokens with the error code each answers (0: posts are accepted; unknown
  // tokens answer 21332).
  void setCoverStatus(const std::string& username, platform::Json status);
  void setPortraitCategories(platform::Json list) { portraitCategories_ = std::move(list); }
  std::string portraitCategoryOf(const std::string& username) const;
  // The picture a cover upload left at `path` (below "pic/cover/"), if any.
  std::optional<std::string> uploadedCover(const std::string& path) const;
  // The picture an upload left at `path`: a cover, or a user's uploaded avatar at each of its
  // sizes' addresses ("avatar/<uid>_small.jpg", "_middle.jpg", "_big.jpg").
  std::optional<std::string> uploadedPicture(const std::string& path) const;
  void setWeiboToken(const std::string& token, int errorCode) { weiboTokens_[token] = errorCode; }
  // The Weibo open API's answer to a path below "weibo/", with "http_status" on errors.
  platform::Json weiboAnswer(const std::string& action, const ApiLoggedRequest& request);
  static platform::Json defaultPortraitCategories();

 private:
  struct User {
    std::string uid;
    std::string username;
    std::string passwordMd5;
    std::string nickname;
    std::string token;
    std::string email;
    std::string phone;
    std::string qq;
    bool phoneVerified = false;
    bool outsideSignedIn = false;  // an outside account has signed in before
    platform::Json overrides = platform::Json::object();
    platform::Json room;  // null: no room
    SimLotteryBook lotteryBook;
    SimLiveRoom live;
  };

  // The answer of a portrait-panel action, or null to let answer() go on.
  platform::Json portraitAnswer(const std::string& action, const ApiLoggedRequest& request, User& user);
  User* userByToken(const std::string& token);
  User* userByName(const std::string& username);
  const User* userByName(const std::string& username) const;
  User& createUser(const std::string& username, const std::string& passwordMd5, bool withRoom);
  platform::Json userJson(const User& user) const;
  static platform::Json withOverrides(const User& user, platform::Json answer);
  platform::Json roomJson(const User& user) const;
  std::string newToken();
  // The answer of a room action sim_live.cpp owns, or null to let answer() go on.
  platform::Json liveAnswer(const std::string& action, User& user, const ApiLoggedRequest& request);
  // The settings' avatar address, else the simulator's own "avatar/".
  std::string avatarBase() const;

  std::map<std::string, User> users_;  // by uid
  std::string rtmpUrl_;
  std::string pictureBase_ = "http://127.0.0.1/";
  std::vector<std::pair<std::string, int>> danmaku_;
  int nextUid_ = 10001;
  int nextRoom_ = 520;
  unsigned long long tokenCounter_ = 0;
  SimPhoneBook phoneBook_;
  platform::Json roomApplyLevel_ = 10;
  platform::Json whiteList_ = 1;
  platform::Json portraitCategories_ = defaultPortraitCategories();
  std::map<std::string, int> weiboTokens_;
  int coverUploads_ = 0;
  // The covers uploaded last (picture path, bytes), oldest first: what their addresses serve.
  std::vector<std::pair<std::string, std::string>> uploadedCovers_;
  int weiboPosts_ = 0;
  // The avatars uploaded last (uid, JPEG bytes), oldest first, one per user.
  std::vector<std::pair<std::string, std::string>> uploadedAvatars_;
};

}  // namespace zvsim
