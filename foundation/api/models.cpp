/*
 * Defines the field tables of the user, server, gift and room models, each built once on first use
 * into a function-local static. It also defines helpers that read optional received fields and
 * return an empty value when a field is missing, so callers need not branch on absence.
 * mergeProfile copies the present fields of a profile answer over an existing user model.
 */
#include "foundation/api/models.h"

using zv::received::Field;

// Returns a reference either to the stored Text or to a static empty one that lives for the whole
// program. The stored one is valid only while the field itself is unchanged.
const zv::received::Text& zvShown(const ZVShown& field) {
  static const zv::received::Text kNone;
  return field ? *field : kNone;
}

// Returns by value, because the Id builds its display form for the field kind asked for.
zv::received::Text zvShown(const ZVId& field, zv::received::Field shownAs) {
  return field ? field->shown(shownAs) : zv::received::Text();
}

const std::string& zvForSending(const ZVId& field) {
  static const std::string kNone;
  return field ? field->forSending() : kNone;
}

const ZVModelClass& ZVUserModel::jsonModelClass() {
  using M = ZVUserModel;
  // Email, phone, account name, QQ and nickname are id fields: they keep the raw text for sending
  // back and are shown only through the intake. screen_name is stored already decoded.
  static const ZVModelClass cls = ZVModelFields<M>("ZVUserModel")
      .dictionary("avatar", &M::avatar)
      .id("email", &M::email)
      .number("email_status", &M::email_status)
      .number("follow", &M::follow)
      .number("gold", &M::gold)
      .number("ios_gold_switch", &M::ios_gold_switch)
      .number("gold1", &M::gold1)
      .number("lastlogin", &M::lastlogin)
      .dictionary("level", &M::level)
      .dictionary("userlevel", &M::userlevel)
      .id("mobile_phone", &M::mobile_phone)
      .id("nickname", &M::nickname)  // a sign-in by a social account re-uses it as the account name
      .number("phone_status", &M::phone_status)
      .id("qq", &M::qq)
      .number("score", &M::score)
      .text("token", &M::token)
      .text("ident_status", &M::ident_status)
      .text("ident", &M::ident)
      .text("token_exp", &M::token_exp)
      .text("uid", &M::uid)
      .id("username", &M::username)
      .text("pp", &M::pp)
      .number("newuser", &M::newuser)
      .shown("screen_name", &M::screen_name, Field::Name)
      .number("has_room", &M::has_room)
      .text("pwd", &M::pwd)
      .build();
  return cls;
}

void ZVUserModel::mergeProfile(const ZVUserModel& answer) {
  // A field the answer leaves out keeps what we know: a partial answer must not wipe a
  // verified phone or the room flag that routing reads.
  auto take = [](auto& mine, const auto& theirs) {
    // Only a present value overwrites; an absent one keeps the old value. For example, an answer
    // without phone_status leaves the stored one. Fields not listed here, such as token, uid and
    // nickname, never change through this merge.
    if (theirs) mine = theirs;
  };
  take(avatar, answer.avatar);
  take(email_status, answer.email_status);
  take(email, answer.email);
  take(phone_status, answer.phone_status);
  take(mobile_phone, answer.mobile_phone);
  take(qq, answer.qq);
  take(gold1, answer.gold1);
  take(gold, answer.gold);
  take(userlevel, answer.userlevel);
  take(ident_status, answer.ident_status);
  take(ident, answer.ident);
  take(has_room, answer.has_room);
}

// port is a number field, so a text answer such as "8080" is accepted as well as 8080.
const ZVModelClass& ZVServersModel::jsonModelClass() {
  using M = ZVServersModel;
  static const ZVModelClass cls =
      ZVModelFields<M>("ZVServersModel").text("ip", &M::ip).number("port", &M::port).build();
  return cls;
}

// A non-empty mobile_icon_v2 wins, then mimg, then "". For example, an empty icon with mimg
// "a.png" gives "a.png".
std::string ZVGiftModel::mobile_icon_v2() const {
  if (mobile_icon_v2_ && !mobile_icon_v2_->empty()) return *mobile_icon_v2_;
  return mimg.value_or("");
}

const ZVModelClass& ZVGiftModel::jsonModelClass() {
  using M = ZVGiftModel;
  static const ZVModelClass cls = ZVModelFields<M>("ZVGiftModel")
      .text("cimg", &M::cimg)
      .url("himg", &M::himg)
      .text("mimg", &M::mimg)
      .shown("desc", &M::desc, Field::Broadcast)
      .text("id", &M::id)
      .shown("intro", &M::intro, Field::Broadcast)
      .shown("name", &M::name, Field::GiftName)
      .number("pc", &M::pc)
      .number("type", &M::type)
      .number("gx", &M::gx)
      .number("mobile_stay_time", &M::mobile_stay_time)
      .text("mobile_icon_v2", &M::mobile_icon_v2_)
      .text("jiahuImageName", &M::jiahuImageName)
      .number("ef", &M::ef)
      .text("mobile_big_effect_icon_1", &M::mobile_big_effect_icon_1_)
      .text("mobile_big_effect_icon_2", &M::mobile_big_effect_icon_2_)
      .text("mobile_big_effect_icon_3", &M::mobile_big_effect_icon_3_)
      .build();
  return cls;
}

const ZVModelClass& ZVRoomModel::jsonModelClass() {
  using M = ZVRoomModel;
  // "servers" and "gift" map each element through their own class tables, so one malformed server
  // or gift entry fails the whole room mapping and yields no room.
  static const ZVModelClass cls = ZVModelFields<M>("ZVRoomModel")
      .text("cate_id", &M::cate_id)
      .shown("game_name", &M::game_name, Field::Name)
      .text("child_id", &M::child_id)
      .shown("child_name", &M::child_name, Field::Name)
      .number("fans", &M::fans)
      .text("game_url", &M::game_url)
      .text("hls_url", &M::hls_url)
      .shown("nickname", &M::nickname, Field::Name)
      .number("online", &M::online)
      .url("owner_avatar", &M::owner_avatar)
      .id("owner_uid", &M::owner_uid)
      .shown("owner_weight", &M::owner_weight, Field::Name)
      .id("room_id", &M::room_id)
      .shown("room_name", &M::room_name, Field::Broadcast)
      .url("room_src", &M::room_src)
      .text("rtmp_cdn", &M::rtmp_cdn)
      .text("rtmp_live", &M::rtmp_live)
      .dictionary("rtmp_multi_bitrate", &M::rtmp_multi_bitrate)
      .text("rtmp_url", &M::rtmp_url)
      .models<ZVServersModel>("servers", &M::servers)
      .shown("show_details", &M::show_details, Field::Broadcast)
      .number("show_status", &M::show_status)
      .number("show_time", &M::show_time)
      .shown("specific_catalog", &M::specific_catalog, Field::Name)
      .number("specific_status", &M::specific_status)
      .shown("subject", &M::subject, Field::Broadcast)
      .shown("tags", &M::tags, Field::Name)
      .text("url", &M::url)
      .number("use_p2p", &M::use_p2p)
      .number("vod_quality", &M::vod_quality)
      .number("lt", &M::lt)
      .array("cdns", &M::cdns)
      .models<ZVGiftModel>("gift", &M::gift)
      .build();
  return cls;
}
