#pragma once
// Opens a file as a movie with libavformat under a deadline and reads its picture size and
// duration; shared by the movie player and the photo library's compatibility check. A file is
// not playable while the media libraries cannot be used: the error then names the library.

#include <string>

struct AVFormatContext;

namespace platform::services {

struct MovieProbe {
  bool loaded = false;
  std::string error;  // why it did not open
  int width = 0, height = 0;
  double duration = 0;
};

// With `keep`, a file that opened as a movie is handed over open (*keep, the caller closes it)
// rather than closed, so that its pictures are read without a second open; the deadline ends
// with the probe.
MovieProbe probeMovie(const std::string& path, double timeoutSeconds, AVFormatContext** keep = nullptr);

}  // namespace platform::services
