#pragma once
// The process-wide session: the signed-in user, their room and the room's gift catalogue.
// Written on the main thread; any of them may be read from any thread (the chat view and the
// danmaku manager read them on the danmaku dispatcher thread), so each is replaced whole under
// a lock and readers get the pointer they can keep.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/api/models.h"

class ZVSessionStore {
 public:
  using GiftCatalog = std::map<std::string, std::shared_ptr<ZVGiftModel>>;

  static ZVSessionStore& sharedInstance();

  std::shared_ptr<ZVUserModel> userModel() const;
  void setUserModel(std::shared_ptr<ZVUserModel> user);
  std::shared_ptr<ZVRoomModel> zvRoomModel() const;
  void setZvRoomModel(std::shared_ptr<ZVRoomModel> room);

  // A snapshot of the catalogue, never null; later rebuilds do not change it.
  std::shared_ptr<const GiftCatalog> giftCatalog() const;
  void setGiftCatalog(GiftCatalog catalog);
  // The gift of that id, or nullptr. Safe from any thread.
  std::shared_ptr<ZVGiftModel> giftForId(const std::string& giftId) const;
  // Rebuilds the catalogue from the list: later gifts replace earlier ones of the same id,
  // gifts without an id are skipped; nullptr or an empty list leave it empty.
  void setGiftList(const ZVModelArray<ZVGiftModel>* gifts);

  // Tests: back to the signed-out state with an empty catalogue.
  void resetForTests();

 private:
  ZVSessionStore() { commonSetup(); }
  void commonSetup();

  mutable std::mutex modelMutex_;
  std::shared_ptr<ZVUserModel> userModel_;
  std::shared_ptr<ZVRoomModel> zvRoomModel_;
  mutable std::mutex catalogMutex_;
  std::shared_ptr<const GiftCatalog> catalog_;
};
