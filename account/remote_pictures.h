#pragma once
// The account screens' one door to remote pictures: loading an avatar into an image view and
// making the picture cache forget and fetch again the addresses of a replaced avatar.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"

namespace zv::account {

// Loads the picture at the address into the view, without a placeholder.
void loadRemotePicture(const std::shared_ptr<platform::ui::ImageView>& view, const std::string& url);
// Removes the cached picture of each address and fetches the valid ones again.
void purgeRemotePictures(const std::vector<std::string>& urls);

}  // namespace zv::account
