#pragma once
// The usage-click log: click records queued in the preferences under "PUSHCLICK_DATA" and
// uploaded as one JSON batch at 20 records and on a 60-second timer. A click made while an
// upload is in flight ("PUSHCLICK_LOCK") is dropped; nothing is recorded against a test host.
// The queue is bounded ("api.click_queue_limit"): past it the oldest records go.
// Main thread only.

#include <optional>
#include <string>

#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"

class ZVClickLog {
 public:
  using OptText = std::optional<std::string>;

  // (page, event, page time or nothing): no room id, "e" = "0".
  static void addClickObject(const std::string& u, const std::string& p, const OptText& pt);
  // (page, event, page time or nothing, room id or nothing): "e" = "0".
  static void addClickObject(const std::string& u, const std::string& p, const OptText& pt, const OptText& rid);
  // (page, event, page time or nothing, extra object, room id or nothing).
  static void addClickObject(const std::string& u, const std::string& p, const OptText& pt,
                             const platform::Json& e, const OptText& rid);

  // Uploads the queue unless an upload is in flight or the queue is empty.
  static void clickPush();
  // At launch: empties the queue and releases the lock.
  static void initClickDataWhenAppDidFinishLaunching();
  // The repeating upload timer of the main run loop ("api.click_upload_interval_seconds").
  static platform::dispatch::Timer startUploadTimer();
};
