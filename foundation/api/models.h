#pragma once
// The shared models of the platform API: the signed-in user, the streamer's room, a danmaku
// server of the room and a gift of the room's gift list. Every field is optional; the JSON key
// of a field is its name. Every text of an answer that a screen or a log may show is either a
// received Text, as the intake made it when the answer was parsed (decoded, bounded, on one
// line), or an Id when it also goes back to the platform as given (the room number, the uids,
// the user's names and contacts: a sign-in by a social account re-uses the nickname as the
// account name); addresses, tokens and codes that no screen shows stay plain texts.

#include <optional>
#include <string>

#include "foundation/api/json_model.h"

#define ZV_JSON_MODEL_CLASS()                          \
 public:                                               \
  static const ZVModelClass& jsonModelClass();         \
  const ZVModelClass& modelClass() const override { return jsonModelClass(); }

using ZVText = std::optional<std::string>;
using ZVShown = std::optional<zv::received::Text>;
using ZVId = std::optional<zv::received::Id>;
using ZVNum = std::optional<ZVNumber>;
using ZVDict = std::optional<platform::Json>;

// The field's text to show; empty when the answer had none.
const zv::received::Text& zvShown(const ZVShown& field);
// An id field's text to show in the field, and its form for sending ("" when absent).
zv::received::Text zvShown(const ZVId& field, zv::received::Field shownAs);
const std::string& zvForSending(const ZVId& field);

class ZVUserModel : public ZVJSONModel {
  ZV_JSON_MODEL_CLASS()
 public:
  ZVDict avatar;
  ZVId email;
  ZVNum email_status;
  ZVNum follow;
  ZVNum gold;
  ZVNum ios_gold_switch;
  ZVNum gold1;
  ZVNum lastlogin;
  ZVDict level;
  ZVDict userlevel;
  ZVId mobile_phone;
  ZVId nickname;
  ZVNum phone_status;
  ZVId qq;
  ZVNum score;
  ZVText token;
  ZVText ident_status;
  ZVText ident;
  ZVText token_exp;
  ZVText uid;
  ZVId username;
  ZVText pp;
  ZVNum newuser;
  ZVShown screen_name;
  ZVNum has_room;
  ZVText pwd;  // not part of any answer: the password digest the login used

  // The profile merge after "my_info": copies the profile fields the answer has (one it leaves
  // out keeps our value); token, uid, names, pwd, pp and the rest keep their values.
  void mergeProfile(const ZVUserModel& answer);
};

class ZVServersModel : public ZVJSONModel {
  ZV_JSON_MODEL_CLASS()
 public:
  ZVText ip;
  ZVNum port;
};

class ZVGiftModel : public ZVJSONModel {
  ZV_JSON_MODEL_CLASS()
 public:
  ZVText cimg;
  ZVText himg;  // URL
  ZVText mimg;
  ZVShown desc;
  ZVText id;
  ZVShown intro;
  ZVShown name;
  ZVNum pc;
  ZVNum type;
  ZVNum gx;
  ZVNum mobile_stay_time;
  ZVText jiahuImageName;  // not part of the answer
  ZVNum ef;

  // The icon: the stored mobile_icon_v2 when non-empty, else mimg (possibly empty).
  std::string mobile_icon_v2() const;
  // The effect frames: the stored address, or the empty text.
  std::string mobile_big_effect_icon_1() const { return mobile_big_effect_icon_1_.value_or(""); }
  std::string mobile_big_effect_icon_2() const { return mobile_big_effect_icon_2_.value_or(""); }
  std::string mobile_big_effect_icon_3() const { return mobile_big_effect_icon_3_.value_or(""); }
  void setMobile_icon_v2(ZVText value) { mobile_icon_v2_ = std::move(value); }
  void setMobile_big_effect_icon_1(ZVText value) { mobile_big_effect_icon_1_ = std::move(value); }
  void setMobile_big_effect_icon_2(ZVText value) { mobile_big_effect_icon_2_ = std::move(value); }
  void setMobile_big_effect_icon_3(ZVText value) { mobile_big_effect_icon_3_ = std::move(value); }

 private:
  ZVText mobile_icon_v2_;
  ZVText mobile_big_effect_icon_1_;
  ZVText mobile_big_effect_icon_2_;
  ZVText mobile_big_effect_icon_3_;
};

class ZVRoomModel : public ZVJSONModel {
  ZV_JSON_MODEL_CLASS()
 public:
  ZVText cate_id;
  ZVShown game_name;
  ZVText child_id;
  ZVShown child_name;
  ZVNum fans;
  ZVText game_url;
  ZVText hls_url;
  ZVShown nickname;
  ZVNum online;
  ZVText owner_avatar;  // URL
  ZVId owner_uid;
  ZVShown owner_weight;
  ZVId room_id;
  ZVShown room_name;
  ZVText room_src;  // URL
  ZVText rtmp_cdn;
  ZVText rtmp_live;
  ZVDict rtmp_multi_bitrate;
  ZVText rtmp_url;
  std::optional<ZVModelArray<ZVServersModel>> servers;
  ZVShown show_details;
  ZVNum show_status;
  ZVNum show_time;
  ZVShown specific_catalog;
  ZVNum specific_status;
  ZVShown subject;
  ZVShown tags;
  ZVText url;
  ZVNum use_p2p;
  ZVNum vod_quality;
  ZVNum lt;
  ZVDict cdns;  // array as the answer gives it
  std::optional<ZVModelArray<ZVGiftModel>> gift;
};
