// The row model's derived values, the sender registry, the gift notice and the rank entry.
#include <gtest/gtest.h>

#include "danmaku/core/danmu_manager.h"
#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "danmaku/core/gift_panel_model.h"
#include "danmaku/core/rank_model.h"
#include "foundation/app/zv_preference_keys.h"
#include "foundation/api/session_store.h"
#include "platform/store/preferences_store.h"

namespace {

// A default row is a notice with every string empty, both numbers zero and all three flags false;
// rows built field by field in other tests rely on these defaults.
TEST(DanMuModel, NewModelIsANoticeWithEveryFieldEmpty) {
  ZVDanMuModel m;
  EXPECT_EQ(m.type, kZVDanMuNotice);
  EXPECT_TRUE(m.userName.empty() && m.content.empty() && m.suid.empty() && m.giftID.empty() && m.giftUrl.empty() &&
              m.color.empty());
  EXPECT_EQ(m.startShowingDate, 0.0);
  EXPECT_EQ(m.giftPrice, 0.0);
  EXPECT_FALSE(m.isSelf || m.showAsBroadcast || m.isPayMessage);
}

TEST(DanMuModel, ColourTableBroadcastAndSelf) {
  const std::pair<int, const char*> colours[] = {{1, "fb0006"}, {2, "0000ff"}, {3, "0f7001"},
                                                 {4, "fd6a07"}, {5, "7500db"}, {6, "fc4ca6"}};
  // Only indexes 1 to 6 have a colour, and each hex string is returned without a leading hash.
  for (auto [index, hex] : colours) EXPECT_EQ(ZVDanMuModel::colorForIndex(index), hex);
  // Any other index, zero and negatives included, gives an empty string rather than a fallback
  // colour.
  for (int other : {0, 7, -1, 100}) EXPECT_EQ(ZVDanMuModel::colorForIndex(other), "") << other;

  // A first argument of 3 or 2 is enough for a broadcast; with 0 or 1 only a true second argument
  // makes one.
  EXPECT_TRUE(ZVDanMuModel::showsAsBroadcast(3, false));
  EXPECT_TRUE(ZVDanMuModel::showsAsBroadcast(2, false));
  EXPECT_TRUE(ZVDanMuModel::showsAsBroadcast(0, true));
  EXPECT_FALSE(ZVDanMuModel::showsAsBroadcast(0, false));
  EXPECT_FALSE(ZVDanMuModel::showsAsBroadcast(1, false));

  // The session store is a process-wide singleton, so it is reset before and after to keep this
  // user out of other tests.
  ZVSessionStore::sharedInstance().resetForTests();
  EXPECT_FALSE(ZVDanMuModel::isSessionUser("10001"));
  auto user = std::make_shared<ZVUserModel>();
  user->uid = "10001";
  ZVSessionStore::sharedInstance().setUserModel(user);
  EXPECT_TRUE(ZVDanMuModel::isSessionUser("10001"));
  // The uid must match whole: a prefix of the session uid is not the session user.
  EXPECT_FALSE(ZVDanMuModel::isSessionUser("1000"));
  ZVSessionStore::sharedInstance().resetForTests();
}

TEST(DanMuModel, GiftPricesAndPurchaseTiers) {
  ZVGiftModel paid;
  paid.id = "50";
  paid.name = zv::received::shown("火箭", zv::received::Field::GiftName);
  paid.type = ZVNumber(2);
  paid.pc = ZVNumber(5000);
  paid.setMobile_icon_v2(std::string("http://x/50.png"));
  ZVDanMuModel row;
  // setGift copies id, name, type and icon address into the row and derives giftPrice: for this
  // type-2 gift a pc of 5000 gives 50.
  row.setGift(paid);
  EXPECT_EQ(row.giftPrice, 50.0);
  EXPECT_EQ(row.giftType, 2u);
  EXPECT_EQ(row.giftID, "50");
  EXPECT_EQ(row.giftName, "火箭");
  EXPECT_EQ(row.giftUrl, "http://x/50.png");

  ZVGiftModel free;
  free.type = ZVNumber(1);
  free.pc = ZVNumber(100);
  // For type 1 the value passes through unchanged, 100 giving 100, and a gift with no type is
  // priced 0.
  EXPECT_EQ(ZVDanMuModel::giftPriceOf(free), 100.0);
  ZVGiftModel unknown;
  unknown.pc = ZVNumber(100);
  EXPECT_EQ(ZVDanMuModel::giftPriceOf(unknown), 0.0);

  ZVDanMuModel purchase;
  // A purchase tier sets giftName and giftUrl to the same tier name.
  purchase.setJiahuTier(2);
  EXPECT_EQ(purchase.giftName, "中级嘉护");
  EXPECT_EQ(purchase.giftUrl, "中级嘉护");
  // Tier 4 is outside the table and clears both fields, so a reused row keeps no earlier tier's
  // name.
  purchase.setJiahuTier(4);
  EXPECT_EQ(purchase.giftName, "");
  EXPECT_EQ(purchase.giftUrl, "");
}

TEST(DanmuManagerIdentity, RoleCodesFromRoomAndPlatformGroups) {
  struct Row {
    int rg, pg;
    uint64_t identity;
  };
  // A second value of 5 gives 2 whatever the first, while (3,0) and (1,1) both give 0, so the
  // codes follow neither input's order.
  for (Row r : {Row{5, 5, 2}, Row{5, 0, 3}, Row{4, 1, 1}, Row{2, 0, 1}, Row{1, 1, 0}, Row{0, 5, 2}, Row{3, 0, 0}})
    EXPECT_EQ(ZVDanmuManager::getIdentity(r.rg, r.pg), r.identity) << r.rg << "," << r.pg;
}

TEST(DanmuManagerWire, ChatTextsAreCutBeforeACharacterAndVersionsReadInSinglePrecision) {
  // Short texts pass through byte for byte, the @/ prefix and multibyte characters included.
  EXPECT_EQ(ZVDanmuManager::chatTextForWire("@/短"), "@/短");
  EXPECT_EQ(ZVDanmuManager::chatTextForWire(std::string(998, 'x')).size(), 998u);
  // The limit is 998 bytes: 998 bytes stay whole and 999 lose one.
  EXPECT_EQ(ZVDanmuManager::chatTextForWire(std::string(999, 'x')).size(), 998u);
  std::string fourByte;
  for (int i = 0; i < 250; ++i) fourByte += "😀";  // 1000 bytes
  // 250 four-byte characters make 1000 bytes; a cut at 998 would split the 250th, so the cut moves
  // back to its start and 249 characters, 996 bytes, remain.
  EXPECT_EQ(ZVDanmuManager::chatTextForWire(fourByte).size(), 996u);
  // The version is read as a float, scaled by 100 and truncated: 2.1 is about 2.0999999 in single
  // precision, so it gives 209, while 2.5 is exact and gives 250.
  EXPECT_EQ(ZVDanmuManager::loginVersion("2.1"), 209);
  EXPECT_EQ(ZVDanmuManager::loginVersion("2.5"), 250);
  EXPECT_EQ(ZVDanmuManager::loginVersion("1.2"), 120);
  // A value far beyond the int range and an empty string both give 0.
  EXPECT_EQ(ZVDanmuManager::loginVersion("1e30"), 0);
  EXPECT_EQ(ZVDanmuManager::loginVersion(""), 0);
}

TEST(SenderRegistry, CountsRowsKeepsFlagsAndClearsBoth) {
  auto& registry = zvDanmukuManagerDictionary::sharedInstance();
  // The registry is a shared singleton, so it is emptied first and again at the end.
  registry.removeAllRecords();
  // Each add counts one more row for the suid; the second argument sets its manager flag.
  registry.addOrUpdateRecordWithSuid(std::string("7"), true);
  EXPECT_EQ(registry.recordDict().at("7")->danmakuNumber, 1);
  registry.addOrUpdateRecordWithSuid(std::string("7"), true);
  EXPECT_EQ(registry.recordDict().at("7")->danmakuNumber, 2);
  // Removing counts down one row and keeps the record, with its flag, while rows remain.
  registry.removeRecordWithSuid(std::string("7"));
  ASSERT_TRUE(registry.recordDict().count("7"));
  EXPECT_EQ(registry.recordDict().at("7")->danmakuNumber, 1);
  EXPECT_TRUE(registry.isManagerForRecordWithSuid(std::string("7")));
  // At zero the record goes, and its manager flag with it.
  registry.removeRecordWithSuid(std::string("7"));
  EXPECT_FALSE(registry.recordDict().count("7"));
  EXPECT_FALSE(registry.isManagerForRecordWithSuid(std::string("7")));

  registry.addOrUpdateRecordWithSuid(std::string("8"), false);
  // A missing suid is ignored by add and remove alike, and removing an unknown suid changes
  // nothing, so only "8" remains.
  registry.addOrUpdateRecordWithSuid(std::nullopt, true);
  registry.removeRecordWithSuid(std::nullopt);
  registry.removeRecordWithSuid(std::string("unknown"));
  EXPECT_EQ(registry.recordDict().size(), 1u);
  registry.removeRecordWithSuid(std::string("8"));
  EXPECT_TRUE(registry.recordDict().empty());

  EXPECT_FALSE(registry.isHiddenForRecordWithSuid(std::string("9")));
  // The hidden flag is kept apart from the row records: it can be set for a suid with no rows and
  // turned back off.
  registry.setHiddenForRecordWithSuid(std::string("9"), true);
  EXPECT_TRUE(registry.isHiddenForRecordWithSuid(std::string("9")));
  registry.setHiddenForRecordWithSuid(std::string("9"), false);
  EXPECT_FALSE(registry.isHiddenForRecordWithSuid(std::string("9")));
  registry.setHiddenForRecordWithSuid(std::string("9"), true);
  registry.addOrUpdateRecordWithSuid(std::string("10"), true);
  EXPECT_FALSE(registry.isHiddenForRecordWithSuid(std::nullopt));
  // removeAllRecords clears hidden flags as well as records.
  registry.removeAllRecords();
  EXPECT_FALSE(registry.isHiddenForRecordWithSuid(std::string("9")));
  EXPECT_FALSE(registry.isManagerForRecordWithSuid(std::string("10")));
}

TEST(GiftPanelModel, PurchaseTierTable) {
  struct Row {
    int tier;
    const char* image;
    int pc;
    int stay;
  };
  // Tiers 1 to 3 each have their own image, pc and stay time; tiers 5 and 0 get tier 1's values,
  // and every tier gift has type 2.
  for (Row r : {Row{3, "high_jiahu", 5000, 6000}, Row{2, "mid_jiahu", 3000, 2500}, Row{1, "low_jiahu", 1500, 2000},
                Row{5, "low_jiahu", 1500, 2000}, Row{0, "low_jiahu", 1500, 2000}}) {
    auto gift = ZVGiftPanelModel::jiahuGiftModel(r.tier, zvJiahuTierName(r.tier));
    EXPECT_EQ(intValueOf(gift->type), 2) << r.tier;
    EXPECT_EQ(gift->jiahuImageName, std::optional<std::string>(r.image)) << r.tier;
    EXPECT_EQ(intValueOf(gift->pc), r.pc) << r.tier;
    EXPECT_EQ(intValueOf(gift->mobile_stay_time), r.stay) << r.tier;
    EXPECT_EQ(zvShown(gift->name).str(), zvJiahuTierName(r.tier));
  }
}

class AvatarAddresses : public ::testing::Test {
 protected:
  // The standard store is shared by the whole process, so the base address each test sets is
  // removed afterwards.
  void TearDown() override { platform::PreferencesStore::standard()->remove(ZVPreferenceKeys::kAvatarUrl); }
  static void setBase(const char* base) {
    platform::PreferencesStore::standard()->set(ZVPreferenceKeys::kAvatarUrl, platform::Value(base));
  }
};

TEST_F(AvatarAddresses, RankAndGiftNoticeAddressesComeFromCodeOrUidAndStayInTheirPath) {
  setBase("http://img.zvlive.local/");
  ZVRankModel rank;
  rank.uid = "7";
  rank.icon = "";
  // With an empty icon the small address is built from the uid through avatar.php.
  EXPECT_EQ(rank.iconUrlSmall(), std::optional<std::string>("http://img.zvlive.local/avatar.php?uid=7&size=small"));
  rank.icon = "ab/cd";
  // A non-empty icon goes under upload/ with a _big or _small suffix and .jpg.
  EXPECT_EQ(rank.iconUrlBig(), std::optional<std::string>("http://img.zvlive.local/upload/ab/cd_big.jpg"));
  // Codes and ids come from danmaku messages: they never leave their path or add a query.
  rank.icon = "x?y=1#z";
  // Query and fragment characters in the icon are percent-encoded so they stay part of the path.
  EXPECT_EQ(rank.iconUrlSmall(), std::optional<std::string>("http://img.zvlive.local/upload/x%3Fy%3D1%23z_small.jpg"));
  rank.icon = "../../etc";
  // An icon that would climb out of the upload path gives no address at all.
  EXPECT_FALSE(rank.iconUrlSmall());
  rank.icon.reset();
  rank.uid = "7&size=big";
  // The uid is escaped the same way, so its & and = cannot add a second parameter.
  EXPECT_EQ(rank.iconUrlSmall(), std::optional<std::string>("http://img.zvlive.local/avatar.php?uid=7%26size%3Dbig&size=small"));

  ZVGiftPanelModel notice;
  notice.senderIcon = "a b";
  notice.senderId = "9";
  EXPECT_EQ(notice.senderIconUrlSmall(), std::optional<std::string>("http://img.zvlive.local/upload/a%20b_small.jpg"));
  notice.senderIcon.reset();
  notice.senderId.reset();
  // With neither icon nor id the notice has no address.
  EXPECT_FALSE(notice.senderIconUrlSmall());
}

TEST_F(AvatarAddresses, NoBaseAddressGivesNoAddress) {
  // Removed here too, so the precondition holds whatever ran before.
  platform::PreferencesStore::standard()->remove(ZVPreferenceKeys::kAvatarUrl);
  ZVRankModel rank;
  rank.uid = "7";
  rank.icon = "c";
  // Without a base address neither size gives an address, though uid and icon are set.
  EXPECT_FALSE(rank.iconUrlSmall());
  EXPECT_FALSE(rank.iconUrlBig());
}

TEST(RankModel, MapsFromJsonLikeTheOtherModels) {
  // A numeric uid becomes the string "7", string fields keep their text, "-1" included, and a JSON
  // null leaves icon absent.
  auto model = ZVRankModel::jsonModelClass().map(
      platform::Json{{"uid", 7}, {"nickname", "听风"}, {"strength", "3"}, {"rs", "-1"}, {"icon", nullptr}});
  auto rank = std::dynamic_pointer_cast<ZVRankModel>(model);
  ASSERT_TRUE(rank);
  EXPECT_EQ(rank->uid, std::optional<std::string>("7"));
  EXPECT_EQ(rank->rs, std::optional<std::string>("-1"));
  EXPECT_FALSE(rank->icon);
}

}  // namespace
