#pragma once
// Files the muxers write are created here, never found: the name is opened
// O_CREAT|O_EXCL|O_NOFOLLOW, so a name that anything holds (a file, a folder, a link, dangling or
// not) is refused, nothing at it is followed or truncated, and the file is this process's own
// from its first byte. The muxer writes (and seeks) through an I/O context on the descriptor.

#include <sys/types.h>

#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace avgraph {

// A fresh file at `path` with `mode`, as an I/O context for writing; nullptr, with *error naming
// the file and the cause (and *errorNumber its errno: EEXIST for a name that is held), otherwise.
AVIOContext* openFreshOutputFile(const std::string& path, mode_t mode, std::string* error = nullptr,
                                 int* errorNumber = nullptr);

// The same as the output of a muxer: sets oc->pb (marked as the caller's own I/O). 0, or an
// AVERROR with *error.
int openFreshOutput(AVFormatContext* oc, const std::string& path, mode_t mode, std::string* error = nullptr);

// Flushes and closes an I/O context, whether openFreshOutputFile or libavformat opened it, and
// clears *pb. 0, or the first write or close error (an AVERROR).
int closeOutputFile(AVIOContext** pb);

}  // namespace avgraph
