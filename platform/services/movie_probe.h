#pragma once
// Opens a file as a movie with libavformat under a deadline and reads its picture size and
// duration; shared by the movie player and the photo library's compatibility check.

#include <string>

namespace platform::services {

struct MovieProbe {
  bool loaded = false;
  std::string error;  // why it did not open
  int width = 0, height = 0;
  double duration = 0;
};

MovieProbe probeMovie(const std::string& path, double timeoutSeconds);

}  // namespace platform::services
