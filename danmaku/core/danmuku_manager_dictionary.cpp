/*
 * Implements the uid registry: one map counts each sender's rows and keeps the manager flag, the
 * other keeps the hide flag. Every method that takes a uid ignores a missing one, and a missing
 * uid reads as false.
 */
#include "danmaku/core/danmuku_manager_dictionary.h"

// The instance is made on first call and never deleted, so it stays valid through static
// destruction.
zvDanmukuManagerDictionary& zvDanmukuManagerDictionary::sharedInstance() {
  static zvDanmukuManagerDictionary* instance = new zvDanmukuManagerDictionary();
  return *instance;
}

void zvDanmukuManagerDictionary::addOrUpdateRecordWithSuid(const Uid& suid, bool isManager) {
  if (!suid) return;
  auto it = recordDict_.find(*suid);
  // A known sender's count goes up by one, and the flag from the latest row replaces the old one.
  if (it != recordDict_.end()) {
    it->second->danmakuNumber += 1;
    it->second->isManager = isManager;
    return;
  }
  recordDict_.emplace(*suid, zvDanmakuManagerModel::initWithDanmakuNumber(1, isManager));
}

void zvDanmukuManagerDictionary::removeRecordWithSuid(const Uid& suid) {
  if (!suid) return;
  auto it = recordDict_.find(*suid);
  if (it == recordDict_.end()) return;
  // The guard keeps a count from going below 0. Erasing at 0 keeps only senders with rows; a count
  // of 2 survives one removal at 1, then goes.
  if (it->second->danmakuNumber >= 1) it->second->danmakuNumber -= 1;
  if (it->second->danmakuNumber == 0) recordDict_.erase(it);
}

bool zvDanmukuManagerDictionary::isManagerForRecordWithSuid(const Uid& suid) const {
  if (!suid) return false;
  auto it = recordDict_.find(*suid);
  return it != recordDict_.end() && it->second->isManager;
}

bool zvDanmukuManagerDictionary::isHiddenForRecordWithSuid(const Uid& suid) const {
  if (!suid) return false;
  auto it = hideRecordDict_.find(*suid);
  // A false entry stays after setHidden(false), so being in the map alone does not mean hidden.
  return it != hideRecordDict_.end() && it->second;
}

void zvDanmukuManagerDictionary::setHiddenForRecordWithSuid(const Uid& suid, bool isHidden) {
  if (!suid) return;
  hideRecordDict_[*suid] = isHidden;
}

// Both maps are cleared, so hide flags are lost along with the counts.
void zvDanmukuManagerDictionary::removeAllRecords() {
  recordDict_.clear();
  hideRecordDict_.clear();
}
