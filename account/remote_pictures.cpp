/*
 * Wraps the shared remote image loader for the account screens, so all avatar loading and cache
 * purging go through one place.
 */
#include "account/remote_pictures.h"

#include "platform/ui/remote_image_loader.h"

namespace zv::account {

using platform::ui::RemoteImageLoader;

void loadRemotePicture(const std::shared_ptr<platform::ui::ImageView>& view, const std::string& url) {
  RemoteImageLoader::shared().loadInto(view, url, nullptr);
}

void purgeRemotePictures(const std::vector<std::string>& urls) {
  auto& loader = RemoteImageLoader::shared();
  for (const auto& url : urls) {
    // The cache entry is removed before any prefetch, so the prefetch cannot be answered from the
    // old picture.
    loader.remove(url);
    // The same address now holds the new picture.
    if (RemoteImageLoader::isRemoteURL(url)) loader.prefetch(url, {.retryFailed = true});
  }
}

}  // namespace zv::account
