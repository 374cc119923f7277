/*
 * Runs a local HTTP server that imitates the streaming platform's API for tests. Every GET or POST
 * goes to Impl::handle. Handle serves pictures and captcha images directly; for any other request
 * it records the request, maps its path to a Route, checks the device header and signature, then
 * answers from an injected fault or from SimPlatform. The faults, the request log, the click
 * batches, SimPlatform and SimPictures live in Impl under one mutex, and the public methods lock
 * it and delegate. start binds a port and runs the server on its own thread. stop, also called by
 * the destructor, stops the server and joins that thread.
 */
#include "sim/api/api_simulator.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/api/api_request.h"
#include "platform/base/json_input.h"
#include "platform/base/log.h"
#include "platform/base/value.h"
#include "platform/net/http_client.h"
#include "protocol/danma_base64.h"
#include "protocol/danma_sign.h"
#include "sim/api/sim_platform.h"
#include "sim/api/sim_presents.h"

namespace zvsim {
namespace {

using Json = platform::Json;

// How the platform treats a path: signed or not, the action the signature covers, whether a
// file part named "Filedata" is covered by it.
struct Route {
  // The path the signature is computed over. For most routes this is the request path with its
  // "api/" or "api/v1/" prefix removed.
  std::string action;
  bool isSigned = true;
  bool isPage = false;  // opened by a web view: no "User-Device"
};

// rfind starting at position 0 can only match at the start of s.
bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The order of the tests matters. "api/identH5/submit" and "api/applivecompanion/applyAgree" must
// be matched before their prefixes, or they would be treated as signed or non-page routes. For
// example, "api/v1/user/login" becomes the signed action "user/login", and an unmatched path gives
// nullopt, which handle answers with 404.
std::optional<Route> routeFor(const std::string& path) {
  if (path == "api/ios_app/check_update" || path == "lookup" || path == "clickcounter/push") {
    return Route{path, false};
  }
  if (path == "protocal/client") return Route{path, false, true};
  if (path == "api/applivecompanion/applyAgree") return Route{path.substr(4), false, true};
  if (startsWith(path, "weibo/")) return Route{path, false, true};  // the Weibo open API
  // The real-name form posts here from the page: the user's token in the form, no signature.
  if (path == "api/identH5/submit") return Route{path.substr(4), false, true};
  if (startsWith(path, "api/identH5/")) return Route{path.substr(4), true, true};
  if (startsWith(path, "api/v1/")) return Route{path.substr(7), true};
  if (isPresentsPagePath(path)) return Route{path.substr(4), false, true};
  if (startsWith(path, "api/applivecompanion/")) return Route{path.substr(4), true};
  if (startsWith(path, "CateList/")) return Route{path, true};
  return std::nullopt;
}

// Splits on '&' and then on the first '=' of each pair, percent-decoding both sides. Empty pairs
// are skipped, a key without '=' gets an empty value, and a repeated key keeps its last value. For
// example, "a=1&&b" gives {a:"1", b:""}. The pos <= size test lets the final pair be read;
// afterwards pos becomes size + 1 and the loop ends.
void parsePairs(const std::string& text, Json* into) {
  size_t pos = 0;
  while (pos <= text.size() && !text.empty()) {
    size_t amp = text.find('&', pos);
    if (amp == std::string::npos) amp = text.size();
    std::string pair = text.substr(pos, amp - pos);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string key = platform::net::percentDecode(pair.substr(0, eq));
      std::string value = eq == std::string::npos ? "" : platform::net::percentDecode(pair.substr(eq + 1));
      (*into)[key] = value;
    }
    pos = amp + 1;
  }
}

// A negative result from the decoder sets ok to false and yields an empty string.
std::string base64Decode(const std::string& text, bool* ok) {
  std::string out(danma_base64_decoded_max(text.size()) + 1, '\0');
  long n = danma_base64_decode(text.c_str(), text.size(), reinterpret_cast<unsigned char*>(out.data()));
  *ok = n >= 0;
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Exactly 32 characters from 0-9 and A-F; lowercase hex fails.
bool isUpperHex32(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

// Form fields take precedence over the query string, and a key missing from both gives "".
std::string ApiLoggedRequest::param(const std::string& key) const {
  if (fields.contains(key)) return fields[key].get<std::string>();
  if (query.contains(key)) return query[key].get<std::string>();
  return "";
}

bool ApiLoggedRequest::has(const std::string& key) const { return fields.contains(key) || query.contains(key); }

// A port of 0 lets start pick any free port. No danmaku server is listed unless the main port
// setting is positive.
ApiSimulatorOptions ApiSimulatorOptions::fromSettings() {
  ApiSimulatorOptions options;
  options.host = platform::Settings::string("sim.api.host", "127.0.0.1");
  options.port = static_cast<int>(platform::Settings::integer("sim.api.http_port", 0));
  options.rtmpUrl = platform::Settings::string("sim.api.rtmp_url", "rtmp://127.0.0.1:1935/live");
  std::string danmakuHost = platform::Settings::string("sim.api.danmaku_host", "127.0.0.1");
  int mainPort = static_cast<int>(platform::Settings::integer("sim.danmaku.main_port", 0));
  if (mainPort > 0) options.danmakuServers.emplace_back(danmakuHost, mainPort);
  return options;
}

struct ApiSimulator::Impl {
  ApiSimulatorOptions options;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Mutable so that the const accessors can lock it.
  mutable std::mutex mutex;
  // Keyed by action, by path, or by "*" for every accepted request.
  std::map<std::string, ApiFault> faults;
  std::vector<ApiLoggedRequest> log;
  std::vector<Json> clicks;
  SimPlatform platform;
  SimPictures pictures;
  // A long-running simulator keeps only the latest requests and click batches.
  size_t logLimit = static_cast<size_t>(std::max<int64_t>(1, platform::Settings::integer("sim.api.request_log_limit", 5000)));

  explicit Impl(ApiSimulatorOptions o) : options(std::move(o)) {
    platform.setRtmpUrl(options.rtmpUrl);
    platform.setDanmakuServers(options.danmakuServers);
  }

  // Checks signature, common parameters and the device header; empty when all is well.
  std::string check(const Route& route, ApiLoggedRequest& entry, const httplib::Request& req) {
    // Non-page routes need a User-Device header that base64-decodes to 32 uppercase hex
    // characters, a '|', and at least one more character. The decoded text is recorded even when
    // it is refused.
    if (!route.isPage) {
      bool ok = false;
      std::string device = base64Decode(req.get_header_value("User-Device"), &ok);
      entry.userDevice = device;
      size_t bar = device.find('|');
      if (!ok || bar == std::string::npos || !isUpperHex32(device.substr(0, bar)) || bar + 1 >= device.size()) {
        return "bad User-Device";
      }
    }
    if (!route.isSigned) return "";

    // The query is split at "&auth=". The pairs before it are the signed parameters. The auth
    // value runs to the next '&'. Any later pairs, the form fields and the "Filedata" picture go
    // into signOnly for danma_sign_query. For example, "aid=x&time=60&auth=AB&v=1" gives params
    // {aid, time}, auth "AB" and signOnly {v}. Because the search needs the leading '&', an auth
    // at the very start of the query counts as no signature.
    const std::string& raw = entry.rawQuery;
    size_t authAt = raw.find("&auth=");
    if (authAt == std::string::npos) return "no signature";
    Json params = Json::object();
    parsePairs(raw.substr(0, authAt), &params);
    std::string rest = raw.substr(authAt + 6);
    std::string auth = rest.substr(0, rest.find('&'));
    Json signOnly = Json::object();
    if (rest.find('&') != std::string::npos) parsePairs(rest.substr(rest.find('&') + 1), &signOnly);
    for (auto it = entry.fields.begin(); it != entry.fields.end(); ++it) signOnly[it.key()] = *it;
    for (const auto& file : entry.files) {
      // The avatar upload signs its picture; other uploads sign their fields only.
      if (file.name == "Filedata") signOnly[file.name] = zvDataDescription(file.data);
    }

    std::string aid = platform::Settings::string("api.aid", "qzcvdcd4");
    if (!params.contains("aid") || params["aid"] != aid) return "bad aid";
    if (!params.contains("client_sys") || params["client_sys"] != "ios") return "bad client_sys";
    if (!params.contains("time")) return "no time";
    std::string timeText = params["time"].get<std::string>();
    // The time must be all digits and a whole number of minutes. Only the first 18 digits are
    // parsed, which keeps stoll within range. With the default tolerance of 0, no clock drift is
    // checked.
    if (timeText.empty() || timeText.find_first_not_of("0123456789") != std::string::npos) return "bad time";
    long long t = std::stoll(timeText.substr(0, 18));
    if (t % 60 != 0) return "time not on a minute";
    long long tolerance = platform::Settings::integer("sim.api.time_tolerance_seconds", 0);
    if (tolerance > 0 && std::llabs(t - static_cast<long long>(std::time(nullptr))) > tolerance) {
      return "time out of tolerance";
    }
    int mode = static_cast<int>(platform::Settings::integer("sim.api.sign_mode", 1));
    // The expected signature comes from rebuilding the signed query with the configured sign mode
    // and taking the text after its last "&auth=". It must equal the client's auth value exactly.
    std::string expected = danma_sign_query(route.action + "?", params, &signOnly, mode);
    size_t at = expected.rfind("&auth=");
    if (at == std::string::npos || expected.substr(at + 6) != auth) return "bad signature";
    return "";
  }

  // The lock is held only while the answer is looked up, so a delayed picture sleeps without
  // blocking other requests. An uploaded picture replaces the body only when SimPictures answers
  // 200.
  void servePicture(const std::string& path, httplib::Response& res) {
    SimPictures::Answer answer;
    {
      std::lock_guard lock(mutex);
      answer = pictures.serve(path);
      if (answer.status == 200) {
        if (auto uploaded = platform.uploadedPicture(path)) {
          answer.contentType = "image/jpeg";
          answer.body = std::move(*uploaded);
        }
      }
    }
    if (answer.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    res.status = answer.status;
    res.set_content(answer.body, answer.contentType.empty() ? "text/plain" : answer.contentType.c_str());
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    // Picture downloads are handled before anything else and are not added to the request log;
    // SimPictures counts them instead.
    if (req.method == "GET" && SimPictures::isPicturePath(req.path.empty() ? "" : req.path.substr(1))) {
      return servePicture(req.path.substr(1), res);
    }
    ApiLoggedRequest entry;
    entry.method = req.method;
    entry.path = req.path.empty() ? "" : req.path.substr(1);
    size_t q = req.target.find('?');
    entry.rawQuery = q == std::string::npos ? "" : req.target.substr(q + 1);
    parsePairs(entry.rawQuery, &entry.query);
    entry.contentType = req.get_header_value("Content-Type");
    entry.cookie = req.get_header_value("Cookie");
    if (req.method == "GET") {
      // Captcha GETs skip routing and checks, and serveCaptcha logs them itself.
      if (auto kind = SimPhoneBook::captchaKind(entry.path)) return serveCaptcha(*kind, std::move(entry), res);
    }
    if (entry.method == "POST") {
      // Multipart parts without a filename become fields, and parts with one become files. Any
      // other POST body is parsed as URL-encoded pairs.
      if (startsWith(entry.contentType, "multipart/form-data")) {
        for (const auto& [name, part] : req.files) {
          if (part.filename.empty()) {
            entry.fields[name] = part.content;
          } else {
            entry.files.push_back({name, part.filename, part.content_type, part.content});
          }
        }
      } else {
        parsePairs(req.body, &entry.fields);
      }
    }
    auto route = routeFor(entry.path);
    // An unknown path keeps the whole path as its action so that requestsFor can still find it.
    entry.action = route ? route->action : entry.path;

    Json answer;
    std::optional<ApiFault> fault;
    if (!route) {
      entry.refusal = "unknown path";
      res.status = 404;
      answer = Json{{"error", 404}, {"msg", "not found"}};
    } else if (std::string why = check(*route, entry, req); !why.empty()) {
      entry.refusal = why;
      // Codes for refusals: 4003 for the device header, 4001 for a missing or bad signature, 4002
      // for the other checks.
      int code = why == "bad User-Device" ? 4003 : why == "bad signature" || why == "no signature" ? 4001 : 4002;
      answer = Json{{"error", code}, {"msg", why}};
    } else {
      entry.accepted = true;
      {
        std::lock_guard lock(mutex);
        // Lookup order is action, then path, then "*". A positive times counts down and the fault
        // is removed when it reaches 0; the named faults use -1 and stay until cleared. For
        // example, with times = 2 the second matching request erases the fault.
        auto it = faults.find(entry.action);
        if (it == faults.end()) it = faults.find(entry.path);
        if (it == faults.end()) it = faults.find("*");
        if (it != faults.end()) {
          fault = it->second;
          if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
        }
      }
      // The delay runs after the lock is released.
      if (fault && fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
      // A fault of error 0 with data stands for a canned success answer.
      if (fault && (fault->error != 0 || !fault->data.is_null())) {
        answer = Json{{"error", fault->error}};
        if (!fault->msg.empty()) answer["msg"] = fault->msg;
        if (!fault->data.is_null()) answer["data"] = fault->data;
      } else if (entry.path == "clickcounter/push") {
        answer = clickPush(entry);
      } else {
        std::lock_guard lock(mutex);
        answer = platform.answer(route->action, entry);
      }
    }
    // A platform answer can carry "http_status", which becomes the response status and is removed
    // before the answer is logged.
    if (answer.is_object() && answer.contains("http_status")) {
      res.status = static_cast<int>(platform::intValue(answer["http_status"]));
      answer.erase("http_status");
    }
    entry.answer = answer;
    if (fault && fault->status != 200) res.status = fault->status;
    if (answer.is_object() && answer.contains("page_html")) {
      res.set_content(answer["page_html"].get<std::string>(), "text/html; charset=utf-8");
      // A fault's status overrides the page's own status. The cache header is added only for a GET
      // whose final status is 200.
      if (answer.contains("page_status") && !(fault && fault->status != 200)) res.status = answer["page_status"].get<int>();
      // A page fetched with GET may be kept by the browser for a while.
      if (req.method == "GET" && res.status == 200) res.set_header("Cache-Control", "max-age=300");
    } else if (fault && fault->body == ApiFault::Body::NonJson) {
      res.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
    } else if (fault && fault->body == ApiFault::Body::Empty) {
      res.set_content("", "application/json");
    } else {
      res.set_content(answer.dump(), "application/json");
    }
    std::lock_guard lock(mutex);
    log.push_back(std::move(entry));
    // The oldest entries are dropped so the log never exceeds logLimit.
    if (log.size() > logLimit) log.erase(log.begin(), log.begin() + static_cast<long>(log.size() - logLimit));
  }

  // Captcha pictures: unsigned, loaded like pictures (no "User-Device"), a fault of the kind
  // fails the download.
  void serveCaptcha(const std::string& kind, ApiLoggedRequest entry, httplib::Response& res) {
    // The whole captcha path runs under the lock. Any fault stored under the kind, whatever its
    // fields, makes the download fail with 403, and it counts down like API faults.
    std::lock_guard lock(mutex);
    entry.action = kind;
    auto fault = faults.find(kind);
    auto picture = fault == faults.end() ? platform.captchaPicture(kind, entry) : std::nullopt;
    if (fault != faults.end() && fault->second.times > 0 && --fault->second.times == 0) faults.erase(fault);
    entry.accepted = picture.has_value();
    if (picture) {
      if (!picture->setCookie.empty()) res.set_header("Set-Cookie", picture->setCookie);
      res.set_content(picture->png, "image/png");
    } else {
      entry.refusal = "no captcha";
      res.status = 403;
      res.set_content("forbidden", "text/plain");
    }
    log.push_back(std::move(entry));
    if (log.size() > logLimit) log.erase(log.begin());
  }

  // Needs a "v" parameter and a "multi" parameter that base64-decodes to a JSON array. Anything
  // else is answered with error 1. handle calls this without holding the lock, so it locks only to
  // store the batch.
  Json clickPush(const ApiLoggedRequest& entry) {
    bool ok = false;
    std::string text = base64Decode(entry.param("multi"), &ok);
    Json batch = platform::parseJson(text).value_or(Json());
    if (!ok || !entry.has("v") || !batch.is_array()) {
      return Json{{"error", 1}, {"msg", "bad click batch"}};
    }
    std::lock_guard lock(mutex);
    clicks.push_back(std::move(batch));
    if (clicks.size() > logLimit) clicks.erase(clicks.begin());
    return Json{{"error", 0}, {"data", "ok"}};
  }
};

ApiSimulator::ApiSimulator(ApiSimulatorOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  // The raw Impl pointer stays valid for the server thread because the destructor stops and joins
  // that thread before impl_ is freed.
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  impl_->server.set_read_timeout(10, 0);
  impl_->server.set_write_timeout(10, 0);
  // One request per connection, answered with "Connection: close", so no connection outlives
  // its answer; the request itself is awaited up to 5 s (a wait of 0 dropped the connections of
  // clients that sent their request more than 10 ms after connecting: "Empty reply").
  impl_->server.set_keep_alive_max_count(1);
  impl_->server.set_keep_alive_timeout(5);
  // Request bodies are limited by a setting, 16 MiB by default.
  impl_->server.set_payload_max_length(
      static_cast<size_t>(platform::Settings::integer("sim.api.max_body_bytes", 16 * 1024 * 1024)));
}

ApiSimulator::~ApiSimulator() { stop(); }

// Calling start again while the server thread exists returns true. A configured port is bound
// exactly (-1 if that fails); otherwise any free port is chosen.
bool ApiSimulator::start(std::string* error) {
  if (impl_->thread.joinable()) return true;
  int port = impl_->options.port > 0 ? (impl_->server.bind_to_port(impl_->options.host, impl_->options.port)
                                             ? impl_->options.port
                                             : -1)
                                     : impl_->server.bind_to_any_port(impl_->options.host);
  if (port <= 0) {
    if (error) *error = "cannot bind " + impl_->options.host + ":" + std::to_string(impl_->options.port);
    return false;
  }
  impl_->port = port;
  {
    std::lock_guard lock(impl_->mutex);
    // The picture base is set before listening starts, so platform answers carry URLs with the
    // real port.
    impl_->platform.setPictureBase(baseURL());
  }
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // Waits at most 500 × 10 ms = 5 s for the server to report running, and returns true even if it
  // still has not.
  for (int i = 0; i < 500 && !impl_->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  platform::logf("[sim.api] serving on %s", baseURL().c_str());
  return true;
}

// Does nothing if the server was never started. server.stop makes listen_after_bind return, so the
// join can finish.
void ApiSimulator::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

int ApiSimulator::port() const { return impl_->port; }

// The port is 0 until start has bound one.
std::string ApiSimulator::baseURL() const {
  return "http://" + impl_->options.host + ":" + std::to_string(impl_->port) + "/";
}

void ApiSimulator::setRtmpUrl(const std::string& url) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setRtmpUrl(url);
}

void ApiSimulator::setDanmakuServers(std::vector<std::pair<std::string, int>> servers) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setDanmakuServers(std::move(servers));
}

const std::vector<NamedApiFault>& namedApiFaults() {
  using Body = ApiFault::Body;
  // Built once, on the first call. Every entry has times -1, so it lasts until clearFaults.
  static const std::vector<NamedApiFault> table = {
      {"non_json", "an HTML error page instead of JSON", {.body = Body::NonJson, .times = -1}},
      {"empty", "an empty answer body", {.body = Body::Empty, .times = -1}},
      {"server_error", "HTTP status 500", {.status = 500, .times = -1}},
      {"busy", "error 1 \"busy\"", {.error = 1, .msg = "busy", .times = -1}},
      {"room_inactive", "error 102 \"房间未激活\"", {.error = 102, .msg = "房间未激活", .times = -1}},
      {"verify_phone", "error 10 \"请验证手机\"", {.error = 10, .msg = "请验证手机", .times = -1}},
      {"room_closed", "error 608 with the closing time and reason",
       {.error = 608, .data = Json{{"open_time", "10分钟"}, {"reason", "违规"}}, .times = -1}},
      {"slow", "every answer 5 s late", {.delayMs = 5000, .times = -1}},
  };
  return table;
}

// Replaces any fault already stored under the same key. The key may be an action, a path or "*".
void ApiSimulator::setFault(const std::string& action, ApiFault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[action] = std::move(fault);
}

void ApiSimulator::clearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

void ApiSimulator::setPictureFault(const std::string& path, PictureFault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->pictures.setFault(path, fault);
}

void ApiSimulator::clearPictureFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->pictures.clearFaults();
}

int ApiSimulator::pictureDownloads(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pictures.downloadCount(path);
}

std::string ApiSimulator::pictureURL(const std::string& path) const { return baseURL() + path; }

// Returns a copy, so callers do not hold the lock while reading.
std::vector<ApiLoggedRequest> ApiSimulator::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<ApiLoggedRequest> ApiSimulator::requestsFor(const std::string& action) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<ApiLoggedRequest> out;
  for (const auto& entry : impl_->log) {
    // Matches either the route action or the raw path.
    if (entry.action == action || entry.path == action) out.push_back(entry);
  }
  return out;
}

void ApiSimulator::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
  // Click batches are cleared along with the request log.
  impl_->clicks.clear();
}

std::vector<Json> ApiSimulator::clickBatches() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->clicks;
}

// These setup and query methods take the same lock as handle, so tests can call them while the
// server thread answers requests.
std::string ApiSimulator::addUser(const std::string& username, const std::string& passwordMd5, bool withRoom) {
  std::lock_guard lock(impl_->mutex);
  return impl_->platform.addUser(username, passwordMd5, withRoom);
}

std::string ApiSimulator::tokenOf(const std::string& username) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->platform.tokenOf(username);
}

std::string ApiSimulator::signIn(const std::string& username) {
  std::lock_guard lock(impl_->mutex);
  return impl_->platform.signIn(username);
}

Json ApiSimulator::room(const std::string& username) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->platform.roomOf(username);
}

void ApiSimulator::setUserFields(const std::string& username, const Json& fields) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setUserFields(username, fields);
}

void ApiSimulator::setRoomApplyLevel(Json level) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setRoomApplyLevel(std::move(level));
}

void ApiSimulator::setWhiteList(Json answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setWhiteList(std::move(answer));
}

std::string ApiSimulator::captchaAnswer(const std::string& kind) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->platform.phoneBook().lastCaptchaAnswer(kind);
}

std::string ApiSimulator::voiceCode() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->platform.phoneBook().lastVoiceCode();
}

void ApiSimulator::setRoomField(const std::string& username, const std::string& key, Json value) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setRoomField(username, key, std::move(value));
}

void ApiSimulator::setRtmpList(const std::string& username, std::vector<SimRtmpAddress> list) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setRtmpList(username, std::move(list));
}

void ApiSimulator::setMobileRequired(const std::string& username, bool required) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setMobileRequired(username, required);
}

void ApiSimulator::setLotteryPool(const std::string& username, std::vector<std::string> viewers) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setLotteryPool(username, std::move(viewers));
}

std::string ApiSimulator::addLottery(const std::string& username, Json item) {
  std::lock_guard lock(impl_->mutex);
  return impl_->platform.addLottery(username, std::move(item));
}

void ApiSimulator::setCoverStatus(const std::string& username, platform::Json status) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setCoverStatus(username, std::move(status));
}

void ApiSimulator::setPortraitCategories(platform::Json list) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setPortraitCategories(std::move(list));
}

std::string ApiSimulator::portraitCategory(const std::string& username) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->platform.portraitCategoryOf(username);
}

void ApiSimulator::setWeiboToken(const std::string& token, int errorCode) {
  std::lock_guard lock(impl_->mutex);
  impl_->platform.setWeiboToken(token, errorCode);
}

}  // namespace zvsim
