/*
 * Maps the assistant settings to and from JSON. A field table, built once, reads each key into its
 * member through a member pointer and checks the value. json writes the same seven keys back.
 * archive wraps that object under "json" for the preference store, unarchive accepts either the
 * object or its JSON text, load falls back to defaults, and store overwrites the stored value.
 */
#include "danmaku/assistant/zv_danmaku_assist_setting_model.h"

#include "foundation/app/zv_preference_keys.h"
#include "foundation/app/zv_preferences.h"
#include "platform/base/json_input.h"
#include "platform/base/log.h"

namespace {

using Model = zvDanmakuAssistSettingModel;

// Writes the reason only when a place for it is given, and returns false, so a parser can return
// its result directly.
bool fail(std::string* why, const char* expected) {
  if (why) *why = std::string("expected ") + expected;
  return false;
}

// Refuses a value when either its integer view or its double view is below zero, then stores the
// integer view.
ZVModelField unsignedField(const char* key, uint64_t Model::*member) {
  return {key, ZVFieldKind::Number, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
            bool ok = false;
            auto n = zvNumberFromJson(v, &ok);
            if (!ok || !n || n->longLongValue() < 0 || n->doubleValue() < 0) return fail(why, "unsigned number");
            static_cast<Model&>(m).*member = static_cast<uint64_t>(n->longLongValue());
            return true;
          }};
}

ZVModelField doubleField(const char* key, double Model::*member) {
  return {key, ZVFieldKind::Number, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
            bool ok = false;
            auto n = zvNumberFromJson(v, &ok);
            if (!ok || !n) return fail(why, "number");
            static_cast<Model&>(m).*member = n->doubleValue();
            return true;
          }};
}

// Booleans are parsed as numbers, matching the Number kind given to the field, and stored through
// boolValue.
ZVModelField boolField(const char* key, bool Model::*member) {
  return {key, ZVFieldKind::Number, [member](ZVJSONModel& m, const platform::Json& v, std::string* why) {
            bool ok = false;
            auto n = zvNumberFromJson(v, &ok);
            if (!ok || !n) return fail(why, "boolean");
            static_cast<Model&>(m).*member = n->boolValue();
            return true;
          }};
}

}  // namespace

// Built on the first call. A static local is initialized only once, even when two threads make
// that first call together.
const ZVModelClass& zvDanmakuAssistSettingModel::jsonModelClass() {
  static const ZVModelClass cls = [] {
    ZVModelClass c;
    c.name = "zvDanmakuAssistSettingModel";
    c.make = [] { return std::make_shared<Model>(); };
    c.fields = {unsignedField("userLevel", &Model::userLevel),
                unsignedField("paidMembershipLevel", &Model::paidMembershipLevel),
                boolField("roomManagerIdentity", &Model::roomManagerIdentity),
                boolField("removeMeaninglessDanmaku", &Model::removeMeaninglessDanmaku),
                boolField("alertWhenReceiveingGift", &Model::alertWhenReceiveingGift),
                unsignedField("jingdouGreaterThanOrEqualToValue", &Model::jingdouGreaterThanOrEqualToValue),
                doubleField("jinbeiGreaterThanOrEqualToValue", &Model::jinbeiGreaterThanOrEqualToValue)};
    return c;
  }();
  return cls;
}

platform::Json zvDanmakuAssistSettingModel::json() const {
  platform::Json j = platform::Json::object();
  j["userLevel"] = userLevel;
  j["paidMembershipLevel"] = paidMembershipLevel;
  j["roomManagerIdentity"] = roomManagerIdentity;
  j["removeMeaninglessDanmaku"] = removeMeaninglessDanmaku;
  j["alertWhenReceiveingGift"] = alertWhenReceiveingGift;
  j["jingdouGreaterThanOrEqualToValue"] = jingdouGreaterThanOrEqualToValue;
  j["jinbeiGreaterThanOrEqualToValue"] = jinbeiGreaterThanOrEqualToValue;
  return j;
}

platform::Value zvDanmakuAssistSettingModel::archive() const { return platform::Value{{"json", json()}}; }

// Returns null for a value that is not an object, has no "json" entry, or holds text that does not
// parse. The mapping's error text is discarded, and its result is returned as cast.
zvDanmakuAssistSettingModelPtr zvDanmakuAssistSettingModel::unarchive(const platform::Value& value) {
  if (!value.is_object()) return nullptr;
  auto it = value.find("json");
  if (it == value.end()) return nullptr;
  platform::Json object = *it;
  // The entry may also hold the object as JSON text.
  if (object.is_string()) {
    auto parsed = platform::parseJson(object.get<std::string>());
    if (!parsed) return nullptr;
    object = std::move(*parsed);
  }
  std::string error;
  auto model = jsonModelClass().map(object, &error);
  return std::static_pointer_cast<zvDanmakuAssistSettingModel>(model);
}

// Only load sets the default thresholds, 520 and 50.0, so a model made directly starts with both
// at 0. A null stored value gives the defaults without a log line.
zvDanmakuAssistSettingModelPtr zvDanmakuAssistSettingModel::load() {
  platform::Value stored = ZVPreferences::objectForKey(ZVPreferenceKeys::kDanmakuAssistSettingModelDict);
  if (!stored.is_null()) {
    if (auto model = unarchive(stored)) return model;
    // Readers count on a model; the broken value stays until the next store replaces it.
    platform::logf("[zvDanmakuAssistSettingModel] stored settings cannot be read; using the defaults");
  }
  auto model = std::make_shared<zvDanmakuAssistSettingModel>();
  model->jingdouGreaterThanOrEqualToValue = kDefaultJingdouThreshold;
  model->jinbeiGreaterThanOrEqualToValue = kDefaultJinbeiThreshold;
  return model;
}

// Writes the whole model under the key, replacing any unreadable value that load left in place.
void zvDanmakuAssistSettingModel::store() const {
  ZVPreferences::setObject(archive(), ZVPreferenceKeys::kDanmakuAssistSettingModelDict);
}
