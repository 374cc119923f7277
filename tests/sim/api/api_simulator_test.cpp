// The simulator's checks, as a client that speaks the wire directly sees them.

#include "sim/api/api_simulator.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>

#include "foundation/api/api_config.h"
#include "foundation/api/api_request.h"
#include "platform/net/http_client.h"
#include "platform/ui/image.h"
#include "protocol/danma_md5.h"
#include "protocol/danma_sign.h"
#include "sim/api/sim_live_room.h"
#include "sim/danmaku/danmaku_server.h"
#include "tests/app/zvlive_process.h"
#include "tests/sim/danmaku_client.h"

namespace {

using platform::Json;

// The User-Device header that every request sends unless a case replaces it: the base64 of an
// upper-case 32-character id, a bar and a version. The refusal cases below show that a lower-case
// id or an empty version is answered with 4003.
const std::string kDevice = ZVAPIConfig::base64("0123456789ABCDEF0123456789ABCDEF|1.2");

// Gives the hex MD5 of text, the form that a login of type "md5" sends and that addUser stores.
// The buffer holds 32 hex digits plus a terminator and starts zero-filled.
std::string md5(const std::string& text) {
  char out[33] = {0};
  danma_md5_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return out;
}

// The common "time" parameter is the current time rounded down to its minute. For example,
// 1700000059 / 60 * 60 gives 1700000040. The "off the minute" case adds 7 seconds to this and is
// refused.
std::string minuteNow() { return std::to_string(std::time(nullptr) / 60 * 60); }

class SimulatorTest : public ::testing::Test {
 protected:
  // Each test gets its own simulator on the port it reports, with a fixed RTMP base and one
  // danmaku server on port 4100, which my_room hands out. A failed start ends the test before
  // client_ is made.
  void SetUp() override {
    zvsim::ApiSimulatorOptions options;
    options.rtmpUrl = "rtmp://127.0.0.1:1935/live/";
    options.danmakuServers = {{"127.0.0.1", 4100}};
    sim_ = std::make_unique<zvsim::ApiSimulator>(options);
    ASSERT_TRUE(sim_->start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", sim_->port());
  }

  // A POST signed as the client signs, with the given parameters.
  Json post(const std::string& path, const std::string& action, const Json& body, Json common = Json(),
            const std::string& device = kDevice, int mode = 1) {
    // A null common stands for the accepted aid, client_sys and minute. Callers pass their own
    // Json to leave a field out or get one wrong.
    if (common.is_null()) common = Json{{"aid", "qzcvdcd4"}, {"client_sys", "ios"}, {"time", minuteNow()}};
    // Signs action plus "?" over the common parameters and the body. The default mode 1 is
    // accepted, while the case named "test salt" signs with mode 2 and is answered with 4001.
    std::string signedPath = danma_sign_query(action + "?", common, &body, mode);
    platform::net::HttpFields fields;
    // Every body value must be a JSON string, because get<std::string> throws on any other type.
    // That is why callers send numbers such as rtmp_id as text.
    for (auto it = body.begin(); it != body.end(); ++it) fields.emplace_back(it.key(), it->get<std::string>());
    httplib::Headers headers;
    // An empty device leaves the header out altogether, and the "no device" case depends on this.
    if (!device.empty()) headers.emplace("User-Device", device);
    // Only the query part of the signed result is kept. It is appended to path, which carries the
    // prefix (for example "api/v1/") that the action name lacks.
    std::string query = signedPath.substr(signedPath.find('?'));
    auto res = client_->Post(("/" + path + query).c_str(), headers, platform::net::formEncode(fields),
                             "application/x-www-form-urlencoded");
    // No connection gives a null Json. A body that isn't JSON gives a discarded value instead of
    // an exception, which the fault test checks with is_discarded.
    if (!res) return Json();
    return Json::parse(res->body, nullptr, false);
  }

  std::unique_ptr<zvsim::ApiSimulator> sim_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(SimulatorTest, RefusesBadDeviceSignatureAndCommonParameters) {
  struct Case {
    const char* name;
    Json common;
    std::string device;
    int mode;
    int code;
    const char* refusal;
  };
  std::string now = minuteNow();
  std::vector<Case> cases = {
      {"no device", Json(), "", 1, 4003, "bad User-Device"},
      {"lower-case id", Json(), ZVAPIConfig::base64("0123456789abcdef0123456789abcdef|1.2"), 1, 4003,
       "bad User-Device"},
      {"no version", Json(), ZVAPIConfig::base64("0123456789ABCDEF0123456789ABCDEF|"), 1, 4003, "bad User-Device"},
      {"test salt", Json(), kDevice, 2, 4001, "bad signature"},
      {"wrong aid", Json{{"aid", "x"}, {"client_sys", "ios"}, {"time", now}}, kDevice, 1, 4002, "bad aid"},
      {"no client_sys", Json{{"aid", "qzcvdcd4"}, {"time", now}}, kDevice, 1, 4002, "bad client_sys"},
      {"off the minute", Json{{"aid", "qzcvdcd4"}, {"client_sys", "ios"}, {"time", std::to_string(std::stoll(now) + 7)}},
       kDevice, 1, 4002, "time not on a minute"},
      {"stale", Json{{"aid", "qzcvdcd4"}, {"client_sys", "ios"}, {"time", "1450000020"}}, kDevice, 1, 4002,
       "time out of tolerance"},
  };
  // Each refusal is checked twice: once in the answer's error code, and once at the simulator,
  // whose newest recorded request must carry the expected refusal text and be marked not accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = post("api/v1/getExpRule", "getExpRule", Json::object(), c.common, c.device, c.mode);
    EXPECT_EQ(answer["error"], c.code);
    EXPECT_EQ(sim_->requests().back().refusal, c.refusal);
    EXPECT_FALSE(sim_->requests().back().accepted);
  }
  // The same request with all the defaults is accepted. So each refusal above comes only from the
  // one field its case changes.
  EXPECT_EQ(post("api/v1/getExpRule", "getExpRule", Json::object())["error"], 0);
  // The body is covered: a field changed after signing is refused.
  Json body{{"username", "zvdemo"}};
  // The signature is made over username=zvdemo, but the body sent says username=other. The
  // resulting 4001 shows that the signature covers the body's fields.
  std::string signedPath = danma_sign_query("login?", Json{{"aid", "qzcvdcd4"}, {"client_sys", "ios"}, {"time", now}},
                                            &body, 1);
  auto res = client_->Post(("/api/v1/" + signedPath).c_str(), httplib::Headers{{"User-Device", kDevice}},
                           "username=other", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(Json::parse(res->body)["error"], 4001);
  // An unknown path gets an HTTP 404 instead of a JSON error.
  EXPECT_EQ(client_->Get("/nowhere")->status, 404);
}

TEST_F(SimulatorTest, PlatformSignsInHandsOutRoomsAndRtmpLists) {
  // The built-in user zvdemo, sent with a wrong password digest, is refused with 101.
  EXPECT_EQ(post("api/v1/login", "login", Json{{"username", "zvdemo"}, {"password", md5("wrong")}, {"type", "md5"}})["error"],
            101);
  sim_->addUser("host", md5("pw"), true);
  Json login = post("api/v1/login", "login", Json{{"username", "host"}, {"password", md5("pw")}, {"type", "md5"}});
  ASSERT_EQ(login["error"], 0);
  std::string token = login["data"]["token"];
  // The token that login hands out is the one the simulator keeps for the user.
  EXPECT_EQ(token, sim_->tokenOf("host"));

  Json room = post("api/v1/my_room", "my_room", Json{{"token", token}});
  ASSERT_EQ(room["error"], 0);
  // The danmaku port from SetUp comes back as the text "4100", not as a number.
  EXPECT_EQ(room["data"]["servers"][0]["port"], "4100");
  Json list = post("api/v1/get_rtmplist", "get_rtmplist", Json{{"token", token}});
  // rfind with position 0 checks for a prefix: the first RTMP address must start with the
  // configured rtmpUrl followed by "zv".
  std::string first = list["data"]["list"].begin().value();
  EXPECT_EQ(first.rfind("rtmp://127.0.0.1:1935/live/zv", 0), 0u) << first;
  std::string fms = list["data"]["fms_val"];
  // start_liveroom needs the fms_val from the list answer. Once it is accepted, the simulator's
  // room shows status 1.
  EXPECT_EQ(post("api/v1/start_liveroom", "start_liveroom", Json{{"token", token}, {"rtmp_id", "3"}, {"fms_val", fms}})["error"], 0);
  EXPECT_EQ(sim_->room("host")["show_status"], 1);
  // An unknown token is answered with 100.
  EXPECT_EQ(post("api/v1/my_room", "my_room", Json{{"token", "forged"}})["error"], 100);

  sim_->addUser("fan", md5("pw"), false);
  std::string fanToken = sim_->signIn("fan");
  // A user added with false as the third argument gets 102 from my_room, whereas host, added with
  // true, got its room.
  EXPECT_EQ(post("api/v1/my_room", "my_room", Json{{"token", fanToken}})["error"], 102);
}

TEST_F(SimulatorTest, ConfiguredRoomsMayStartWithAReviewedCoverAndAPortraitCategory) {
  // The demo streamer of the default settings can start in portrait without an upload first.
  EXPECT_EQ(sim_->portraitCategory("zvdemo"), "21");
  platform::Settings::patchForTests(Json{{"sim", {{"api", {{"users", {
      {{"username", "ready"}, {"password_md5", md5("pw")}, {"room", true}, {"cover_status", 1}, {"portrait_category", "23"}},
      {{"username", "fresh"}, {"password_md5", md5("pw")}, {"room", true}}}}}}}}});
  // The simulator is rebuilt after the settings patch, and the client is pointed at the new port.
  // The earlier instance is destroyed when the unique_ptr is replaced.
  sim_ = std::make_unique<zvsim::ApiSimulator>(zvsim::ApiSimulatorOptions{});
  ASSERT_TRUE(sim_->start());
  client_ = std::make_unique<httplib::Client>("127.0.0.1", sim_->port());
  const char* status = "applivecompanion/getAppCoverImageStatus";
  Json ready = post(std::string("api/") + status, status, Json{{"token", sim_->signIn("ready")}});
  // With cover_status 1 the review status reads 1. "fresh" has no cover_status and reads -1, and
  // without portrait_category it has an empty category.
  EXPECT_EQ(ready["data"]["status"], 1) << ready.dump();
  EXPECT_EQ(sim_->portraitCategory("ready"), "23");
  Json fresh = post(std::string("api/") + status, status, Json{{"token", sim_->signIn("fresh")}});
  EXPECT_EQ(fresh["data"]["status"], -1) << fresh.dump();
  EXPECT_EQ(sim_->portraitCategory("fresh"), "");
  // The patched users are removed so that later tests see the default settings.
  platform::Settings::resetForTests();
}

TEST_F(SimulatorTest, AnUploadedCoversAddressServesThePictureThatWasSent) {
  // Makes an opaque, single-colour JPEG of the given size and returns its bytes, so each colour
  // gives a different upload.
  auto jpeg = [](double w, double h, platform::ui::Color colour) {
    platform::ui::ImageContext ctx({w, h}, true, 1.0);
    ctx.fill({0, 0, w, h}, colour);
    auto bytes = ctx.image()->jpegData(0.9);
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string token = sim_->signIn("zvdemo");
  auto upload = [&](const std::string& big) {
    const std::string action = "applivecompanion/uploadAppCover";
    Json common{{"aid", "qzcvdcd4"}, {"client_sys", "ios"}, {"time", minuteNow()}};
    Json body{{"token", token}};
    std::string signedPath = danma_sign_query(action + "?", common, &body, 1);
    // The multipart body carries the token and both pictures, but only the token is signed,
    // because the signed body holds nothing else.
    httplib::MultipartFormDataItems parts = {
        {"token", token, "", ""},
        {"photoBig", big, "photoBig.jpeg", "image/jpeg"},
        {"photoSmall", jpeg(500, 281, platform::ui::Color::white()), "photoSmall.jpeg", "image/jpeg"}};
    auto res = client_->Post(("/api/" + action + signedPath.substr(signedPath.find('?'))).c_str(),
                             httplib::Headers{{"User-Device", kDevice}}, parts);
    return res ? Json::parse(res->body, nullptr, false) : Json();
  };
  std::vector<std::string> sent, urls;
  // Ten uploads, with the red channel stepping 0, 20, … 180, so each picture sent is distinct.
  // Each answer's data is that cover's new address.
  for (int i = 0; i < 10; ++i) {
    sent.push_back(jpeg(500, 500, platform::ui::Color::rgb255(20 * i, 90, 160)));
    Json answer = upload(sent.back());
    ASSERT_EQ(answer["error"], 0) << answer.dump();
    urls.push_back(answer["data"].get<std::string>());
  }
  auto fetch = [&](const std::string& url) {
    // Only the part from "/pic/" onward is requested, so the fetch goes to this client whatever
    // host the address names.
    const std::string path = url.substr(url.find("/pic/"));
    auto res = client_->Get(path.c_str());
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
  };
  // The latest covers are served as sent; the oldest have given way to a generated picture.
  for (int i : {9, 2}) {
    auto [status, bytes] = fetch(urls[i]);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(bytes, sent[i]) << i;
  }
  // The oldest address still answers 200, but with bytes other than those sent.
  auto [status, bytes] = fetch(urls[0]);
  EXPECT_EQ(status, 200);
  EXPECT_NE(bytes, sent[0]);
  // The review state names the latest address.
  const char* action = "applivecompanion/getAppCoverImageStatus";
  // The review status's url is the address of the tenth and last upload.
  EXPECT_EQ(post(std::string("api/") + action, action, Json{{"token", token}})["data"]["url"], urls.back());
}

TEST_F(SimulatorTest, AnUploadedAvatarIsServedAtTheUsersAvatarAddresses) {
  auto jpeg = [](platform::ui::Color colour) {
    platform::ui::ImageContext ctx({60, 60}, true, 1.0);
    ctx.fill({0, 0, 60, 60}, colour);
    auto bytes = ctx.image()->jpegData(0.65);
    return std::string(bytes.begin(), bytes.end());
  };
  // A 4 MB upload's check takes seconds under the sanitizers on a loaded machine: the answer is
  // awaited longer than the client's default 5 s.
  client_->set_read_timeout(30, 0);
  client_->set_write_timeout(30, 0);
  // The signed body carries Filedata as zvDataDescription of the picture, while the multipart part
  // carries the raw bytes under the same name.
  auto upload = [&](const std::string& token, const std::string& picture) {
    const std::string action = "set_userinfo";
    Json common{{"aid", "qzcvdcd4"}, {"client_sys", "ios"}, {"time", minuteNow()}};
    Json body{{"key", "txpic"}, {"token", token}, {"Filedata", zvDataDescription(picture)}};
    std::string signedPath = danma_sign_query(action + "?", common, &body, 1);
    httplib::MultipartFormDataItems parts = {
        {"key", "txpic", "", ""}, {"token", token, "", ""}, {"Filedata", picture, "Filedata.jpeg", "image/jpeg"}};
    auto res = client_->Post(("/api/v1/" + action + signedPath.substr(signedPath.find('?'))).c_str(),
                             httplib::Headers{{"User-Device", kDevice}}, parts);
    return res ? Json::parse(res->body, nullptr, false) : Json();
  };
  // Fetches all three avatar sizes that my_info lists, each by its path from "/avatar/". A failed
  // fetch or a status other than 200 becomes "", which never equals an uploaded picture.
  auto avatarsOf = [&](const std::string& token) {
    Json info = post("api/v1/my_info", "my_info", Json{{"token", token}});
    std::vector<std::string> served;
    for (const char* size : {"small", "middle", "big"}) {
      const std::string url = info["data"]["avatar"][size].get<std::string>();
      auto res = client_->Get(url.substr(url.find("/avatar/")).c_str());
      served.push_back(res && res->status == 200 ? res->body : "");
    }
    return served;
  };
  sim_->addUser("zvother", md5("secret"), false);
  const std::string token = sim_->signIn("zvdemo"), other = sim_->signIn("zvother");
  ASSERT_FALSE(other.empty());
  // Taken before any upload, so that the last check can show the simulator's own avatar differs
  // from the red upload.
  const auto generated = avatarsOf(token);
  const std::string red = jpeg(platform::ui::Color::rgb255(220, 20, 20)), blue = jpeg(platform::ui::Color::rgb255(20, 20, 220));
  struct Case {
    const char* name;
    std::string picture;
    bool accepted;
    std::string served;  // at each of the user's addresses afterwards
  };
  // The order matters. The two refused cases expect blue, from the second case, to still be
  // served, so a refused upload leaves the earlier avatar in place. The oversized picture is a
  // three-byte header followed by 4 << 20 = 4194304 filler bytes.
  const Case cases[] = {
      {"a picture", red, true, red},
      {"another picture in its place", blue, true, blue},
      {"a picture over the bound", std::string("\xff\xd8\xff") + std::string(4 << 20, 'x'), false, blue},
      {"not a picture", "GIF89a", false, blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = upload(token, c.picture);
    // A refused upload is answered with 204.
    EXPECT_EQ(answer["error"], c.accepted ? 0 : 204) << answer.dump();
    // After each case, all three sizes serve the same bytes.
    EXPECT_EQ(avatarsOf(token), std::vector<std::string>(3, c.served));
  }
  // Another user's avatar is the simulator's own still.
  const auto others = avatarsOf(other);
  // Uploads change only the uploader's avatar: zvother still gets a non-empty middle picture that
  // isn't blue.
  EXPECT_FALSE(others[1].empty());
  EXPECT_NE(others[1], blue);
  EXPECT_NE(generated[1], red);
}

TEST_F(SimulatorTest, DecodesClickBatchesAndRefusesBrokenOnes) {
  // The batch goes in the form field multi, percent-escaped; withVersion adds v=1.0.
  auto push = [&](const std::string& multi, bool withVersion) {
    std::string form = "multi=" + platform::net::percentEscapeQueryComponent(multi) + (withVersion ? "&v=1.0" : "");
    auto res = client_->Post("/clickcounter/push", httplib::Headers{{"User-Device", kDevice}}, form,
                             "application/x-www-form-urlencoded");
    return res ? Json::parse(res->body, nullptr, false) : Json();
  };
  // A base64 JSON array of click records is accepted with error 0.
  EXPECT_EQ(push(ZVAPIConfig::base64(R"([{"u":"ioslive_home","p":"l_home_live"}])"), true)["error"], 0);
  // Base64 that doesn't hold JSON, text that isn't base64, and an empty array sent without v are
  // each answered with error 1.
  EXPECT_EQ(push(ZVAPIConfig::base64("not json"), true)["error"], 1);
  EXPECT_EQ(push("***", true)["error"], 1);
  EXPECT_EQ(push(ZVAPIConfig::base64("[]"), false)["error"], 1);
  // Only the accepted batch is recorded, decoded into its records.
  ASSERT_EQ(sim_->clickBatches().size(), 1u);
  EXPECT_EQ(sim_->clickBatches()[0][0]["p"], "l_home_live");
}

// The simulator process with faults named on its command line, as a person starts it.
class ZvsimProcessTest : public SimulatorTest {
 protected:
  // ZV_BINARY_DIR is the build folder, and the zvsim program sits under it.
  static std::string exe() { return std::string(ZV_BINARY_DIR) + "/sim/zvsim/zvsim"; }
  // Starts zvsim with the options and points the client at its API port.
  void startZvsim(const std::vector<std::string>& options) { startZvsim(zvsim_, options); }
  void startZvsim(zvtest::ChildProcess& zvsim, const std::vector<std::string>& options) {
    // Port 0 for each listener lets the process pick its ports. The API port is then read from its
    // output.
    std::vector<std::string> argv = {exe(), "--http-port", "0", "--danmaku-port", "0", "--group-port", "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    ASSERT_TRUE(zvsim.start(argv));
    auto line = zvsim.waitForLine("http ", std::chrono::seconds(20));
    ASSERT_TRUE(line) << zvsim.output();
    // The port is the number after the first space of the first output line containing "http ".
    client_ = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(line->substr(line->find(' ') + 1)));
  }
  // Stops it as a person does, and it ends cleanly.
  static void stop(zvtest::ChildProcess& zvsim) {
    // A process that never started (pid ≤ 0) is left alone. Otherwise SIGTERM must end it with
    // status 0 within 20 s.
    if (zvsim.pid() <= 0) return;
    zvsim.signal(SIGTERM);
    EXPECT_EQ(zvsim.waitForExit(std::chrono::seconds(20)), 0);
  }
  // Only zvsim_ is stopped here. Tests that start their own ChildProcess call stop on it
  // themselves.
  void TearDown() override { stop(zvsim_); }
  zvtest::ChildProcess zvsim_;
};

TEST_F(ZvsimProcessTest, ApiFaultsFromTheCommandLine) {
  startZvsim({"--api-fault", "room_inactive:my_room", "--api-fault", "non_json"});
  for (int round = 0; round < 2; ++round) {  // every answer, not only the next one
    Json room = post("api/v1/my_room", "my_room", Json{{"token", "any"}});
    // The token "any" gets 102 with the inactive-room message instead of 100, so the fault answers
    // before any token check.
    EXPECT_EQ(room["error"], 102) << room;
    EXPECT_EQ(room["msg"], "房间未激活");
    EXPECT_TRUE(post("api/v1/getExpRule", "getExpRule", Json::object()).is_discarded()) << "every other action";
  }
}

// Each state as the platform's clients meet it: the room of the configured user (my_room, the
// first and second RTMP lists) and a danmaku login (its answer and what follows on the group
// link); no state leaves all of them plain.
TEST_F(ZvsimProcessTest, EachStateChangesWhatTheClientsAreAnswered) {
  struct Case {
    const char* state;  // nullptr: none
    int showStatus;
    int firstListError, secondListError;
    const char* illegal;  // the danmaku login answer's "is_illegal"
    bool passes;          // a notice that the room passed follows on the group link
  } cases[] = {
      {nullptr, 2, 0, 0, "0", false},
      {"room_on_air", 1, 0, 0, "0", false},
      {"login_violation", 2, 0, 0, "1", true},
      {"verify_phone_once", 2, 10, 0, "0", false},
  };
  // Each state runs in a process of its own, stopped at the end of the case, so no state carries
  // over to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state ? c.state : "no state");
    zvtest::ChildProcess zvsim;
    startZvsim(zvsim, c.state ? std::vector<std::string>{"--state", c.state} : std::vector<std::string>{});
    if (c.state) {
      // A started state is echoed in the process output as "state " followed by its name.
      EXPECT_NE(zvsim.output().find(std::string("state ") + c.state), std::string::npos) << zvsim.output();
    }

    // The configured user signs in with its stored password digest.
    Json login = post("api/v1/login", "login",
                      Json{{"username", "zvdemo"}, {"password", "30141483e1ae3244ba9d211e3968de83"}, {"type", "md5"}});
    ASSERT_EQ(login["error"], 0) << login;
    const std::string token = login["data"]["token"];
    Json room = post("api/v1/my_room", "my_room", Json{{"token", token}});
    ASSERT_EQ(room["error"], 0) << room;
    EXPECT_EQ(room["data"]["show_status"], c.showStatus);
    bool assistantGifts = false;
    // The gift with id kGiftJinbei500 appears exactly when the room is on the air.
    for (const auto& g : room["data"]["gift"]) assistantGifts = assistantGifts || g.value("id", "") == zvsim::kGiftJinbei500;
    EXPECT_EQ(assistantGifts, c.showStatus == 1) << "the assistant's gifts come with the room on the air";
    if (c.showStatus == 1) {
      // On the air, show_time must fall between 600 and 699 seconds before now.
      const int64_t since = std::time(nullptr) - room["data"]["show_time"].get<int64_t>();
      EXPECT_TRUE(since >= 600 && since < 700) << since;
    }
    Json first = post("api/v1/get_rtmplist", "get_rtmplist", Json{{"token", token}});
    EXPECT_EQ(first["error"], c.firstListError) << first;
    // With verify_phone_once, only the first list is refused, with 10 and the phone message; the
    // second list is answered with 0.
    if (c.firstListError) {
      EXPECT_EQ(first["msg"], "请验证手机号");
    }
    EXPECT_EQ(post("api/v1/get_rtmplist", "get_rtmplist", Json{{"token", token}})["error"], c.secondListError);

    const auto at = zvsim.output().find("danmaku main ");
    ASSERT_NE(at, std::string::npos) << zvsim.output();
    // The danmaku port is the number that follows "danmaku main " in the process output.
    const int port = std::stoi(zvsim.output().substr(at + std::string("danmaku main ").size()));
    simtest::DanmakuClient received;
    ASSERT_TRUE(received.connect("zvdemo", port));
    const std::string answer = received.waitFor(100, "type@=loginres/");
    // The login answer's is_illegal field must carry the case's value between slashes.
    EXPECT_NE(answer.find(std::string("/is_illegal@=") + c.illegal + "/"), std::string::npos) << answer;
    // The pass comes 4 s after the login; a room that broke no rule hears none meanwhile.
    EXPECT_NE(received.waitFor(101, "type@=loginres/"), "");
    // A rii notice counts as a pass. With a violation it is awaited up to 20 s; otherwise 6 s must
    // go by without one.
    EXPECT_EQ(received.waitFor(101, "type@=rii/ii@=0/", std::chrono::seconds(c.passes ? 20 : 6)).empty(), !c.passes);
    // Disconnecting must report 0.
    EXPECT_EQ(received.disconnect(), 0);
    stop(zvsim);
  }
}

// A user field as a recorded walk had it: its type as given (a text stays a text), the others kept.
TEST_F(ZvsimProcessTest, UserFieldsFromTheCommandLineReachEveryAnswerAboutTheUser) {
  // Each value keeps its JSON type: "\"0\"" stays text, 1 a number and true a boolean. The user's
  // other fields, such as username, stay as they were.
  startZvsim({"--user-field", "ident_status=\"0\"", "--user-field", "phone_status=1", "--user-field", "newuser=true"});
  EXPECT_NE(zvsim_.output().find("user field ident_status=\"0\""), std::string::npos) << zvsim_.output();
  Json login = post("api/v1/login", "login",
                    Json{{"username", "zvdemo"}, {"password", "30141483e1ae3244ba9d211e3968de83"}, {"type", "md5"}});
  ASSERT_EQ(login["error"], 0) << login;
  EXPECT_EQ(login["data"]["ident_status"], "0") << login;
  EXPECT_EQ(login["data"]["phone_status"], 1) << login;
  EXPECT_EQ(login["data"]["newuser"], true) << login;
  EXPECT_EQ(login["data"]["username"], "zvdemo") << login;
}

TEST_F(ZvsimProcessTest, HelpListsEveryFaultAndUnknownNamesAreRefused) {
  zvtest::ChildProcess help;
  ASSERT_TRUE(help.start({exe(), "--help"}));
  EXPECT_EQ(help.waitForExit(std::chrono::seconds(20)), 0);
  // --help exits with 0 and names every API and danmaku fault as "name: ".
  for (const auto& f : zvsim::namedApiFaults()) EXPECT_NE(help.output().find(std::string(f.name) + ": "), std::string::npos) << f.name;
  for (const auto& f : sim::namedDanmakuFaults())
    EXPECT_NE(help.output().find(std::string(f.name) + ": "), std::string::npos) << f.name;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--api-fault", "nope"}, "unknown API fault \"nope\""},
      {{"--danmaku-fault", "nope:main"}, "unknown danmaku fault \"nope\""},
      {{"--danmaku-fault", "close:side"}, "main or group"},
      {{"--danmaku-fault", "close:main:0:soon"}, "kaK (at the K-th keep-alive) or Tms"},
      {{"--danmaku-fault", "close:main:0:ka0"}, "kaK (at the K-th keep-alive) or Tms"},
      {{"--api-fault"}, "needs a value"},
      {{"--state", "room_off_air"}, "unknown state \"room_off_air\""},
      {{"--user-field", "ident_status"}, "--user-field needs NAME=VALUE"},
      {{"--user-field", "Ident=1"}, "--user-field needs NAME=VALUE"},
      {{"--user-field", "ident_status={}"}, "--user-field needs NAME=VALUE"},
      {{"--user-field", "ident_status=0 1"}, "--user-field needs NAME=VALUE"},
      {{"--late-keepalive", "0:4500"}, "--late-keepalive needs N:MS"},
      {{"--late-keepalive", "3"}, "--late-keepalive needs N:MS"},
  };
  // Each bad command line must end normally with exit status 2 and print the case's message.
  // WIFEXITED rules out a process killed by a signal. Note that "ka0" is refused like "soon", so a
  // keep-alive count of 0 isn't accepted.
  for (const auto& c : cases) {
    zvtest::ChildProcess refused;
    std::vector<std::string> argv = {exe()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(refused.start(argv));
    auto status = refused.waitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status) << c.message;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << c.message;
    EXPECT_NE(refused.output().find(c.message), std::string::npos) << refused.output();
  }
}

}  // namespace
