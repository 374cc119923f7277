/*
 * Backs libavformat I/O with a descriptor from an exclusive create. The descriptor sits in a heap
 * FreshFile that the context's read, write and seek callbacks share through its opaque pointer,
 * and closeOutputFile releases both. openFreshOutput hands the context to a muxer as custom I/O.
 */
#include "engine/graph/fresh_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace avgraph {
namespace {

constexpr int kBufferSize = 64 * 1024;

struct FreshFile {
  int fd = -1;
};

// Loops until every byte is written, retrying on EINTR; a write that moves nothing is reported as
// ENOSPC, so the loop cannot spin.
int writeAll(void* opaque, uint8_t* data, int size) {
  const int fd = static_cast<FreshFile*>(opaque)->fd;
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR(ENOSPC);
    done += static_cast<int>(n);
  }
  return done;
}

int readSome(void* opaque, uint8_t* data, int size) {
  const int fd = static_cast<FreshFile*>(opaque)->fd;
  for (;;) {
    const ssize_t n = ::read(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    // End of file is reported as AVERROR_EOF rather than 0.
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
  }
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<FreshFile*>(opaque)->fd;
  // AVSEEK_SIZE asks for the file size without moving; the AVSEEK_FORCE bit is removed before
  // lseek.
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

AVIOContext* openFreshOutputFile(const std::string& path, mode_t mode, std::string* error, int* errorNumber) {
  auto fail = [&](int cause) -> AVIOContext* {
    if (error) *error = "cannot create " + path + ": " + std::strerror(cause);
    if (errorNumber) *errorNumber = cause;
    return nullptr;
  };
  if (errorNumber) *errorNumber = 0;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fail(errno);
  auto* file = new FreshFile{fd};
  auto* buffer = static_cast<unsigned char*>(av_mallocz(kBufferSize));
  AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, 1, file, readSome, writeAll, seekTo) : nullptr;
  // On failure the file just created is closed and unlinked, so no empty file is left at the name.
  if (!pb) {
    av_freep(&buffer);
    ::close(fd);
    ::unlink(path.c_str());
    delete file;
    return fail(ENOMEM);
  }
  pb->seekable = AVIO_SEEKABLE_NORMAL;
  return pb;
}

int openFreshOutput(AVFormatContext* oc, const std::string& path, mode_t mode, std::string* error) {
  int cause = 0;
  oc->pb = openFreshOutputFile(path, mode, error, &cause);
  if (!oc->pb) return AVERROR(cause ? cause : EIO);
  oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  return 0;
}

int closeOutputFile(AVIOContext** pb) {
  if (!pb || !*pb) return 0;
  // A context whose write callback is not writeAll was opened by libavformat and is closed through
  // avio_closep.
  if ((*pb)->write_packet != writeAll) return avio_closep(pb);
  AVIOContext* io = *pb;
  avio_flush(io);
  // The first error wins: a close failure is reported only when the flush left no error.
  int result = io->error;
  auto* file = static_cast<FreshFile*>(io->opaque);
  if (::close(file->fd) != 0 && result >= 0) result = AVERROR(errno);
  delete file;
  av_freep(&io->buffer);
  avio_context_free(pb);
  return result;
}

}  // namespace avgraph
