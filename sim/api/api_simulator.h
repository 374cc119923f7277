#pragma once
// The platform API simulator: one HTTP server on loopback with a small in-memory platform
// (users, rooms, categories, RTMP address lists, gifts, lotteries). Every request is checked
// like the platform checks it (query signature, common parameters, "User-Device"); refused
// requests get an error answer. Tests start it in-process on port 0, inject canned faults per
// endpoint and read the request log and the decoded click batches.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/settings.h"
#include "sim/api/sim_live.h"
#include "sim/api/sim_pictures.h"

namespace zvsim {

struct ApiFault {
  enum class Body { Normal, NonJson, Empty };
  int error = 0;                  // non-zero: answer {"error": error, ...}
  std::string msg;                // "msg" of the error answer when non-empty
  platform::Json data = nullptr;  // "data" of the error answer when not null
  Body body = Body::Normal;       // NonJson / Empty replace the whole answer
  int status = 200;
  int delayMs = 0;                // answer late (then as above, or normally)
  int times = 1;                  // requests it applies to; -1: all of them
};

// The canned faults by name (every request they apply to), for people who reproduce a
// behaviour from zvsim's command line.
struct NamedApiFault {
  const char* name;
  const char* what;
  ApiFault fault;
};
const std::vector<NamedApiFault>& namedApiFaults();

struct ApiLoggedRequest {
  struct File {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string data;
  };
  std::string method;
  std::string path;    // below the root, without query
  std::string action;  // the signed action ("my_room", "oauthlogin/qq", ...)
  std::string rawQuery;
  platform::Json query = platform::Json::object();   // decoded query parameters (auth too)
  platform::Json fields = platform::Json::object();  // decoded form fields of the body
  std::string contentType;
  std::vector<File> files;
  std::string userDevice;  // the decoded header text
  bool accepted = false;
  std::string refusal;  // why it was refused
  platform::Json answer;

  // A body or query parameter by name ("" when absent).
  std::string param(const std::string& key) const;
  bool has(const std::string& key) const;
};

struct ApiSimulatorOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  // Push address base handed out by the RTMP lists ("<rtmp_url>/<stream name>").
  std::string rtmpUrl;
  // Danmaku main servers that rooms name (ip, port).
  std::vector<std::pair<std::string, int>> danmakuServers;
  // Options default from the "sim.api" settings.
  static ApiSimulatorOptions fromSettings();
};

class ApiSimulator {
 public:
  explicit ApiSimulator(ApiSimulatorOptions options = ApiSimulatorOptions::fromSettings());
  ~ApiSimulator();
  ApiSimulator(const ApiSimulator&) = delete;
  ApiSimulator& operator=(const ApiSimulator&) = delete;

  // Binds and serves on a thread of its own; false with *error when it cannot bind.
  bool start(std::string* error = nullptr);
  void stop();
  int port() const;
  // "http://host:port/"
  std::string baseURL() const;

  void setRtmpUrl(const std::string& url);
  void setDanmakuServers(std::vector<std::pair<std::string, int>> servers);

  // The next answers of that action (or path below the root) follow the fault; the action
  // "*" stands for every action that has no fault of its own.
  void setFault(const std::string& action, ApiFault fault);
  void clearFaults();

  // Pictures served below "pic/" and "avatar/": downloads counted per path, faults per path.
  void setPictureFault(const std::string& path, PictureFault fault);
  void clearPictureFaults();
  int pictureDownloads(const std::string& path) const;
  // The full address of a picture path ("pic/level/20.png").
  std::string pictureURL(const std::string& path) const;

  std::vector<ApiLoggedRequest> requests() const;
  std::vector<ApiLoggedRequest> requestsFor(const std::string& action) const;
  void clearRequests();
  // Click records received, one array per upload.
  std::vector<platform::Json> clickBatches() const;

  // Platform state for tests and the demo.
  // Adds a user (password given as its MD5 hex digest); returns the uid.
  std::string addUser(const std::string& username, const std::string& passwordMd5, bool withRoom);
  // The session token of a signed-in user ("" when none).
  std::string tokenOf(const std::string& username) const;
  // Signs the user in directly; returns the token.
  std::string signIn(const std::string& username);
  platform::Json room(const std::string& username) const;  // null when the user has none
  void setRoomField(const std::string& username, const std::string& key, platform::Json value);
  // The user's "get_rtmplist" answers this list, in this order (dead addresses allowed).
  void setRtmpList(const std::string& username, std::vector<SimRtmpAddress> list);
  // While set, "get_rtmplist" answers error 10 until a request carries "mobile".
  void setMobileRequired(const std::string& username, bool required);
  // The viewers who qualify for the user's lotteries (default: five).
  void setLotteryPool(const std::string& username, std::vector<std::string> viewers);
  // A past lottery of the user for the history (fields as the history lists them); its id.
  std::string addLottery(const std::string& username, platform::Json item);
  // Fields laid over the user's answers ("login", "my_info", "oauthlogin/…"); a null value
  // leaves the field out.
  void setUserFields(const std::string& username, const platform::Json& fields);
  // The payloads of "applivecompanion/getRoomApplyLevel" (10) and "…/isOneWhiteList" (1).
  void setRoomApplyLevel(platform::Json level);
  void setWhiteList(platform::Json answer);
  // The portrait start panel: a room's cover status (-1, 0, 1, 2; any other JSON is the whole
  // payload of the status answer), the portrait categories offered, the portrait category the
  // room saved; the Weibo open API ("weibo/" below the root): tokens and the error code each
  // answers (0: accepted).
  void setCoverStatus(const std::string& username, platform::Json status);
  void setPortraitCategories(platform::Json list);
  std::string portraitCategory(const std::string& username) const;
  void setWeiboToken(const std::string& token, int errorCode);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zvsim
