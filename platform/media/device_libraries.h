#pragma once
// The capture devices' libraries (ALSA for the microphone, libv4l2 for cameras), opened at their
// first use as the media libraries are (see device_libraries.cpp): a start that captures nothing
// never maps them.

#include "platform/base/lazy_library.h"

namespace platform::media {

enum class DeviceLibrary { Alsa, V4l2 };

LazyLibrary& deviceLibrary(DeviceLibrary library);

}  // namespace platform::media
