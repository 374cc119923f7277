// The JSON-to-model mapper's conversion rules, the answer parser and the session store.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/api/models.h"
#include "foundation/api/neighbour_models.h"
#include "foundation/api/network_base.h"
#include "foundation/api/session_store.h"

namespace {

using platform::Json;

// One row of the room mapping table: the JSON object holding one field, whether mapping must
// succeed, and an optional check run on the mapped model.
struct Conversion {
  const char* json;  // one field of a room answer
  bool maps;
  std::function<void(const ZVRoomModel&)> check;
};

// The rows set which JSON kinds each field accepts: an id takes numbers, strings and booleans as
// text (1.5 gives "1.5", true gives "1") and treats null or absence as unset; a number field also
// reads numeric strings with spaces around them (" -2.5 " gives -2.5), and an empty string leaves
// it unset; a text field, an object or an array rejects a value of the wrong kind; unknown keys
// are ignored whatever they hold.
TEST(ModelMapper, ConversionRules) {
  // The rtmp_multi_bitrate row expects "b" as the first key, so the mapped object keeps the
  // answer's key order instead of sorting it; cdns keeps elements of mixed kinds.
  std::vector<Conversion> cases = {
      {R"({"room_id": 123})", true, [](auto& r) { EXPECT_EQ(zvForSending(r.room_id), "123"); }},
      {R"({"room_id": "abc"})", true, [](auto& r) { EXPECT_EQ(zvForSending(r.room_id), "abc"); }},
      {R"({"room_id": 1.5})", true, [](auto& r) { EXPECT_EQ(zvForSending(r.room_id), "1.5"); }},
      {R"({"room_id": true})", true, [](auto& r) { EXPECT_EQ(zvForSending(r.room_id), "1"); }},
      {R"({"room_id": null})", true, [](auto& r) { EXPECT_FALSE(r.room_id); }},
      {R"({})", true, [](auto& r) { EXPECT_FALSE(r.room_id || r.online || r.servers); }},
      {R"({"room_id": {"a": 1}})", false, nullptr},
      {R"({"room_id": [1]})", false, nullptr},
      {R"({"online": "15"})", true, [](auto& r) { EXPECT_EQ(r.online->intValue(), 15); }},
      {R"({"online": " -2.5 "})", true, [](auto& r) { EXPECT_DOUBLE_EQ(r.online->doubleValue(), -2.5); }},
      {R"({"online": ""})", true, [](auto& r) { EXPECT_FALSE(r.online); }},
      {R"({"online": "many"})", false, nullptr},
      {R"({"online": false})", true, [](auto& r) { EXPECT_EQ(r.online->intValue(), 0); }},
      {R"({"online": 1e3})", true, [](auto& r) { EXPECT_EQ(r.online->intValue(), 1000); }},
      {R"({"room_src": "http://x/c.jpg"})", true, [](auto& r) { EXPECT_EQ(r.room_src, "http://x/c.jpg"); }},
      {R"({"room_src": 5})", false, nullptr},
      {R"({"rtmp_multi_bitrate": {"b": 1, "a": 2}})", true,
       [](auto& r) { EXPECT_EQ(r.rtmp_multi_bitrate->begin().key(), "b"); }},
      {R"({"rtmp_multi_bitrate": "x"})", false, nullptr},
      {R"({"cdns": ["a", 1]})", true, [](auto& r) { EXPECT_EQ(r.cdns->size(), 2u); }},
      {R"({"cdns": {}})", false, nullptr},
      {R"({"servers": [{"ip": "1.2.3.4", "port": "88"}, {}]})", true,
       [](auto& r) {
         // The servers array maps element by element: an empty object becomes a server with every
         // field unset, while a string element, or a field of the wrong kind, fails the whole
         // room.
         ASSERT_EQ(r.servers->size(), 2u);
         EXPECT_EQ(r.servers->at(0)->port->intValue(), 88);
         EXPECT_FALSE(r.servers->at(1)->ip);
       }},
      {R"({"servers": [{"ip": "1.2.3.4"}, "9.9.9.9"]})", false, nullptr},
      {R"({"servers": [{"port": {}}]})", false, nullptr},
      {R"({"servers": {}})", false, nullptr},
      {R"({"unknown": {"deep": [1]}})", true, nullptr},
  };
  // SCOPED_TRACE adds the row's JSON to any failure message, since every row runs through this one
  // loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::string why;
    // map returns null on failure and writes a reason through its second argument, and every
    // rejected row must leave that reason non-empty.
    auto model = ZVRoomModel::jsonModelClass().map(Json::parse(c.json), &why);
    EXPECT_EQ(model != nullptr, c.maps) << why;
    if (!c.maps) {
      EXPECT_FALSE(why.empty());
    }
    // map returns the base model pointer, so the check receives a ZVRoomModel through
    // static_pointer_cast, and only rows that mapped are checked.
    if (model && c.check) c.check(*std::static_pointer_cast<ZVRoomModel>(model));
  }
  // A top-level array does not map to a room, even when no reason pointer is given.
  EXPECT_FALSE(ZVRoomModel::jsonModelClass().map(Json::array()));
}

// One parser row: the raw response bytes, whether a result must come back, the error code expected
// then, and a check on the data.
struct Answer {
  const char* bytes;
  bool parses;
  int error;
  std::function<void(const ZVAPIData&)> check;
};

// The rows set the envelope rules: the code comes from "error", or from "result", and is -1 when
// neither key is there, for empty or non-JSON bytes and for a bare number. A numeric string gives
// its leading integer after spaces (" 12abc" gives 12), true gives 1 and 7.9 gives 7. "fail",
// null, an object or a top-level array are rejected. On error 0 the data maps through the model
// class; on any other code a "msg" becomes the data string, and without one the data stays JSON.
TEST(AnswerParser, ReadsErrorAndDataByTheEnvelopeRules) {
  // Every row is given the user model class, but the 605 row shows that a nonzero code keeps the
  // data as raw JSON.
  const ZVModelClass* user = &ZVUserModel::jsonModelClass();
  std::vector<Answer> cases = {
      {R"({"error":0,"data":{"uid":7,"avatar":"x"}})", true, 0,
       [](auto& d) {
         // uid 7 becomes the text "7", and an avatar sent as a string is left unset without
         // failing the answer; the next row shows an object avatar is kept.
         auto u = d.template model<ZVUserModel>();
         ASSERT_TRUE(u);
         EXPECT_EQ(u->uid, "7");
         EXPECT_FALSE(u->avatar);
       }},
      {R"({"error":0,"data":{"avatar":{"middle":"m"}}})", true, 0,
       [](auto& d) { EXPECT_EQ((*d.template model<ZVUserModel>()->avatar)["middle"], "m"); }},
      {R"({"error":0,"data":[{"uid":"a"},{"uid":"b"}]})", true, 0,
       [](auto& d) {
         // Array data maps each element through the model class; a non-object element such as 3,
         // or a field of the wrong kind, fails the whole answer.
         auto list = d.template modelsOf<ZVUserModel>();
         ASSERT_EQ(list.size(), 2u);
         EXPECT_EQ(list[1]->uid, "b");
       }},
      {R"({"error":0,"data":[{"uid":"a"},3]})", false, 0, nullptr},
      {R"({"error":0,"data":{"uid":{}}})", false, 0, nullptr},
      {R"({"error":0,"data":"ok"})", true, 0, [](auto& d) { EXPECT_EQ(d.string(), "ok"); }},
      {R"({"result":0,"data":1})", true, 0, nullptr},
      {R"({"data":1})", true, -1, nullptr},
      {R"({"error":"0"})", true, 0, [](auto& d) { EXPECT_TRUE(d.isNil()); }},
      {R"({"error":" 12abc","msg":"m"})", true, 12, [](auto& d) { EXPECT_EQ(d.string(), "m"); }},
      {R"({"error":true})", true, 1, nullptr},
      {R"({"error":7.9})", true, 7, nullptr},
      {R"({"error":"fail"})", false, 0, nullptr},
      {R"({"error":null})", false, 0, nullptr},
      {R"({"error":{}})", false, 0, nullptr},
      {R"({"error":605,"data":{"k":1}})", true, 605, [](auto& d) { EXPECT_EQ((*d.json())["k"], 1); }},
      {R"({"error":102,"msg":"房间未激活","data":{}})", true, 102, [](auto& d) { EXPECT_EQ(d.string(), "房间未激活"); }},
      {R"([1,2])", false, 0, nullptr},
      {"", true, -1, [](auto& d) { EXPECT_TRUE(d.isNil()); }},
      {"<html>", true, -1, nullptr},
      {"42", true, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    ZVParseError error;
    auto result = ZVNetworkBase::parseResponseData(c.bytes, user, &error);
    ASSERT_EQ(result != nullptr, c.parses) << error.reason;
    // Every rejected answer reports code -500 in the error out-parameter, and the row's other
    // checks are skipped.
    if (!result) {
      EXPECT_EQ(error.code, -500);
      continue;
    }
    EXPECT_EQ(result->error, c.error);
    if (c.check) c.check(result->data);
  }
  // Without a model class the data stays as it came.
  auto raw = ZVNetworkBase::parseResponseData(R"({"error":0,"data":{"avatar":"x"}})", nullptr, nullptr);
  // With no model class and no error pointer, the data stays JSON, so the string avatar that the
  // user class would drop is still there.
  EXPECT_EQ((*raw->data.json())["avatar"], "x");
}

TEST(Models, GiftAccessorsRtmpOrderAndProfileMerge) {
  auto gift = std::static_pointer_cast<ZVGiftModel>(
      ZVGiftModel::jsonModelClass().map(Json{{"id", 1}, {"mobile_icon_v2", ""}, {"mimg", "m.png"}}));
  // mobile_icon_v2 falls back to "mimg" when its own field is empty, and an empty field with
  // nothing to fall back on reads as "".
  EXPECT_EQ(gift->mobile_icon_v2(), "m.png");
  EXPECT_EQ(gift->mobile_big_effect_icon_2(), "");
  ZVGiftModel blank;
  EXPECT_EQ(blank.mobile_icon_v2(), "");
  // The setter makes the accessor return the set value, even on a model built without any JSON.
  blank.setMobile_icon_v2("v2.png");
  EXPECT_EQ(blank.mobile_icon_v2(), "v2.png");

  auto rtmps = std::static_pointer_cast<ZVRtmpsModel>(ZVRtmpsModel::jsonModelClass().map(
      Json::parse(R"({"fms_val":9,"list":{"9":"rtmp://a","1":"rtmp://b"},"array":"ignored"})")));
  ASSERT_TRUE(rtmps);
  // fms_val 9 becomes the text "9"; list keeps the answer's order ("9" before "1"); a string given
  // for "array" leaves that field empty without failing the map.
  EXPECT_EQ(rtmps->fms_val, "9");
  EXPECT_EQ(rtmps->list->begin().key(), "9");
  EXPECT_TRUE(rtmps->array.empty());

  ZVUserModel current;
  current.token = "t";
  current.pwd = "p";
  current.qq = zv::received::Id("1");
  ZVUserModel answer;
  answer.email = zv::received::Id("e@x");
  // mergeProfile takes the fields the answer sets and keeps the rest, token and pwd included,
  // since the answer sets neither.
  current.mergeProfile(answer);
  EXPECT_EQ(zvForSending(current.qq), "1");  // left out of the answer: kept
  EXPECT_EQ(zvForSending(current.email), "e@x");
  EXPECT_EQ(current.token, "t");
  EXPECT_EQ(current.pwd, "p");
}

// The fields the screens show are stored as the received-text intake made them, from the
// moment the answer is parsed; the ids that also go back to the platform (the room number, the
// user's nickname: a social sign-in's account name) as given, shown only through the intake.
TEST(Models, ShownNamesTitlesNumbersAndNoticeAreDecodedAndBoundedWhenParsed) {
  // 900,000 ampersands test the length bound: the room name comes back as 199 characters plus an
  // ellipsis, and a gift name as 31 plus an ellipsis.
  const std::string ampersands(900'000, '&');
  // hostile mixes an entity, a newline, a right-to-left override and a zero-width space; every
  // shown field decodes the entity, turns the newline into a space and drops the override, and
  // names and the weight drop the zero-width space too, while details and subject keep it.
  const std::string hostile = "a&amp;b\n\u202Ec\u200Bd";
  auto room = std::static_pointer_cast<ZVRoomModel>(ZVRoomModel::jsonModelClass().map(Json{
      {"nickname", hostile},
      {"room_name", ampersands},
      {"show_details", hostile},
      {"subject", hostile},
      {"game_name", hostile},
      {"child_name", "&lt;舞&gt;"},
      {"owner_weight", hostile},
      {"room_id", hostile},
      {"gift", Json::array({Json{{"id", "1"}, {"name", ampersands}}})},
  }));
  ASSERT_TRUE(room);
  EXPECT_EQ(zvShown(room->nickname).str(), "a&b cd");  // a name also loses the invisible characters
  EXPECT_EQ(zvShown(room->game_name).str(), "a&b cd");
  EXPECT_EQ(zvShown(room->child_name).str(), "<舞>");
  EXPECT_EQ(zvShown(room->room_name).str(), std::string(199, '&') + "\u2026");
  EXPECT_EQ(zvShown(room->show_details).str(), "a&b c\u200Bd");
  EXPECT_EQ(zvShown(room->subject).str(), "a&b c\u200Bd");
  EXPECT_EQ(zvShown(room->owner_weight).str(), "a&b cd");
  // room_id keeps the received text for sending, and display text comes only from zvShown with the
  // Name rule.
  EXPECT_EQ(zvForSending(room->room_id), hostile);
  EXPECT_EQ(zvShown(room->room_id, zv::received::Field::Name).str(), "a&b cd");
  ASSERT_TRUE(room->gift && room->gift->size() == 1);
  EXPECT_EQ(zvShown((*room->gift)[0]->name).str(), std::string(31, '&') + "\u2026");
  // Numbers still become their text, and a missing field stays missing.
  auto numbered = std::static_pointer_cast<ZVRoomModel>(ZVRoomModel::jsonModelClass().map(Json{{"room_name", 42}}));
  ASSERT_TRUE(numbered);
  EXPECT_EQ(zvShown(numbered->room_name).str(), "42");
  EXPECT_FALSE(numbered->nickname);

  auto user = std::static_pointer_cast<ZVUserModel>(ZVUserModel::jsonModelClass().map(Json{{"nickname", hostile}}));
  ASSERT_TRUE(user);
  // The user's nickname is kept as received, and its display text comes only through the Name
  // rule.
  EXPECT_EQ(zvForSending(user->nickname), hostile);
  EXPECT_EQ(zvShown(user->nickname, zv::received::Field::Name).str(), "a&b cd");
}

// Builds a gift whose id is optional and whose name goes through the same GiftName intake as a
// parsed gift name.
std::shared_ptr<ZVGiftModel> gift(const char* id, const char* name) {
  auto g = std::make_shared<ZVGiftModel>();
  if (id) g->id = id;
  g->name = zv::received::shown(name, zv::received::Field::GiftName);
  return g;
}

TEST(SessionStore, GiftCatalogRebuildsAndSurvivesConcurrentReaders) {
  auto& store = ZVSessionStore::sharedInstance();
  store.resetForTests();
  // Id "1" appears twice, so the catalogue holds two entries and the later gift "B" wins; the gift
  // with no id is left out.
  ZVModelArray<ZVGiftModel> gifts = {gift("1", "A"), gift("2", "X"), gift("1", "B"), gift(nullptr, "none")};
  store.setGiftList(&gifts);
  EXPECT_EQ(store.giftCatalog()->size(), 2u);
  EXPECT_EQ(zvShown(store.giftForId("1")->name).str(), "B");
  EXPECT_FALSE(store.giftForId("9"));
  // A null list gives an empty catalogue, not a null one.
  store.setGiftList(nullptr);
  ASSERT_TRUE(store.giftCatalog());
  EXPECT_TRUE(store.giftCatalog()->empty());

  // Logout keeps the catalogue.
  store.setGiftList(&gifts);
  // Replacing or clearing the user and room models leaves the gift catalogue in place.
  store.setUserModel(std::make_shared<ZVUserModel>());
  store.setUserModel(nullptr);
  store.setZvRoomModel(nullptr);
  EXPECT_EQ(store.giftCatalog()->size(), 2u);

  std::atomic<bool> stop{false};
  std::atomic<long> found{0};
  // The reader looks up id "1" while the main thread keeps replacing the catalogue, adding each
  // found name's length to found.
  std::thread reader([&] {
    while (!stop) {
      if (auto g = store.giftForId("1")) found += g->name->str().size();
    }
  });
  // Replace the catalogue until the reader has seen it many times (the reader thread may start
  // late on a loaded machine), bounded in real time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // At least 2000 replacements run, then more until the reader has added at least 1000 or ten
  // seconds pass; each name it finds adds 1 or 2.
  for (int i = 0; i < 2000 || (found < 1000 && std::chrono::steady_clock::now() < deadline); ++i) {
    ZVModelArray<ZVGiftModel> list = {gift("1", i % 2 ? "A" : "BB")};
    store.setGiftList(&list);
  }
  stop = true;
  reader.join();
  EXPECT_GT(found.load(), 0);
  // The shared store is reset so that later tests start with it empty.
  store.resetForTests();
}

}  // namespace
