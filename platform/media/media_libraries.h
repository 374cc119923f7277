#pragma once
// The media libraries the application calls into, opened at their first use (see
// media_libraries.cpp): a start that plays, encodes and records nothing never loads them.

#include "platform/base/lazy_library.h"

namespace platform::media {

enum class MediaLibrary { Avutil, Avcodec, Avformat, Swscale, Swresample, X264 };

// The library, opened at its first use.
LazyLibrary& mediaLibrary(MediaLibrary library);

}  // namespace platform::media
