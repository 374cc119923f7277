#pragma once
// The process-wide registry of chat senders, keyed by uid: how many of the sender's rows the
// lists hold, whether the sender is a room manager, and whether the streamer hid the sender.
// Its users (chat view, user popups, the assistant's gift pane) call it on the main thread
// only, so it has no lock.

#include <map>
#include <memory>
#include <optional>
#include <string>

class zvDanmakuManagerModel {
 public:
  zvDanmakuManagerModel(int64_t danmakuNumber, bool isManager) : danmakuNumber(danmakuNumber), isManager(isManager) {}
  static std::shared_ptr<zvDanmakuManagerModel> initWithDanmakuNumber(int64_t number, bool isManager) {
    return std::make_shared<zvDanmakuManagerModel>(number, isManager);
  }

  int64_t danmakuNumber = 0;
  bool isManager = false;
};

class zvDanmukuManagerDictionary {
 public:
  using Uid = std::optional<std::string>;

  static zvDanmukuManagerDictionary& sharedInstance();

  // A known uid counts one more row and takes the flag; a new one starts at 1. Nothing for a
  // missing uid.
  void addOrUpdateRecordWithSuid(const Uid& suid, bool isManager);
  // One row less (never below 0); the record goes at 0.
  void removeRecordWithSuid(const Uid& suid);
  bool isManagerForRecordWithSuid(const Uid& suid) const;
  bool isHiddenForRecordWithSuid(const Uid& suid) const;
  void setHiddenForRecordWithSuid(const Uid& suid, bool isHidden);
  void removeAllRecords();

  const std::map<std::string, std::shared_ptr<zvDanmakuManagerModel>>& recordDict() const { return recordDict_; }
  const std::map<std::string, bool>& hideRecordDict() const { return hideRecordDict_; }

 private:
  zvDanmukuManagerDictionary() = default;
  std::map<std::string, std::shared_ptr<zvDanmakuManagerModel>> recordDict_;
  std::map<std::string, bool> hideRecordDict_;
};
