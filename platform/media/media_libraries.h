#pragma once
// The media libraries the application calls into, opened at their first use (see
// media_libraries.cpp): a start that plays, encodes and records nothing never loads them. A
// function of theirs is never called before its library passed its check: a call that reaches
// one that cannot be used is refused and answers a failure (see media_libraries.cpp).

#include <initializer_list>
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
// The same for the libraries an action needs (reading and writing files: Avutil, Avcodec,
// Avformat), so that one it does not need does not refuse it.
bool checkMediaLibraries(std::initializer_list<MediaLibrary> needed, std::string* error);
inline constexpr std::initializer_list<MediaLibrary> kFileLibraries = {MediaLibrary::Avutil, MediaLibrary::Avcodec,
                                                                       MediaLibrary::Avformat};

}  // namespace platform::media
