#pragma once
// Models and keys of the screens above that the API layer fills or reads: the RTMP address
// list, the portrait-live categories and the lottery set-up dictionary.

#include "foundation/api/models.h"

// One push address of the RTMP list.
class ZVRtmpModel {
 public:
  std::string rtmpId;
  std::string rtmpUrl;
};

// The "get_rtmplist" answer. `array` is not part of the answer: the live-session controller
// fills it from `list`, in the list's order.
class ZVRtmpsModel : public ZVJSONModel {
  ZV_JSON_MODEL_CLASS()
 public:
  ZVText fms_val;
  ZVDict list;  // address id -> push address, in the answer's order
  std::vector<std::shared_ptr<ZVRtmpModel>> array;
};

class ZVPortraitLiveCategoryModel : public ZVJSONModel {
  ZV_JSON_MODEL_CLASS()
 public:
  ZVText cate_id;
  ZVShown short_name;
  ZVShown tag_name;
  ZVText tag_id;
  ZVText icon_url;
  ZVText pic_url;
};

// Keys of the lottery set-up dictionary (stored under "CHOUJIANG_SET" + uid).
namespace ZVLotterySetupKey {
inline constexpr const char* kStartTime = "startTime";
inline constexpr const char* kEndTime = "endTime";
inline constexpr const char* kNeedJD = "needJD";
inline constexpr const char* kNeedJB = "needJB";
inline constexpr const char* kJDNum = "jdNum";
inline constexpr const char* kJBNum = "jbNum";
inline constexpr const char* kCanRepeat = "canRepeat";
inline constexpr const char* kNeedMsg = "needMsg";
inline constexpr const char* kMsgType = "msgType";
inline constexpr const char* kMsgArray = "msgArray";
}  // namespace ZVLotterySetupKey
