#include "engine/recorder/recorder_utils.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/recorder/recorder_log.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/store/directories.h"
#include "platform/store/file_writer.h"

namespace fs = std::filesystem;

namespace {
std::mutex gDirMutex;
std::string gRecordingsDir;

int64_t settingMs(const char* key, int64_t fallback) {
  int64_t v = platform::Settings::integer(key, fallback);
  return v > 0 ? v : fallback;
}


// Lexically normalised absolute path with symbolic links of the existing part resolved.
fs::path resolved(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(path), ec);
  if (ec) return {};
  p = p.lexically_normal();
  fs::path r = fs::weakly_canonical(p, ec);
  if (ec) return p;
  return r;
}

bool isUnder(const fs::path& child, const fs::path& root) {
  auto c = child.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++c) {
    if (r->empty()) continue;  // trailing separator of the root
    if (c == child.end() || *c != *r) return false;
  }
  return true;
}
}  // namespace

int64_t x_utils_configWaitMs() { return settingMs("recorder.config_wait_ms", 5000); }
// A camera can take seconds to give its first picture, more on a machine a game keeps busy.
int64_t x_utils_cameraStartMs() { return 15000; }
int64_t x_utils_configDeadlineMs(int64_t startMs, int64_t firstPictureMs, bool cameraStarting) {
  const int64_t afterPicture = firstPictureMs > 0 ? std::max(startMs, firstPictureMs) + x_utils_configWaitMs() : 0;
  if (!cameraStarting) return firstPictureMs > 0 ? afterPicture : startMs + x_utils_configWaitMs();
  // The engine is starting: its first encode, on a loaded machine, may take as long as a camera's
  // start, and gets the same bound.
  return std::max(afterPicture, startMs + std::max(x_utils_configWaitMs(), x_utils_cameraStartMs()));
}
int64_t x_utils_ioTimeoutMs() { return settingMs("recorder.io_timeout_ms", 10000); }
int64_t x_utils_writeTimeoutMs() { return settingMs("recorder.write_timeout_ms", 2500); }
int64_t x_utils_maxInterleaveMs() { return settingMs("recorder.max_interleave_ms", 500); }
int64_t x_utils_stallMs() {
  return static_cast<int64_t>(1000 * platform::Settings::number("recorder.stall_seconds", 5.0));
}
double x_utils_sendBufferSeconds() {
  const double v = platform::Settings::number("recorder.send_buffer_seconds", 2.0);
  return v > 0 ? v : 2.0;
}
int64_t x_utils_splitDurationMs() { return settingMs("recorder.split_duration_ms", 1800000); }
// 0 is a value of its own (record until the disk is full), not "use the default".
int64_t x_utils_minFreeBytes() { return platform::Settings::integer("recorder.min_free_bytes", 300LL * 1024 * 1024); }

void x_utils_setRecordingsDirectory(const std::string& dir) {
  std::lock_guard lock(gDirMutex);
  gRecordingsDir = dir;
}

std::string x_utils_recordingsDirectory(std::string* why) {
  std::string dir;
  {
    std::lock_guard lock(gDirMutex);
    dir = gRecordingsDir;
  }
  if (dir.empty()) dir = platform::Settings::string("recorder.recordings_dir");
  if (dir.empty()) return platform::AppDirectories::documents(why);
  // A folder the streamer names is held to the data folder's rule: this user's alone.
  std::string error;
  if (platform::store::makePrivateFolder(dir, &error)) return dir;
  XREC_FAIL("the recordings folder cannot be used: %s", error.c_str());
  if (why) *why = error;
  return {};
}

std::string x_utils_pathInRecordings(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  const std::string folder = x_utils_recordingsDirectory();
  if (folder.empty()) return {};
  fs::path root = resolved(folder);
  fs::path p = resolved(path);
  if (root.empty() || p.empty() || !isUnder(p, root)) return {};
  std::string out = p.string();
  // Keep the caller's trailing "/" : it is what marks a directory.
  if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

int x_utils_createDirs(const std::string& path, std::string* why) {
  std::string inside = x_utils_pathInRecordings(path);
  if (inside.empty()) {
    XREC_FAIL("refusing to create directories outside the recordings directory");
    if (why) *why = path + " is not inside a recordings folder that can be used";
    return -1;
  }
  // The recordings directory is made (private) by x_utils_pathInRecordings; every folder below
  // it is made or checked the same way, so no folder on the way is one that others can change.
  const std::string root = resolved(x_utils_recordingsDirectory()).string();
  std::string p = inside;
  if (p.back() != '/') p += '/';
  for (size_t i = root.size() + 1; i < p.size(); ++i) {
    if (p[i] != '/') continue;
    std::string error;
    if (!platform::store::makePrivateFolder(p.substr(0, i), &error)) {
      XREC_FAIL("%s", error.c_str());
      if (why) *why = error;
      return -1;
    }
  }
  return 0;
}

int x_utils_isFileExist(const std::string& path) {
  // Anything at the name holds it: a link, dangling or not, too.
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? 1 : 0;
}

int x_utils_removeFile(const std::string& path) {
  if (x_utils_pathInRecordings(path).empty()) {
    XREC_FAIL("refusing to remove a file outside the recordings directory");
    return -1;
  }
  if (std::remove(path.c_str()) != 0) {
    XREC_FAIL("remove file :%s error ", path.c_str());
    return -1;
  }
  XREC_LOG("remove file :%s ", path.c_str());
  return 0;
}

int x_utils_is_network(const std::string& path) {
  bool net = path.rfind("rtmp://", 0) == 0 || path.rfind("http://", 0) == 0;
  return net ? 1 : 0;
}

bool x_utils_isDirectoryPath(const std::string& path) {
  if (path.empty()) return false;
  if (path.back() == '/') return true;
  size_t slash = path.find_last_of('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return last.find('.') == std::string::npos;
}

int x_utils_create_filename(const std::string& directory, std::string* out) {
  if (!out) {
    XREC_FAIL("strFileName is null");
    return -1;
  }
  std::string dir = directory;
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::time_t now = std::time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  char name[64];
  std::snprintf(name, sizeof name, "zolvi-%04d-%02d-%02d-%02d-%02d-%02d.mp4", lt.tm_year + 1900,
                lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  *out = dir + name;
  return 0;
}

int64_t x_utils_getFreeDiskSizeAt(const std::string& path) {
  // Measure the nearest existing ancestor: the recordings directory may not exist yet.
  fs::path p = fs::path(path);
  std::error_code ec;
  while (!p.empty() && !fs::exists(p, ec)) {
    fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  struct statvfs st;
  if (::statvfs(p.empty() ? "/" : p.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bsize) * static_cast<int64_t>(st.f_bavail);
}

int64_t x_utils_getFreeDiskSize() { return x_utils_getFreeDiskSizeAt(x_utils_recordingsDirectory()); }

int x_utils_checkFreeDisk() {
  int64_t free = x_utils_getFreeDiskSize();
  if (free < 0) return 1;
  return free < x_utils_minFreeBytes() ? -1 : 1;
}

std::string x_utils_maskUrl(const std::string& url) { return platform::maskUrl(url); }

bool x_utils_isKeyFrame(const uint8_t* data, size_t size) {
  if (!data) return false;
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if ((data[i + 3] & 31) == 5) return true;
      i += 2;
    }
  }
  return false;
}

int64_t x_utils_nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
