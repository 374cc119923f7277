#pragma once
// The shared models of the platform API: the signed-in user, the streamer's room, a danmaku
// server of the room and a gift of the room's gift list. Every field is optional; the JSON key
// of a field is its name. The room's and the gift's names, titles and notices (nickname, room
// title, categories, notice, gift name) are kept as the received-text intake made them when the
// answer is parsed: decoded, bounded and on one line. The user's nickname stays as given, since
// the sign-in by a social account re-uses it as the account name: screens show it through the
// intake.

#include <optional>
#include <string>

#include "foundation/api/json_model.h"

#define ZV_JSON_MODEL_CLASS()                          \
 public:                                               \
  static const ZVModelClass& jsonModelClass();         \
  const ZVModelClass& modelClass() const override { return jsonModelClass(); }

using ZVText = std::optional<std::string>;
using ZVNum = std::optional<ZVNumber>;
using ZVDict = std::optional<platform::Json>;

class ZVUserModel : public ZVJSONModel {
  ZV_JSON_MODEL_CLASS()
 public:
  ZVDict avatar;
  ZVText email;
  ZVNum email_status;
  ZVNum follow;
  ZVNum gold;
  ZVNum ios_gold_switch;
  ZVNum gold1;
  ZVNum lastlogin;
  ZVDict level;
  ZVDict userlevel;
  ZVText mobile_phone;
  ZVText nickname;
  ZVNum phone_status;
  ZVText qq;
  ZVNum score;
  ZVText token;
  ZVText ident_status;
  ZVText ident;
  ZVText token_exp;
  ZVText uid;
  ZVText username;
  ZVText pp;
  ZVNum newuser;
  ZVText screen_name;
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
  ZVText desc;
  ZVText id;
  ZVText intro;
  ZVText name;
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
  ZVText game_name;
  ZVText child_id;
  ZVText child_name;
  ZVNum fans;
  ZVText game_url;
  ZVText hls_url;
  ZVText nickname;
  ZVNum online;
  ZVText owner_avatar;  // URL
  ZVText owner_uid;
  ZVText owner_weight;
  ZVText room_id;
  ZVText room_name;
  ZVText room_src;  // URL
  ZVText rtmp_cdn;
  ZVText rtmp_live;
  ZVDict rtmp_multi_bitrate;
  ZVText rtmp_url;
  std::optional<ZVModelArray<ZVServersModel>> servers;
  ZVText show_details;
  ZVNum show_status;
  ZVNum show_time;
  ZVText specific_catalog;
  ZVNum specific_status;
  ZVText subject;
  ZVText tags;
  ZVText url;
  ZVNum use_p2p;
  ZVNum vod_quality;
  ZVNum lt;
  ZVDict cdns;  // array as the answer gives it
  std::optional<ZVModelArray<ZVGiftModel>> gift;
};
