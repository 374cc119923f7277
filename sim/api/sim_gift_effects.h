#pragma once
// The simulated platform's effect gifts: the frames of the full-screen effects below
// "pic/effect/<gift id>_<1..3>.png", and the catalogue's gifts for the gift script (a rocket
// without frame addresses, a paid gift without an effect).

#include <string>

#include "platform/base/settings.h"

namespace zvsim {

bool isEffectFramePath(const std::string& path);
// PNG bytes of the frame the path names: a rocket for gift "3" and "4", else a plane.
std::string effectFramePicture(const std::string& path);
// Gives every effect gift of the catalogue (ef not 0) its three frame addresses, except the
// gifts made to have none, and adds the script's extra gifts.
void addEffectGifts(platform::Json& gifts, const std::string& pictureBase);

}  // namespace zvsim
