/*
 * Holds two lookup tables fetched from the API, the rank rules and the honor images, in one lazily
 * created manager shared by the process. A successful object answer replaces a whole table with an
 * immutable shared copy under the mutex; failed or non-object answers keep the previous table.
 * Readers copy the table pointer under the lock and then search it without the lock, so a swap
 * never disturbs a lookup in progress.
 */
#include "foundation/shell/rank_manager.h"

#include "foundation/api/api_service.h"
#include "platform/base/log.h"

namespace {

std::mutex gSharedMutex;
std::shared_ptr<ZVRankManager> gShared;

// A null table, a non-object or an empty object all count as not loaded.
bool hasEntries(const ZVRankManager::Table& table) { return table && table->is_object() && !table->empty(); }

}  // namespace

std::shared_ptr<ZVRankManager> ZVRankManager::sharedManager() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = std::make_shared<ZVRankManager>();
  return gShared;
}

void ZVRankManager::resetForTests() {
  std::lock_guard lock(gSharedMutex);
  // Callers still holding the old manager keep it; the next sharedManager() builds a fresh, empty
  // one.
  gShared.reset();
}

void ZVRankManager::loadRankRule() {
  // weak_from_this is empty unless the manager is owned by a shared_ptr; then, or once the manager
  // is gone, the answer is dropped.
  std::weak_ptr<ZVRankManager> weak = weak_from_this();
  ZVAPIService::getRankRule([weak](bool success, const std::string&, const ZVAPIData& data) {
    if (auto self = weak.lock()) self->rankRuleLoaded(success, data);
  });
}

void ZVRankManager::loadHonorImages() {
  std::weak_ptr<ZVRankManager> weak = weak_from_this();
  ZVAPIService::getHonorImage([weak](bool success, const std::string&, const ZVAPIData& data) {
    if (auto self = weak.lock()) self->honorImagesLoaded(success, data);
  });
}

ZVRankManager::Table ZVRankManager::replacement(bool success, const ZVAPIData& data) {
  if (!success) return nullptr;
  const platform::Json* json = data.json();
  if (!json || !json->is_object()) return nullptr;
  // Copies the JSON, so the table does not depend on the lifetime of the answer.
  return std::make_shared<const platform::Json>(*json);
}

void ZVRankManager::rankRuleLoaded(bool success, const ZVAPIData& data) {
  if (Table table = replacement(success, data)) {
    platform::logf("[loadRankRule] %zu levels", table->size());
    std::lock_guard lock(mutex_);
    rule_.swap(table);  // the old table is released outside the lock, after its last reader
  }
}

void ZVRankManager::honorImagesLoaded(bool success, const ZVAPIData& data) {
  if (Table table = replacement(success, data)) {
    platform::logf("[loadHonorImages] %zu entries", table->size());
    std::lock_guard lock(mutex_);
    honor_.swap(table);
  }
}

ZVRankManager::Table ZVRankManager::ruleDic() const {
  std::lock_guard lock(mutex_);
  return rule_;
}

ZVRankManager::Table ZVRankManager::honorDic() const {
  std::lock_guard lock(mutex_);
  return honor_;
}

bool ZVRankManager::hasLoadRule() const { return hasEntries(ruleDic()); }
bool ZVRankManager::hasLoadHonor() const { return hasEntries(honorDic()); }

// The rule table maps a level key to an object whose "mpic" text is returned, e.g. {"3": {"mpic":
// "a.png"}} gives "a.png" for "3"; any missing key or wrong type gives nullopt.
std::optional<std::string> ZVRankManager::getPicWithLevel(const std::string& level) const {
  Table table = ruleDic();
  if (!table) return std::nullopt;
  auto entry = table->find(level);
  if (entry == table->end() || !entry->is_object()) return std::nullopt;
  auto pic = entry->find("mpic");
  if (pic == entry->end() || !pic->is_string()) return std::nullopt;
  return pic->get<std::string>();
}

std::optional<std::string> ZVRankManager::getPicWithHonor(const std::string& giftLevel) const {
  Table table = honorDic();
  if (!table) return std::nullopt;
  auto entry = table->find(giftLevel);
  // Unlike the rule table, an honor entry is the picture text itself.
  if (entry == table->end() || !entry->is_string()) return std::nullopt;
  return entry->get<std::string>();
}
