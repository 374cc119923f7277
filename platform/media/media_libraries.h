#pragma once
// The media libraries the application calls into, opened at their first use (see
// media_libraries.cpp): a start that plays, encodes and records nothing never loads them.

#include <string>

#include "platform/base/lazy_library.h"

namespace platform::media {

enum class MediaLibrary { Avutil, Avcodec, Avformat, Swscale, Swresample, X264, Yuv };

// The library, opened at its first use.
LazyLibrary& mediaLibrary(MediaLibrary library);

// Opens every media library and looks up every function the application calls in it: what
// plays, encodes or records asks this before it starts, so a missing or broken library refuses
// that action (*error names it and says why) rather than ending the program at its first call.
// The first call loads the libraries: a worker's place, or a moment the user waits anyway.
bool checkMediaLibraries(std::string* error);

}  // namespace platform::media
