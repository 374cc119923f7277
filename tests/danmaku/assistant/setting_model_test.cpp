// The assistant's settings as stored in the preferences: defaults when nothing or something
// unreadable is stored, and the whole model written under one key.
#include "danmaku/assistant/zv_danmaku_assist_setting_model.h"

#include <gtest/gtest.h>

#include "foundation/app/zv_preferences.h"

namespace {

// Every test here works on this one preferences key. SetUp and TearDown remove it, so each test
// starts with nothing stored and leaves nothing behind for the next test.
const char* kKey = ZVPreferenceKeys::kDanmakuAssistSettingModelDict;

class SettingModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ZVPreferences::removeObjectForKey(kKey); }
  void TearDown() override { ZVPreferences::removeObjectForKey(kKey); }
};

// These are the values load answers when nothing usable is stored: zero levels, all switches off,
// and thresholds of 520 and 50.0. A default-constructed model differs from this, because its
// thresholds are 0, so the two thresholds come from load and not from the constructor.
void expectDefaults(const zvDanmakuAssistSettingModel& m) {
  EXPECT_EQ(m.userLevel, 0u);
  EXPECT_EQ(m.paidMembershipLevel, 0u);
  EXPECT_FALSE(m.roomManagerIdentity);
  EXPECT_FALSE(m.removeMeaninglessDanmaku);
  EXPECT_FALSE(m.alertWhenReceiveingGift);
  EXPECT_EQ(m.jingdouGreaterThanOrEqualToValue, 520u);
  EXPECT_DOUBLE_EQ(m.jinbeiGreaterThanOrEqualToValue, 50.0);
}

TEST_F(SettingModelTest, NothingStoredGivesNoLimitsAndTheTwoThresholds) {
  zvDanmakuAssistSettingModel plain;
  EXPECT_EQ(plain.jingdouGreaterThanOrEqualToValue, 0u) << "a plain model is all zero";
  expectDefaults(*zvDanmakuAssistSettingModel::load());
  // Reading alone never writes, so the key stays null until store is called.
  EXPECT_TRUE(ZVPreferences::objectForKey(kKey).is_null()) << "loading stores nothing";
}

// store writes a dictionary with exactly one member, "json", which holds every field as a JSON
// object keyed by the field's own name. load reads these same names back.
TEST_F(SettingModelTest, TheWholeModelIsStoredAsOneJsonEntryAndReadBack) {
  zvDanmakuAssistSettingModel m;
  m.userLevel = 10;
  m.paidMembershipLevel = 2;
  m.roomManagerIdentity = true;
  m.removeMeaninglessDanmaku = true;
  m.alertWhenReceiveingGift = true;
  // A stored 0 must come back as 0 and not be replaced by the 520 that load uses when nothing is
  // stored.
  m.jingdouGreaterThanOrEqualToValue = 0;
  m.jinbeiGreaterThanOrEqualToValue = 52.5;
  m.store();
  platform::Value stored = ZVPreferences::objectForKey(kKey);
  ASSERT_TRUE(stored.is_object());
  ASSERT_EQ(stored.size(), 1u);
  const auto& json = stored.at("json");
  EXPECT_EQ(json, (platform::Json{{"userLevel", 10},
                                  {"paidMembershipLevel", 2},
                                  {"roomManagerIdentity", true},
                                  {"removeMeaninglessDanmaku", true},
                                  {"alertWhenReceiveingGift", true},
                                  {"jingdouGreaterThanOrEqualToValue", 0},
                                  {"jinbeiGreaterThanOrEqualToValue", 52.5}}));
  auto back = zvDanmakuAssistSettingModel::load();
  EXPECT_EQ(back->userLevel, 10u);
  EXPECT_EQ(back->paidMembershipLevel, 2u);
  EXPECT_TRUE(back->roomManagerIdentity);
  EXPECT_TRUE(back->removeMeaninglessDanmaku);
  EXPECT_TRUE(back->alertWhenReceiveingGift);
  EXPECT_EQ(back->jingdouGreaterThanOrEqualToValue, 0u) << "a threshold of 0 survives (it alerts on every gift)";
  EXPECT_DOUBLE_EQ(back->jinbeiGreaterThanOrEqualToValue, 52.5);
}

TEST_F(SettingModelTest, AnUnreadableStoredValueGivesTheDefaultsUntilTheNextStore) {
  // Each entry fails in a different way: a string instead of a dictionary, no "json" member, text
  // that does not parse, a string where a number belongs, a negative number for an unsigned level,
  // an array for a bool, a bare number, and nesting that is too deep. Any single failure discards
  // the whole value, so a readable member such as userLevel 5 is not kept either.
  const std::vector<platform::Value> broken = {
      "not an archive",
      platform::Value{{"other", 1}},
      platform::Value{{"json", "{broken"}},
      platform::Value{{"json", {{"userLevel", "ten"}}}},
      platform::Value{{"json", {{"userLevel", -3}}}},
      platform::Value{{"json", {{"alertWhenReceiveingGift", platform::Json::array()}}}},
      platform::Value{{"json", 7}},
      // Text nested past the bound of outside JSON, though its known members would map.
      platform::Value{{"json", R"({"userLevel":5,"x":)" + std::string(100, '[') + std::string(100, ']') + "}"}},
  };
  for (const auto& value : broken) {
    ZVPreferences::setObject(value, kKey);
    expectDefaults(*zvDanmakuAssistSettingModel::load());
    // load neither removes nor repairs the broken value. Only a later store replaces it.
    EXPECT_EQ(ZVPreferences::objectForKey(kKey), value) << "the broken value is left for the next store";
  }
  // At this point the key still holds the last broken value, and this store overwrites it.
  auto m = zvDanmakuAssistSettingModel::load();
  m->userLevel = 3;
  m->store();
  EXPECT_EQ(zvDanmakuAssistSettingModel::load()->userLevel, 3u);
}

TEST_F(SettingModelTest, JsonTextInTheEntryIsReadToo) {
  // The "json" member may also be text that holds JSON, and it is parsed into the same members as
  // an object would be.
  ZVPreferences::setObject(platform::Value{{"json", R"({"userLevel":5,"jinbeiGreaterThanOrEqualToValue":49.9})"}}, kKey);
  auto m = zvDanmakuAssistSettingModel::load();
  EXPECT_EQ(m->userLevel, 5u);
  EXPECT_DOUBLE_EQ(m->jinbeiGreaterThanOrEqualToValue, 49.9);
  // The defaults apply only when the stored value is unusable. In a readable entry, a missing
  // member is left at zero, not set to 520.
  EXPECT_EQ(m->jingdouGreaterThanOrEqualToValue, 0u) << "a member that is absent stays zero";
}

}  // namespace
