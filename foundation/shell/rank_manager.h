#pragma once
// The process-wide catalogue of the two image tables the platform hands out once per launch:
// the user-level badge images (the rank rule: level text -> {"mpic": address}) and the honour
// images by gift level (level text -> address).
//
// Loads complete on the main thread; the danmaku decoder reads on its dispatcher thread. Each
// table is an immutable value replaced whole under a short lock, so a reader holds either the
// old or the new table complete for as long as it reads it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/api/api_result.h"
#include "platform/base/settings.h"

class ZVRankManager : public std::enable_shared_from_this<ZVRankManager> {
 public:
  using Table = std::shared_ptr<const platform::Json>;

  static std::shared_ptr<ZVRankManager> sharedManager();

  // "getExpRule" / "gethonorimg"; a successful answer whose data is an object replaces the
  // table, anything else leaves it as it was.
  void loadRankRule();
  void loadHonorImages();

  bool hasLoadRule() const;
  bool hasLoadHonor() const;
  // The "mpic" text of the level's entry; nothing when the table, the entry (or an entry that
  // is no object) or its text is missing.
  std::optional<std::string> getPicWithLevel(const std::string& level) const;
  // The honour image address of the gift level; nothing when missing or not a text.
  std::optional<std::string> getPicWithHonor(const std::string& giftLevel) const;

  // The tables as they stand (null until loaded).
  Table ruleDic() const;
  Table honorDic() const;

  // The completions of the two loads.
  void rankRuleLoaded(bool success, const ZVAPIData& data);
  void honorImagesLoaded(bool success, const ZVAPIData& data);

  // A new, empty shared instance.
  static void resetForTests();

 private:
  static Table replacement(bool success, const ZVAPIData& data);
  mutable std::mutex mutex_;
  Table rule_;
  Table honor_;
};
