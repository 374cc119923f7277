// Cameras behind V4L2, read through libv4l2 (which converts the device's own format to planar
// 4:2:0 for us); each frame is then interleaved into NV12. Devices come from
// "camera.v4l2_devices": [{"path": "/dev/video0", "position": 1, ...capabilities}].

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/camera_device.h"
#include "platform/media/device_libraries.h"

namespace platform::media {

CameraDevice::Capabilities capabilitiesFromSettings(const Json& entry);

namespace {

// A capture device read with plain read calls through libv4l2: open settles a size with the
// driver, and each produceFrame waits for one planar 4:2:0 frame and writes it into the caller's
// NV12 buffer. The mutex keeps open and close from racing a frame read.
class V4L2Camera : public CameraDevice {
 public:
  V4L2Camera(Capabilities caps, std::string path) : CameraDevice(std::move(caps)), path_(std::move(path)) {}
  ~V4L2Camera() override { close(); }

  // Probes the node without keeping it open: true only if it opens and reports the video-capture
  // capability.
  static bool present(const std::string& path) {
    int fd = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    v4l2_capability cap{};
    bool ok = v4l2_ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
              (cap.capabilities & V4L2_CAP_VIDEO_CAPTURE);
    v4l2_close(fd);
    return ok;
  }

  bool open(int width, int height) override {
    std::lock_guard guard(mutex_);
    // A second open at the same requested size keeps the open device; any other size closes and
    // reopens. width_ and height_ hold the driver's size, which can differ from the request, and
    // then even the same request reopens.
    if (fd_ >= 0 && width == width_ && height == height_) return true;
    closeLocked();
    fd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK);
    if (fd_ < 0) {
      logf("[camera] cannot open %s", path_.c_str());
      return false;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = unsigned(width);
    format.fmt.pix.height = unsigned(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUV420;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // S_FMT may adjust the format; a device that, even with libv4l2's conversion, does not report
    // planar 4:2:0 is closed and refused.
    if (v4l2_ioctl(fd_, VIDIOC_S_FMT, &format) != 0 ||
        format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUV420) {
      logf("[camera] %s cannot deliver planar 4:2:0", path_.c_str());
      closeLocked();
      return false;
    }
    width_ = int(format.fmt.pix.width);
    height_ = int(format.fmt.pix.height);
    // One whole frame at the driver's size: 640x480 needs 307200 luma bytes plus two 76800-byte
    // chroma planes, 460800 bytes.
    planar_.resize(size_t(width_) * size_t(height_) * 3 / 2);
    return true;
  }

  void close() override {
    std::lock_guard guard(mutex_);
    closeLocked();
  }

  // Returns false, leaving the frame untouched, when closed, when the target is not NV12, on a
  // select timeout or error, or on a short read; the two numeric arguments are unused.
  bool produceFrame(PixelBuffer& frame, uint64_t, double) override {
    std::lock_guard guard(mutex_);
    if (fd_ < 0 || !frame.isNV12()) return false;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd_, &set);
    timeval timeout{1, 0};  // a stalled device never holds the capture thread for long
    if (select(fd_ + 1, &set, nullptr, nullptr, &timeout) <= 0) return false;
    ssize_t n = v4l2_read(fd_, planar_.data(), planar_.size());
    if (n < ssize_t(planar_.size())) return false;
    // The device's size may differ from the preset's: copy what overlaps onto black.
    const int w = std::min(width_, frame.width()), h = std::min(height_, frame.height());
    // When the device's picture is smaller in either direction, the whole target is first filled
    // with zero luma and neutral chroma (128). E.g. 640x480 into 1280x720 copies the top-left
    // 640x480 and leaves the rest black.
    if (w < frame.width() || h < frame.height()) {
      std::memset(frame.planeData(0), 0, frame.bytesPerRow(0) * size_t(frame.planeHeight(0)));
      std::memset(frame.planeData(1), 128, frame.bytesPerRow(1) * size_t(frame.planeHeight(1)));
    }
    const uint8_t* y = planar_.data();
    const uint8_t* u = y + size_t(width_) * size_t(height_);
    // V follows U, each a quarter-size plane at the device's size: (width/2)*(height/2) bytes.
    const uint8_t* v = u + size_t(width_ / 2) * size_t(height_ / 2);
    for (int row = 0; row < h; ++row)
      std::memcpy(frame.planeData(0) + size_t(row) * frame.bytesPerRow(0),
                  y + size_t(row) * size_t(width_), size_t(w));
    // NV12's second plane interleaves U and V per 2x2 block, so each of the h/2 rows takes w/2
    // pairs from the same row of the separate U and V planes.
    for (int row = 0; row < h / 2; ++row) {
      uint8_t* line = frame.planeData(1) + size_t(row) * frame.bytesPerRow(1);
      for (int col = 0; col < w / 2; ++col) {
        line[2 * col] = u[size_t(row) * size_t(width_ / 2) + size_t(col)];
        line[2 * col + 1] = v[size_t(row) * size_t(width_ / 2) + size_t(col)];
      }
    }
    // Only the matrix tag follows the device's configured capability; the samples are copied as
    // they come.
    frame.setColorMatrix(caps_.bt709 ? YCbCrMatrix::ITU_R_709 : YCbCrMatrix::ITU_R_601);
    return true;
  }

 private:
  // Callers hold mutex_; when already closed it only leaves fd_ at -1.
  void closeLocked() {
    if (fd_ >= 0) v4l2_close(fd_);
    fd_ = -1;
  }

  std::string path_;
  std::mutex mutex_;
  int fd_ = -1;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> planar_;
};

}  // namespace

// Returns no devices when the setting is not a non-empty array or libv4l2 cannot be loaded
// (logged); otherwise one camera per valid entry whose node passes the probe, in the setting's
// order, with duplicate paths not merged.
std::vector<CameraDeviceRef> openV4L2Cameras(const Json& configured) {
  std::vector<CameraDeviceRef> devices;
  if (!configured.is_array() || configured.empty()) return devices;
  std::string missing;
  if (!deviceLibrary(DeviceLibrary::V4l2).open(&missing)) {
    logf("[camera] %s", deviceLibrary(DeviceLibrary::V4l2).describeFailure(missing).c_str());
    return devices;
  }
  for (const auto& entry : configured) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) continue;
    const std::string path = entry["path"].get<std::string>();
    // Only device nodes: the setting must not point the reader at arbitrary files.
    if (path.rfind("/dev/video", 0) != 0 || path.find("..") != std::string::npos) continue;
    // Entries whose node is absent or not a capture device are skipped without a log line.
    if (!V4L2Camera::present(path)) continue;
    devices.push_back(std::make_shared<V4L2Camera>(capabilitiesFromSettings(entry), path));
  }
  return devices;
}

}  // namespace platform::media
