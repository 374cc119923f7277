#pragma once
// The danmaku assistant's filter and gift-alert choices, stored as one preference value so
// that they survive restarts: {"json": {the seven fields by name}} under
// "zvDanmakuAssistSettingModelDictKey". There is no shared instance: the chat pane and the
// settings screen each load their own copy and store it whole. Main thread only.

#include <cstdint>

#include "foundation/api/json_model.h"
#include "platform/base/value.h"

class zvDanmakuAssistSettingModel : public ZVJSONModel {
 public:
  static constexpr uint64_t kDefaultJingdouThreshold = 520;
  static constexpr double kDefaultJinbeiThreshold = 50.0;

  static const ZVModelClass& jsonModelClass();
  const ZVModelClass& modelClass() const override { return jsonModelClass(); }

  uint64_t userLevel = 0;            // 0 no limit, else this level or above
  uint64_t paidMembershipLevel = 0;  // 0 no limit, 1 to 3 the tiers
  bool roomManagerIdentity = false;
  bool removeMeaninglessDanmaku = false;
  bool alertWhenReceiveingGift = false;
  uint64_t jingdouGreaterThanOrEqualToValue = 0;
  double jinbeiGreaterThanOrEqualToValue = 0;

  // The JSON object of the seven fields, and the stored value holding it.
  platform::Json json() const;
  platform::Value archive() const;
  // The model of a stored value; null when the value is not one.
  static std::shared_ptr<zvDanmakuAssistSettingModel> unarchive(const platform::Value& value);

  // The stored settings; nothing stored, or a value that cannot be read (with a log line),
  // gives a model with the two default thresholds.
  static std::shared_ptr<zvDanmakuAssistSettingModel> load();
  // Replaces the stored value with the whole model.
  void store() const;
};

using zvDanmakuAssistSettingModelPtr = std::shared_ptr<zvDanmakuAssistSettingModel>;
