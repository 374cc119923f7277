#include "account/remote_pictures.h"

#include <mutex>

namespace zv::account {
namespace {

std::mutex gMutex;
RemotePictureLog gLog;

bool isValidURL(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

void loadRemotePicture(platform::ui::ImageView&, const std::string& url) {
  std::lock_guard lock(gMutex);
  gLog.loaded.push_back(url);
}

void purgeRemotePictures(const std::vector<std::string>& urls) {
  std::lock_guard lock(gMutex);
  for (const auto& url : urls) {
    gLog.removed.push_back(url);
    if (isValidURL(url)) gLog.prefetched.push_back(url);
  }
}

RemotePictureLog remotePictureLog() {
  std::lock_guard lock(gMutex);
  return gLog;
}

void resetRemotePicturesForTests() {
  std::lock_guard lock(gMutex);
  gLog = {};
}

}  // namespace zv::account
