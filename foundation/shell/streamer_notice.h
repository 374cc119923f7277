#pragma once
// What the streamer must learn of a failure that no screen asked for (a recording not saved to
// the photo library, settings or a sign-in that could not be stored): a toast on the screen in
// front, and the same line in the log. Any thread; the toast is shown on the main thread.

#include <string>

namespace zv {

void tellStreamer(const std::string& text);

// Whether the disk holding `path` is full (or nearly: below a few MB), for the cause of a failed
// write.
bool diskFullAt(const std::string& path);

}  // namespace zv
