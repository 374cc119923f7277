// The portrait start panel's side of the simulator: the room's cover review state, the cover
// upload with the checks the platform makes on its two pictures, the portrait categories and
// the saved portrait category; and the Weibo open API's status update with its token errors.

#include <ctime>

#include "platform/base/value.h"
#include "platform/ui/image.h"
#include "sim/api/api_simulator.h"
#include "sim/api/sim_platform.h"

namespace zvsim {
namespace {

using Json = platform::Json;

// Every portrait and cover answer wraps its data as {"error":0,"data":...}. A refusal carries a
// nonzero error code and a message in place of data.
Json answered(Json data) { return Json{{"error", 0}, {"data", std::move(data)}}; }
Json refused(int code, const std::string& msg) { return Json{{"error", code}, {"msg", msg}}; }

// How many uploaded covers the simulator keeps serving.
constexpr size_t kKeptCovers = 8;

// Returns the first multipart part with that form name, or null. The pointer points into the
// request's file list, so it is valid only while that list is unchanged.
const ApiLoggedRequest::File* partNamed(const ApiLoggedRequest& r, const std::string& name) {
  for (const auto& f : r.files)
    if (f.name == name) return &f;
  return nullptr;
}

// Why the cover part is not what the platform takes ("" when it is).
std::string coverPartProblem(const ApiLoggedRequest& r, const std::string& name, int width, int height) {
  // The checks run in order and the first failure wins: the part is present, its file name is
  // "<name>.jpeg", its type is image/jpeg, it starts with the two marker bytes, it decodes, and
  // its pixel size is exact. For example, a 500×280 "photoSmall" passes the first five checks and
  // fails on size.
  const ApiLoggedRequest::File* part = partNamed(r, name);
  if (!part) return "缺少" + name;
  if (part->fileName != name + ".jpeg") return name + "文件名错误";
  if (part->contentType != "image/jpeg") return name + "类型错误";
  // JPEG bytes start with the start-of-image marker.
  if (part->data.size() < 3 || static_cast<unsigned char>(part->data[0]) != 0xFF ||
      static_cast<unsigned char>(part->data[1]) != 0xD8) {
    return name + "不是JPEG";
  }
  auto image = platform::ui::Image::fromData(std::vector<uint8_t>(part->data.begin(), part->data.end()));
  if (!image) return name + "无法解码";
  if (image->pixelWidth() != width || image->pixelHeight() != height) return name + "尺寸错误";
  return "";
}

}  // namespace

// The icon and picture addresses of each entry are built from its cate id, so "201" gets
// ".../c/201.png" and ".../p/201.png" under the fixed loopback host.
Json SimPlatform::defaultPortraitCategories() {
  auto category = [](const char* cate, const char* shortName, const char* name, const char* tag) {
    return Json{{"cate_id", cate}, {"short_name", shortName}, {"tag_name", name}, {"tag_id", tag},
                {"icon_url", std::string("http://127.0.0.1/c/") + cate + ".png"},
                {"pic_url", std::string("http://127.0.0.1/p/") + cate + ".png"}};
  };
  return Json::array({category("201", "chat", "聊天", "21"), category("202", "outdoor", "户外", "22"),
                      category("203", "talent", "才艺", "23"), category("204", "game", "手游", "24"),
                      category("205", "music", "音乐&amp;电台", "25"),
                      category("206", "night", "深夜电台·陪你聊到天亮的温柔时光", "26")});
}

// Unknown users and users without an object room are ignored, so no cover state is ever stored for
// a room that does not exist.
void SimPlatform::setCoverStatus(const std::string& username, Json status) {
  User* user = userByName(username);
  if (user && user->room.is_object()) user->room["cover_status"] = std::move(status);
}

// Empty when the user or room is missing, or when updateVerticalCate has never stored a category
// for the room.
std::string SimPlatform::portraitCategoryOf(const std::string& username) const {
  const User* user = userByName(username);
  if (!user || !user->room.is_object()) return "";
  return platform::stringValue(platform::member(user->room, "vertical_cate_id"));
}

// getVerticalCate answers even without a room. The other three portrait actions need an object
// room and answer error 103 without one. Any other action returns null, so answer() can try its
// other handlers.
Json SimPlatform::portraitAnswer(const std::string& action, const ApiLoggedRequest& r, User& user) {
  if (action == "applivecompanion/getVerticalCate") return answered(portraitCategories_);
  if (action != "applivecompanion/uploadAppCover" && action != "applivecompanion/getAppCoverImageStatus" &&
      action != "applivecompanion/updateVerticalCate") {
    return nullptr;
  }
  if (!user.room.is_object()) return refused(103, "没有直播间");
  Json& room = user.room;
  const std::string roomId = platform::stringValue(platform::member(room, "room_id"));
  if (action == "applivecompanion/getAppCoverImageStatus") {
    const Json& status = platform::member(room, "cover_status");
    // A status that is neither a number nor text, such as an object set through setCoverStatus,
    // becomes the whole data payload, with no url added.
    if (!status.is_number() && !status.is_string()) return answered(status);
    Json answer{{"status", status}};
    answer["url"] = platform::stringValue(platform::member(room, "cover_url"));
    if (answer["url"].get<std::string>().empty()) answer["url"] = pictureBase_ + "pic/cover/" + roomId + ".jpg";
    return answered(answer);
  }
  if (action == "applivecompanion/uploadAppCover") {
    std::string problem = coverPartProblem(r, "photoBig", 500, 500);
    if (problem.empty()) problem = coverPartProblem(r, "photoSmall", 500, 281);
    // Both named parts passing is not enough: a third part of any name fails the upload, so only
    // requests with exactly these two parts are accepted.
    if (problem.empty() && r.files.size() != 2) problem = "封面文件过多";
    if (!problem.empty()) return refused(211, "封面上传失败：" + problem);
    // The counter is shared by all rooms and grows on each accepted upload. If room 520 makes the
    // third upload overall, its path is "pic/cover/520_v3.jpg", so a new cover never reuses an old
    // address.
    const std::string path = "pic/cover/" + roomId + "_v" + std::to_string(++coverUploads_) + ".jpg";
    const std::string url = pictureBase_ + path;
    // The address serves the square picture that was sent.
    uploadedCovers_.emplace_back(path, partNamed(r, "photoBig")->data);
    // Only the last kKeptCovers uploads are kept. The ninth upload drops the oldest entry, and
    // uploadedCover then finds nothing at that address.
    if (uploadedCovers_.size() > kKeptCovers) uploadedCovers_.erase(uploadedCovers_.begin());
    // An accepted upload resets the review state to 0 and points the status answer's url at the
    // new picture.
    room["cover_status"] = 0;
    room["cover_url"] = url;
    // Tests may make the platform answer an accepted upload with another payload.
    if (room.contains("cover_upload_answer")) return answered(room["cover_upload_answer"]);
    return answered(url);
  }
  // The portrait category is the room's own; the landscape category ("cate_id") stays.
  const std::string id = r.param("cateId");
  if (id.empty()) return refused(214, "分类不能为空");
  room["vertical_cate_id"] = id;
  return answered("ok");
}

// A linear search over at most kKeptCovers entries. A path that was evicted or never uploaded
// gives nothing.
std::optional<std::string> SimPlatform::uploadedCover(const std::string& path) const {
  for (const auto& [at, bytes] : uploadedCovers_)
    if (at == path) return bytes;
  return std::nullopt;
}

Json SimPlatform::weiboAnswer(const std::string& action, const ApiLoggedRequest& r) {
  auto error = [&](int code, const std::string& text) {
    std::string path = "/";
    // The action begins with "weibo/", which is six characters. So "weibo/2/statuses/update.json"
    // reports its request as "/2/statuses/update.json".
    path += action.substr(6);
    return Json{{"error", text}, {"error_code", code}, {"request", path}, {"http_status", 400}};
  };
  // The checks run in order: endpoint and method, token present, token known, token's configured
  // code zero, then a non-empty status. Each failure answers HTTP 400 with its own error code.
  if (action != "weibo/2/statuses/update.json" || r.method != "POST") return error(10014, "request api not found!");
  const std::string token = r.param("access_token");
  if (token.empty()) return error(21301, "auth faild!");
  auto it = weiboTokens_.find(token);
  if (it == weiboTokens_.end()) return error(21332, "invalid_access_token");
  if (it->second != 0) return error(it->second, "token error");
  const std::string status = r.param("status");
  if (status.empty()) return error(10016, "miss required parameter (status)");
  // Post ids count up from 4000000001, one per accepted post, across all tokens. created_at is the
  // current Unix time in seconds.
  return Json{{"id", 4000000000LL + static_cast<long long>(++weiboPosts_)},
              {"text", status},
              {"created_at", static_cast<long long>(std::time(nullptr))}};
}

}  // namespace zvsim
