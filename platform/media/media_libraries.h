#pragma once
// The media libraries the application calls into, opened at their first use (see
// media_libraries.cpp): a start that plays, encodes and records nothing never loads them.

#include <string>

namespace platform::media {

enum class MediaLibrary { Avutil, Avcodec, Avformat, Swscale, Swresample, X264 };

// The library, opened once: its handle, or null with the loader's reason in *error.
void* openMediaLibrary(MediaLibrary library, std::string* error);
// The library's function `name`; ends the program with a message naming the library when the
// library or the function is missing.
void* mediaFunction(MediaLibrary library, const char* name);

}  // namespace platform::media
