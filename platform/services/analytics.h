#pragma once
// The usage-analytics client: it is given the application version, then started with an
// application key, a reporting policy and a channel id. It sends nothing; it keeps what it
// was told (and records it in the journal) so that the start-up can be checked.

#include <mutex>
#include <string>

namespace platform::services {

class Analytics {
 public:
  static Analytics& shared();

  void setAppVersion(const std::string& version);
  void startWithAppKey(const std::string& appKey, int reportPolicy, const std::string& channelId);

  struct Configuration {
    std::string appVersion;
    std::string appKey;
    int reportPolicy = 0;
    std::string channelId;
    bool started = false;
  };
  Configuration configuration() const;

  void resetForTests();

 private:
  Analytics() = default;
  mutable std::mutex mutex_;
  Configuration config_;
};

}  // namespace platform::services
