/*
 * Holds the session's shared pointers: the user and room under one mutex, the gift catalogue under
 * another. Each setter swaps its pointer whole, so readers keep a consistent snapshot. The
 * catalogue is built as a fresh immutable map and published by pointer, so giftForId searches it
 * without holding a lock.
 */
#include "foundation/api/session_store.h"

#include "foundation/api/session_notifications.h"
#include "platform/store/notification_center.h"

ZVSessionStore& ZVSessionStore::sharedInstance() {
  static ZVSessionStore* store = new ZVSessionStore();  // lives to the end of the process
  return *store;
}

// Starts with an empty catalogue, so giftCatalog() never returns null.
void ZVSessionStore::commonSetup() { catalog_ = std::make_shared<const GiftCatalog>(); }

std::shared_ptr<ZVUserModel> ZVSessionStore::userModel() const {
  std::lock_guard lock(modelMutex_);
  return userModel_;
}

// The old model is released after the lock, so its destructor never runs under it.
void ZVSessionStore::setUserModel(std::shared_ptr<ZVUserModel> user) {
  const bool signedIn = user != nullptr;
  {
    std::lock_guard lock(modelMutex_);
    userModel_.swap(user);
  }
  // Posted after the lock is released, and only for a non-null user; signing out posts nothing.
  if (signedIn) platform::NotificationCenter::defaultCenter().post(kZVSessionUserDidChangeNotification);
}

std::shared_ptr<ZVRoomModel> ZVSessionStore::zvRoomModel() const {
  std::lock_guard lock(modelMutex_);
  return zvRoomModel_;
}

void ZVSessionStore::setZvRoomModel(std::shared_ptr<ZVRoomModel> room) {
  std::lock_guard lock(modelMutex_);
  zvRoomModel_.swap(room);
}

std::shared_ptr<const ZVSessionStore::GiftCatalog> ZVSessionStore::giftCatalog() const {
  std::lock_guard lock(catalogMutex_);
  return catalog_;
}

void ZVSessionStore::setGiftCatalog(GiftCatalog catalog) {
  // The map is wrapped before locking, so the lock covers only the pointer store.
  auto fresh = std::make_shared<const GiftCatalog>(std::move(catalog));
  std::lock_guard lock(catalogMutex_);
  catalog_ = std::move(fresh);
}

std::shared_ptr<ZVGiftModel> ZVSessionStore::giftForId(const std::string& giftId) const {
  auto catalog = giftCatalog();
  auto it = catalog->find(giftId);
  return it == catalog->end() ? nullptr : it->second;
}

void ZVSessionStore::setGiftList(const ZVModelArray<ZVGiftModel>* gifts) {
  GiftCatalog catalog;
  if (gifts) {
    for (const auto& gift : *gifts) {
      // Assignment by key makes a later gift of the same id replace the earlier one.
      if (gift && gift->id) catalog[*gift->id] = gift;
    }
  }
  setGiftCatalog(std::move(catalog));
}

void ZVSessionStore::resetForTests() {
  setUserModel(nullptr);
  setZvRoomModel(nullptr);
  // Passing an empty catalogue still publishes a non-null pointer.
  setGiftCatalog({});
}
