// The capture devices' libraries, opened when a function of theirs is first called. Each
// function the application calls is defined here with the library's own declaration and goes to
// the library's function, looked up on its first call; a caller that can go on without the
// library opens it first (deviceLibrary(...).open) and never calls in when that fails.

#include <alsa/asoundlib.h>
#include <libv4l2.h>

#include <fcntl.h>

#include <cstdarg>

#include <cerrno>

#include "platform/base/lazy_library.h"
#include "platform/media/device_libraries.h"

namespace platform::media {

namespace {

constinit LazyLibrary libraries[] = {
    {"libasound.so.2", "sound library"},
    {"libv4l2.so.0", "camera library"},
};

}  // namespace

LazyLibrary& deviceLibrary(DeviceLibrary library) { return libraries[static_cast<int>(library)]; }

}  // namespace platform::media

#define ZV_LAZY(library, result, name, params, args) \
  ZV_LAZY_FUNCTION(platform::media::deviceLibrary(platform::media::DeviceLibrary::library), result, name, params, args)

ZV_LAZY(Alsa, int, snd_pcm_open, (snd_pcm_t **pcm, const char *name, snd_pcm_stream_t stream, int mode), (pcm, name, stream, mode))
ZV_LAZY(Alsa, int, snd_pcm_set_params, (snd_pcm_t *pcm, snd_pcm_format_t format, snd_pcm_access_t access, unsigned int channels, unsigned int rate, int soft_resample, unsigned int latency), (pcm, format, access, channels, rate, soft_resample, latency))
ZV_LAZY(Alsa, int, snd_pcm_close, (snd_pcm_t *pcm), (pcm))
ZV_LAZY(Alsa, int, snd_pcm_prepare, (snd_pcm_t *pcm), (pcm))
ZV_LAZY(Alsa, int, snd_pcm_start, (snd_pcm_t *pcm), (pcm))
ZV_LAZY(Alsa, int, snd_pcm_drop, (snd_pcm_t *pcm), (pcm))
ZV_LAZY(Alsa, int, snd_pcm_wait, (snd_pcm_t *pcm, int timeout), (pcm, timeout))
ZV_LAZY(Alsa, snd_pcm_sframes_t, snd_pcm_readi, (snd_pcm_t *pcm, void *buffer, snd_pcm_uframes_t size), (pcm, buffer, size))
ZV_LAZY(Alsa, int, snd_pcm_recover, (snd_pcm_t *pcm, int err, int silent), (pcm, err, silent))
ZV_LAZY(Alsa, const char *, snd_strerror, (int errnum), (errnum))
ZV_LAZY(Alsa, int, snd_lib_error_set_handler, (snd_lib_error_handler_t handler), (handler))

ZV_LAZY(V4l2, int, v4l2_close, (int fd), (fd))
ZV_LAZY(V4l2, ssize_t, v4l2_read, (int fd, void *buffer, size_t n), (fd, buffer, n))

// The two variadic ones take one optional argument each: the mode of an open that creates, and
// the ioctl's argument.
extern "C" int v4l2_open(const char *file, int oflag, ...) {
  using Open = int (*)(const char *, int, ...);
  static const auto real = reinterpret_cast<Open>(
      platform::media::deviceLibrary(platform::media::DeviceLibrary::V4l2).function("v4l2_open"));
  va_list list;
  va_start(list, oflag);
  const mode_t mode = (oflag & O_CREAT) ? static_cast<mode_t>(va_arg(list, unsigned int)) : 0;
  va_end(list);
  if (!real) {  // refused: the library cannot be used
    errno = ENOSYS;
    return -1;
  }
  return real(file, oflag, mode);
}

extern "C" int v4l2_ioctl(int fd, unsigned long int request, ...) {
  using Ioctl = int (*)(int, unsigned long int, ...);
  static const auto real = reinterpret_cast<Ioctl>(
      platform::media::deviceLibrary(platform::media::DeviceLibrary::V4l2).function("v4l2_ioctl"));
  va_list list;
  va_start(list, request);
  void *argument = va_arg(list, void *);
  va_end(list);
  if (!real) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd, request, argument);
}
