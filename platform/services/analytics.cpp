/*
 * Keeps the analytics start-up values in one process-wide instance, built on the first call to
 * shared(), behind one mutex. Each setter changes the configuration inside its own lock scope and
 * records the call in the journal only after that lock is released. configuration() returns a copy
 * taken under the lock.
 */
#include "platform/services/analytics.h"

#include "platform/base/log.h"
#include "platform/services/journal.h"

namespace platform::services {

Analytics& Analytics::shared() {
  static Analytics instance;
  return instance;
}

void Analytics::setAppVersion(const std::string& version) {
  {
    std::lock_guard lock(mutex_);
    config_.appVersion = version;
  }
  record("analytics", "set_app_version", version);
}

void Analytics::startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channelId) {
  {
    std::lock_guard lock(mutex_);
    config_.appKey = appKey;
    config_.reportPolicy = reportPolicy;
    config_.channelId = channelId;
    config_.started = true;
  }
  // The journal gets the key only as maskSecret returns it. The policy and the channel are written
  // as given.
  record("analytics", "start",
         "key=" + maskSecret(appKey) + " policy=" + std::to_string(reportPolicy) + " channel=" + channelId);
}

Analytics::Configuration Analytics::configuration() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void Analytics::resetForTests() {
  std::lock_guard lock(mutex_);
  config_ = {};
}

}  // namespace platform::services
