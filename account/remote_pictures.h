#pragma once
// The account screens' one door to remote pictures: loading an avatar into an image view and
// making the cache forget and fetch again the addresses of a replaced avatar. The shared
// remote-image loader has not landed yet, so this keeps the addresses it was asked about and
// loads nothing; when the loader lands, these two functions call it and nothing else changes.

#include <string>
#include <vector>

#include "platform/ui/image_view.h"

namespace zv::account {

// Loads the picture at the address into the view, without a placeholder.
void loadRemotePicture(platform::ui::ImageView& view, const std::string& url);
// Removes the cached picture of each address and fetches the valid ones again.
void purgeRemotePictures(const std::vector<std::string>& urls);

// What was asked so far, in order (tests).
struct RemotePictureLog {
  std::vector<std::string> loaded, removed, prefetched;
};
RemotePictureLog remotePictureLog();
void resetRemotePicturesForTests();

}  // namespace zv::account
