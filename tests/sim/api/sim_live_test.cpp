// The simulated platform's live road: ordered RTMP lists per room, the phone confirmation and
// the vertical room's category.

#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>

#include "foundation/api/api_config.h"
#include "platform/net/http_client.h"
#include "protocol/danma_md5.h"
#include "protocol/danma_sign.h"
#include "sim/api/api_simulator.h"

namespace {

using platform::Json;

class SimLiveTest : public ::testing::Test {
 protected:
  // The simulator is given no danmaku servers here, only the RTMP base.
  void SetUp() override {
    zvsim::ApiSimulatorOptions options;
    options.rtmpUrl = "rtmp://127.0.0.1:1935/live/";
    sim_ = std::make_unique<zvsim::ApiSimulator>(options);
    ASSERT_TRUE(sim_->start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", sim_->port());
    // host is added with a room and signed in directly, so every post can carry its token without
    // a login call.
    sim_->addUser("host", "0123456789abcdef0123456789abcdef", true);
    token_ = sim_->signIn("host");
  }

  // The token is put into the body before signing, so the signature covers it. Every body value
  // must be a string for get<std::string>.
  Json post(const std::string& action, Json body) {
    body["token"] = token_;
    Json common{{"aid", "qzcvdcd4"}, {"client_sys", "ios"}, {"time", std::to_string(std::time(nullptr) / 60 * 60)}};
    std::string signedPath = danma_sign_query(action + "?", common, &body, 1);
    platform::net::HttpFields fields;
    for (auto it = body.begin(); it != body.end(); ++it) fields.emplace_back(it.key(), it->get<std::string>());
    httplib::Headers headers{{"User-Device", ZVAPIConfig::base64("0123456789ABCDEF0123456789ABCDEF|1.2")}};
    auto res = client_->Post(("/api/v1/" + action + signedPath.substr(signedPath.find('?'))).c_str(), headers,
                             platform::net::formEncode(fields), "application/x-www-form-urlencoded");
    return res ? Json::parse(res->body, nullptr, false) : Json();
  }

  std::unique_ptr<zvsim::ApiSimulator> sim_;
  std::unique_ptr<httplib::Client> client_;
  std::string token_;
};

TEST_F(SimLiveTest, ListKeepsTheRoomsOrderAndMayBeEmpty) {
  // The ids are given out of numeric order, as 3, 1, 2.
  sim_->setRtmpList("host", {{"3", "rtmp://127.0.0.1:1/live/a"}, {"1", "rtmp://127.0.0.1:2/live/b"},
                             {"2", "rtmp://127.0.0.1:3/live/c"}});
  Json answer = post("get_rtmplist", Json::object());
  ASSERT_EQ(answer["error"], 0);
  std::vector<std::string> ids;
  // The keys are read in the order the parsed answer holds them, which must match the order that
  // setRtmpList was given, not a sorted one.
  for (auto it = answer["data"]["list"].begin(); it != answer["data"]["list"].end(); ++it) ids.push_back(it.key());
  EXPECT_EQ(ids, (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(answer["data"]["list"]["1"], "rtmp://127.0.0.1:2/live/b");

  // An empty list is still answered with 0, with an empty list object.
  sim_->setRtmpList("host", {});
  answer = post("get_rtmplist", Json::object());
  ASSERT_EQ(answer["error"], 0);
  EXPECT_TRUE(answer["data"]["list"].empty());
}

TEST_F(SimLiveTest, PhoneIsAskedForUntilARequestCarriesOne) {
  // Once a mobile is required, each list request without one gets 10. After one request carries a
  // mobile, a request without it is answered with 0.
  sim_->setMobileRequired("host", true);
  EXPECT_EQ(post("get_rtmplist", Json::object())["error"], 10);
  EXPECT_EQ(post("get_rtmplist", Json::object())["error"], 10);
  EXPECT_EQ(post("get_rtmplist", Json{{"mobile", "13800000000"}})["error"], 0);
  EXPECT_EQ(post("get_rtmplist", Json::object())["error"], 0);
}

TEST_F(SimLiveTest, VerticalRoomNeedsItsCategory) {
  Json list = post("get_rtmplist", Json::object());
  std::string fms = list["data"]["fms_val"];
  // A vertical start without cate_id is refused with 214 and leaves the room at status 2. Adding
  // cate_id lets it start, with status 1.
  EXPECT_EQ(post("start_liveroom", Json{{"rtmp_id", "3"}, {"fms_val", fms}, {"is_vertical", "1"}})["error"], 214);
  EXPECT_EQ(sim_->room("host")["show_status"], 2);
  EXPECT_EQ(post("start_liveroom", Json{{"rtmp_id", "3"}, {"fms_val", fms}, {"is_vertical", "1"}, {"cate_id", "201"}})["error"], 0);
  EXPECT_EQ(sim_->room("host")["show_status"], 1);
}

}  // namespace
