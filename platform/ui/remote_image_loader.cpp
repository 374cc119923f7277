#include "platform/ui/remote_image_loader.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/http_client.h"
#include "platform/store/directories.h"
#include "platform/store/file_util.h"

namespace platform::ui {
namespace {

std::unique_ptr<RemoteImageLoader>& sharedSlot() {
  static std::unique_ptr<RemoteImageLoader> loader;
  return loader;
}

int64_t nowNanos() { return dispatch::now().count(); }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// The picture's pixel size from its header, without decoding it.
bool pictureSize(const std::vector<uint8_t>& b, int64_t* w, int64_t* h, std::string* kind) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 24 && std::equal(png, png + 8, b.begin())) {
    if (std::string(b.begin() + 12, b.begin() + 16) != "IHDR") return false;
    *w = be32(&b[16]);
    *h = be32(&b[20]);
    *kind = "png";
    return true;
  }
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    *kind = "jpeg";
    size_t i = 2;
    while (i + 4 <= b.size()) {
      if (b[i] != 0xFF) return false;
      uint8_t marker = b[i + 1];
      if (marker == 0xFF) { ++i; continue; }
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { i += 2; continue; }
      size_t len = be16(&b[i + 2]);
      if (len < 2) return false;
      bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        if (i + 9 > b.size()) return false;
        *h = be16(&b[i + 5]);
        *w = be16(&b[i + 7]);
        return true;
      }
      if (marker == 0xDA || marker == 0xD9) return false;  // image data before any frame header
      i += 2 + len;
    }
    return false;
  }
  return false;
}

std::vector<uint8_t> toBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A file of the cache as read, with what tells it from a file written over it since.
struct CacheFile {
  std::vector<uint8_t> bytes;
  struct stat status {};
};

// On the disk queue. None when the file is missing or cannot be read (a crash may leave it cut
// short or not a picture at all, which its decode finds; half-written files under their
// temporary names are never read).
std::shared_ptr<const CacheFile> readCacheFile(const std::string& path) {
  auto file = std::make_shared<CacheFile>();
  if (path.empty() || ::stat(path.c_str(), &file->status) != 0 || !S_ISREG(file->status.st_mode)) return nullptr;
  auto bytes = store::readWholeFile(path);
  if (!bytes) return nullptr;
  file->bytes = toBytes(*bytes);
  return file;
}

struct BeforeDecode {
  std::mutex mu;
  std::function<void(const std::vector<uint8_t>&)> hook;
};
BeforeDecode& beforeDecode() {
  static auto* before = new BeforeDecode;
  return *before;
}

// Any thread: null unless the bytes are a picture within every bound.
ImagePtr decodePicture(const std::vector<uint8_t>& bytes, const DecodeLimits& limits) {
  std::function<void(const std::vector<uint8_t>&)> hook;
  {
    std::lock_guard lock(beforeDecode().mu);
    hook = beforeDecode().hook;
  }
  if (hook) hook(bytes);
  if (!checkPictureBytes(bytes, limits.maxBytes, limits.maxPixels).empty()) return nullptr;
  return Image::fromData(bytes, 1.0, limits);
}

// A cache file that did not decode goes, so that no later read pays for it again; not when
// it has been written over since it was read.
void forgetCacheFile(const std::string& path, const struct stat& read) {
  RemoteImageLoader::diskQueue().async([path, read] {
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0 || now.st_dev != read.st_dev || now.st_ino != read.st_ino ||
        now.st_size != read.st_size || now.st_mtim.tv_sec != read.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != read.st_mtim.tv_nsec)
      return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
  });
}

// Oldest files first until the folder is within its bound.
void trimFolder(const std::string& dir, uintmax_t bound) {
  namespace fs = std::filesystem;
  std::error_code ec;
  struct File {
    fs::path path;
    uintmax_t size;
    fs::file_time_type time;
  };
  std::vector<File> files;
  uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec)) continue;
    File f{e.path(), e.file_size(ec), e.last_write_time(ec)};
    total += f.size;
    files.push_back(std::move(f));
  }
  if (total <= bound) return;
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.time < b.time; });
  for (const auto& f : files) {
    if (total <= bound) break;
    if (fs::remove(f.path, ec)) total -= f.size;
  }
}

}  // namespace

dispatch::Queue RemoteImageLoader::diskQueue() {
  // One for the process: a read that follows a write or a removal of the same file (by any
  // loader, a restarted one too) sees it.
  static auto* queue = new dispatch::Queue(dispatch::Queue::serial("remote-images.disk"));
  return *queue;
}

void RemoteImageLoader::setBeforeDecodeForTests(std::function<void(const std::vector<uint8_t>&)> hook) {
  std::lock_guard lock(beforeDecode().mu);
  beforeDecode().hook = std::move(hook);
}

std::string checkPictureBytes(const std::vector<uint8_t>& bytes, size_t maxBytes, int64_t maxPixels) {
  if (bytes.empty()) return "empty picture";
  if (bytes.size() > maxBytes) return "picture too large (" + std::to_string(bytes.size()) + " bytes)";
  int64_t w = 0, h = 0;
  std::string kind;
  if (!pictureSize(bytes, &w, &h, &kind)) return "not a PNG or JPEG picture";
  if (w <= 0 || h <= 0) return "picture without size";
  if (w > maxPixels / h) return "picture too large (" + std::to_string(w) + "x" + std::to_string(h) + ")";
  return "";
}

RemoteImageLimits RemoteImageLimits::fromSettings() {
  RemoteImageLimits l;
  auto size = [](const char* key, size_t fallback) {
    int64_t v = Settings::integer(key, static_cast<int64_t>(fallback));
    return v > 0 ? static_cast<size_t>(v) : fallback;
  };
  l.maxBytes = size("ui.remote_images.max_bytes", l.maxBytes);
  l.maxPixels = static_cast<int64_t>(size("ui.remote_images.max_pixels", static_cast<size_t>(l.maxPixels)));
  l.memoryBytes = size("ui.remote_images.memory_bytes", l.memoryBytes);
  l.diskBytes = size("ui.remote_images.disk_bytes", l.diskBytes);
  double backoff = Settings::number("ui.remote_images.retry_backoff_seconds", l.retryBackoffSeconds);
  if (backoff >= 0) l.retryBackoffSeconds = backoff;
  double timeout = Settings::number("ui.remote_images.timeout_seconds", l.timeoutSeconds);
  if (timeout > 0) l.timeoutSeconds = timeout;
  return l;
}

RemoteImageLoader& RemoteImageLoader::shared() {
  auto& slot = sharedSlot();
  if (!slot) {
    // Without a caches folder that can be used, pictures are kept in memory only.
    const std::string caches = AppDirectories::caches();
    slot = std::make_unique<RemoteImageLoader>(caches.empty() ? std::string() : caches + "/remote-images",
                                               RemoteImageLimits::fromSettings());
  }
  return *slot;
}

void RemoteImageLoader::resetSharedForTests() { sharedSlot().reset(); }

RemoteImageLoader::RemoteImageLoader(std::string cacheDir, RemoteImageLimits limits)
    : cacheDir_(std::move(cacheDir)),
      limits_(limits),
      http_(std::make_unique<net::HttpClient>(net::HttpDelivery{},
                                              net::HttpLimits{limits.downloadsPerSite, limits.downloads})),
      alive_(std::make_shared<bool>(true)) {}

RemoteImageLoader::~RemoteImageLoader() {
  *alive_ = false;
  http_.reset();  // drops completions not yet delivered
}

bool RemoteImageLoader::isRemoteURL(const std::string& text) {
  return startsWith(text, "http://") || startsWith(text, "https://");
}

// ---- cache ----

ImagePtr RemoteImageLoader::memoryImage(const std::string& key) const {
  auto it = memory_.find(key);
  if (it == memory_.end()) return nullptr;
  uses_.splice(uses_.end(), uses_, it->second.use);
  return it->second.image;
}

ImagePtr RemoteImageLoader::cachedImage(const std::string& key) {
  if (ImagePtr image = memoryImage(key)) return image;
  std::shared_ptr<const CacheFile> file;
  const std::string path = diskPath(key);
  diskQueue().sync([&] { file = readCacheFile(path); });
  if (!file) return nullptr;
  ImagePtr image = decodePicture(file->bytes, limits_.decode());
  if (!image) {
    forgetCacheFile(path, file->status);
    return nullptr;
  }
  remember(key, image);
  return image;
}

void RemoteImageLoader::store(const ImagePtr& image, const std::string& key, bool toDisk) {
  if (!image) return;
  remember(key, image);
  failedAt_.erase(key);
  if (toDisk) writeDisk(key, std::make_shared<const std::vector<uint8_t>>(image->pngData()));
}

void RemoteImageLoader::remove(const std::string& key) {
  auto it = memory_.find(key);
  if (it != memory_.end()) {
    memoryCost_ -= it->second.cost;
    uses_.erase(it->second.use);
    memory_.erase(it);
  }
  failedAt_.erase(key);
  diskQueue().async([path = diskPath(key)] {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  });
  auto flight = inFlight_.find(key);
  if (flight == inFlight_.end() || flight->second.options.uncached) return;
  // The fetch under way may bring the old picture back: its answer is dropped, and whoever
  // still waits is served by a new download.
  dequeue(flight->second);
  if (flight->second.shownTo == 0) {
    for (const auto& waiter : flight->second.waiters) handles_.erase(waiter.first);
    inFlight_.erase(flight);
    return;
  }
  flight->second.id = nextFlight_++;
  startDownload(key);
}

void RemoteImageLoader::clearMemory() {
  memory_.clear();
  uses_.clear();
  memoryCost_ = 0;
}

std::string RemoteImageLoader::diskPath(const std::string& key) const {
  if (cacheDir_.empty()) return {};
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), static_cast<gssize>(key.size()));
  std::string name(digest);
  g_free(digest);
  return cacheDir_ + "/" + name;
}

void RemoteImageLoader::remember(const std::string& key, const ImagePtr& image) {
  size_t cost = static_cast<size_t>(std::max(1, image->pixelWidth())) * static_cast<size_t>(std::max(1, image->pixelHeight())) * 4;
  if (cost > limits_.memoryBytes) return;
  auto it = memory_.find(key);
  if (it != memory_.end()) {
    memoryCost_ -= it->second.cost;
    uses_.splice(uses_.end(), uses_, it->second.use);
    it->second.image = image;
    it->second.cost = cost;
  } else {
    memory_.emplace(key, Entry{image, cost, uses_.insert(uses_.end(), key)});
  }
  memoryCost_ += cost;
  while (memoryCost_ > limits_.memoryBytes) {
    auto oldest = memory_.find(uses_.front());
    memoryCost_ -= oldest->second.cost;
    uses_.pop_front();
    memory_.erase(oldest);
  }
}

void RemoteImageLoader::writeDisk(const std::string& key, std::shared_ptr<const std::vector<uint8_t>> bytes) {
  if (cacheDir_.empty() || bytes->empty() || bytes->size() > limits_.diskBytes) return;
  // Named by a digest: the key (an address) goes into no path and, on failure, only into the log.
  diskQueue().async([dir = cacheDir_, path = diskPath(key), bound = limits_.diskBytes, key, bytes] {
    std::string error;
    if (!store::makeDirectories(dir, 0700, &error) ||
        !store::writeFileReplacing(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                   0600, &error)) {
      logf("[images] cannot keep %s on disk: %s", key.c_str(), error.c_str());
      return;
    }
    trimFolder(dir, bound);
  });
}

// ---- downloads ----

bool RemoteImageLoader::refused(const std::string& url, bool retryFailed) const {
  auto it = failedAt_.find(url);
  if (it == failedAt_.end()) return false;
  if (!retryFailed) return true;
  return nowNanos() - it->second < dispatch::secondsToNanos(limits_.retryBackoffSeconds).count();
}

void RemoteImageLoader::forgetOldFailures() {
  // Many dead addresses over a long session: those past their back-off may be asked again. The
  // failures are looked at oldest first, each once; those forgiven since (a later success or
  // failure) are passed over.
  auto current = [&](const std::pair<int64_t, std::string>& failure) {
    auto it = failedAt_.find(failure.second);
    return it != failedAt_.end() && it->second == failure.first;
  };
  const int64_t backoff = dispatch::secondsToNanos(limits_.retryBackoffSeconds).count();
  const int64_t now = nowNanos();
  const bool many = failedAt_.size() > kFailuresKept;
  while (!failureOrder_.empty()) {
    const auto& oldest = failureOrder_.front();
    if (current(oldest)) {
      if (!many || now - oldest.first < backoff) break;
      failedAt_.erase(oldest.second);
    }
    failureOrder_.pop_front();
  }
  // The passed-over ones behind a failure still kept: dropped once they outnumber the kept.
  if (failureOrder_.size() > 2 * failedAt_.size() + kFailuresKept) std::erase_if(failureOrder_, [&](const auto& f) { return !current(f); });
}

bool RemoteImageLoader::isFailed(const std::string& url) const { return refused(url, true); }

bool RemoteImageLoader::isInFlight(const std::string& url) const { return inFlight_.count(url) != 0; }

bool RemoteImageLoader::isCurrent(const std::string& url, uint64_t flight) const {
  auto it = inFlight_.find(url);
  return it != inFlight_.end() && it->second.id == flight;
}

void RemoteImageLoader::addWaiter(const std::string& url, Flight& flight, uint64_t handle, Completion completion) {
  if (completion) ++flight.shownTo;
  flight.waiters.emplace(handle, std::move(completion));
  handles_.emplace(handle, url);
}

uint64_t RemoteImageLoader::load(const std::string& url, RemoteImageOptions options, Completion completion) {
  if (ImagePtr image = options.uncached ? nullptr : memoryImage(url)) {
    if (completion) completion(image, RemoteImageSource::Memory, "");
    return 0;
  }
  if (!isRemoteURL(url)) {
    if (completion) completion(nullptr, RemoteImageSource::None, "not an http or https address");
    return 0;
  }
  if (!options.uncached && refused(url, options.retryFailed)) {
    if (completion) completion(nullptr, RemoteImageSource::None, "failed before");
    return 0;
  }
  uint64_t handle = nextHandle_++;
  auto existing = inFlight_.find(url);
  if (existing != inFlight_.end()) {
    addWaiter(url, existing->second, handle, std::move(completion));
    // Someone now waits to show what was only prefetched: it goes with the pictures shown.
    settle(existing->second);
    return handle;
  }
  const uint64_t flight = nextFlight_++;
  auto& added = inFlight_.emplace(url, Flight{flight, options, {}}).first->second;
  addWaiter(url, added, handle, std::move(completion));
  if (options.uncached) {
    startDownload(url);
    return handle;
  }

  // The disk first, the network when it has nothing that decodes. The file is read on the disk
  // queue, in order with the writes, and decoded beside the other pictures' decodes: a picture
  // slow to decode holds up no other read.
  std::string path = diskPath(url);
  auto work = std::make_shared<dispatch::ExternalWork>();
  std::weak_ptr<bool> alive = alive_;
  auto answer = [this, alive, work, url, flight](ImagePtr image) {
    dispatch::mainQueue().async([this, alive, work, url, flight, image] {
      work->end();
      auto a = alive.lock();
      if (!a || !*a || !isCurrent(url, flight)) return;
      if (image) finish(url, image, RemoteImageSource::Disk, "");
      else startDownload(url);
    });
  };
  diskQueue().async([answer, path, limits = limits_.decode()] {
    auto file = readCacheFile(path);
    if (!file) return answer(nullptr);
    dispatch::globalQueue().async([answer, path, limits, file] {
      ImagePtr image = decodePicture(file->bytes, limits);
      if (!image) forgetCacheFile(path, file->status);
      answer(image);
    });
  });
  return handle;
}

// ---- waiting for a place ----

bool RemoteImageLoader::siteFull(const std::string& site) const {
  auto busy = downloadingBySite_.find(site);
  return busy != downloadingBySite_.end() && busy->second >= std::max<size_t>(1, limits_.downloadsPerSite);
}

void RemoteImageLoader::enqueue(const std::string& url, Flight& flight, int lane) {
  Lane& l = lanes_[lane];
  flight.lane = lane;
  flight.waitingNumber = nextWaiting_++;
  l.byAge.emplace(flight.waitingNumber, url);
  auto& numbers = l.bySite[flight.site];
  if (numbers.empty() && !siteFull(flight.site)) l.ready.emplace(flight.waitingNumber, flight.site);
  numbers.insert(flight.waitingNumber);
}

void RemoteImageLoader::dequeue(Flight& flight) {
  if (flight.lane < 0) return;
  Lane& l = lanes_[flight.lane];
  flight.lane = -1;
  l.byAge.erase(flight.waitingNumber);
  auto site = l.bySite.find(flight.site);
  if (site == l.bySite.end()) return;
  auto& numbers = site->second;
  const bool oldest = !numbers.empty() && *numbers.begin() == flight.waitingNumber;
  numbers.erase(flight.waitingNumber);
  if (oldest) {
    l.ready.erase({flight.waitingNumber, flight.site});
    if (!numbers.empty() && !siteFull(flight.site)) l.ready.emplace(*numbers.begin(), flight.site);
  }
  if (numbers.empty()) l.bySite.erase(site);
}

// A site filled its places or freed one: its oldest waiting downloads leave or join the ready.
void RemoteImageLoader::siteChanged(const std::string& site, bool full) {
  for (Lane& l : lanes_) {
    auto waiting = l.bySite.find(site);
    if (waiting == l.bySite.end() || waiting->second.empty()) continue;
    const std::pair<uint64_t, std::string> oldest{*waiting->second.begin(), site};
    if (full) l.ready.erase(oldest);
    else l.ready.insert(oldest);
  }
}

// The lane a waiting download belongs in now: with the pictures shown while someone waits to
// show it, else with the prefetches.
void RemoteImageLoader::settle(Flight& flight) {
  if (flight.lane < 0) return;
  const int lane = flight.shownTo > 0 ? kShown : kPrefetch;
  if (lane == flight.lane) return;
  auto url = lanes_[flight.lane].byAge.at(flight.waitingNumber);
  dequeue(flight);
  enqueue(url, flight, lane);
}

// Past the bound, the oldest prefetches go first, then the oldest pictures shown; the fetches
// dropped, with their URLs, for their callers to hear of once the lanes are in order again.
std::vector<std::pair<RemoteImageLoader::Flight, std::string>> RemoteImageLoader::trimLanes() {
  std::vector<std::pair<Flight, std::string>> dropped;
  const size_t bound = std::max<size_t>(1, limits_.waitingDownloads);
  while (downloadsWaiting() > bound) {
    Lane& l = lanes_[lanes_[kPrefetch].byAge.empty() ? kShown : kPrefetch];
    const std::string url = l.byAge.begin()->second;
    auto node = inFlight_.extract(url);
    dequeue(node.mapped());
    for (const auto& waiter : node.mapped().waiters) handles_.erase(waiter.first);
    ++downloadsDropped_;
    dropped.emplace_back(std::move(node.mapped()), url);
  }
  return dropped;
}

void RemoteImageLoader::startDownload(const std::string& url) {
  // Who waits now decides the lane; a long list of prefetches never holds up a picture shown.
  Flight& flight = inFlight_.at(url);
  dequeue(flight);
  flight.site = net::originOf(url);
  enqueue(url, flight, flight.shownTo > 0 ? kShown : kPrefetch);
  auto dropped = trimLanes();
  startWaitingDownloads();
  for (auto& [gone, goneUrl] : dropped) {
    if (gone.shownTo == 0) continue;
    logf("[images] %s: too many pictures waiting", gone.options.uncached ? maskUrl(goneUrl).c_str() : goneUrl.c_str());
    for (auto& waiter : gone.waiters) {
      if (waiter.second) waiter.second(nullptr, RemoteImageSource::None, "too many pictures waiting");
    }
  }
}

void RemoteImageLoader::startWaitingDownloads() {
  while (downloading_ < std::max<size_t>(1, limits_.downloads)) {
    if (!startNextOf(lanes_[kShown]) && !startNextOf(lanes_[kPrefetch])) return;
  }
}

// The oldest download of the lane whose site has a free place (one of a site that is full lets
// those of other sites go ahead). Whether one started.
bool RemoteImageLoader::startNextOf(Lane& lane) {
  if (lane.ready.empty()) return false;
  ++waitingLookedAt_;
  const std::string url = lane.byAge.at(lane.ready.begin()->first);
  Flight& flight = inFlight_.at(url);
  dequeue(flight);
  sendDownload(url, flight.site, flight.options, flight.id);
  return true;
}

void RemoteImageLoader::sendDownload(const std::string& url, const std::string& site, const RemoteImageOptions& options,
                                     uint64_t flight) {
  ++downloadsStarted_;
  ++downloading_;
  if (++downloadingBySite_[site] == std::max<size_t>(1, limits_.downloadsPerSite)) siteChanged(site, true);
  net::HttpRequest request;
  request.url = url;
  if (options.handleCookies) request.cookieJar = net::CookieJar::shared();
  const bool uncached = options.uncached;
  request.timeoutSeconds = limits_.timeoutSeconds;
  request.connectTimeoutSeconds = std::min(15.0, limits_.timeoutSeconds);
  // An oversize answer is cut off while it arrives, not after.
  request.maxBodyBytes = limits_.maxBytes;
  // A picture host may not lead the download to the device's own services.
  request.keepPublic = true;
  std::weak_ptr<bool> alive = alive_;
  http_->send(std::move(request), [this, alive, url, site, flight, uncached](const net::HttpResponse& response) {
    auto a = alive.lock();
    if (!a || !*a) return;
    --downloading_;
    if (auto busy = downloadingBySite_.find(site); busy != downloadingBySite_.end()) {
      const bool wasFull = siteFull(site);
      if (--busy->second == 0) downloadingBySite_.erase(busy);
      if (wasFull && !siteFull(site)) siteChanged(site, false);
    }
    startWaitingDownloads();
    if (!response.completed) {
      return finishDownload(url, flight, {},
                            response.error.empty() ? "download failed" : "download failed: " + response.error, uncached);
    }
    if (!response.statusOk()) {
      return finishDownload(url, flight, {}, "HTTP status " + std::to_string(response.status), uncached);
    }
    finishDownload(url, flight, toBytes(response.body), "", uncached);
  });
}

void RemoteImageLoader::finishDownload(const std::string& url, uint64_t flight, std::vector<uint8_t> bytes,
                                       const std::string& error, bool uncached) {
  if (!isCurrent(url, flight)) return;
  std::string why = error.empty() ? checkPictureBytes(bytes, limits_.maxBytes, limits_.maxPixels) : error;
  if (!why.empty()) return finish(url, nullptr, RemoteImageSource::Network, why, uncached);
  auto work = std::make_shared<dispatch::ExternalWork>();
  std::weak_ptr<bool> alive = alive_;
  auto data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  dispatch::globalQueue().async([this, alive, work, url, flight, data, uncached, limits = limits_.decode()] {
    ImagePtr image = decodePicture(*data, limits);
    dispatch::mainQueue().async([this, alive, work, url, flight, data, image, uncached] {
      work->end();
      auto a = alive.lock();
      if (!a || !*a || !isCurrent(url, flight)) return;
      if (!image) return finish(url, nullptr, RemoteImageSource::Network, "picture does not decode", uncached);
      if (!uncached) writeDisk(url, data);
      finish(url, image, RemoteImageSource::Network, "", uncached);
    });
  });
}

void RemoteImageLoader::finish(const std::string& url, ImagePtr image, RemoteImageSource source,
                               const std::string& error, bool uncached) {
  if (uncached) {
    if (!image) logf("[images] %s: %s", maskUrl(url).c_str(), error.c_str());
  } else if (image) {
    remember(url, image);
    failedAt_.erase(url);
  } else {
    const int64_t now = nowNanos();
    failedAt_[url] = now;
    failureOrder_.emplace_back(now, url);
    logf("[images] %s: %s", url.c_str(), error.c_str());
    forgetOldFailures();
  }
  auto node = inFlight_.extract(url);
  if (node.empty()) return;
  dequeue(node.mapped());
  for (const auto& waiter : node.mapped().waiters) handles_.erase(waiter.first);
  for (auto& waiter : node.mapped().waiters) {
    if (waiter.second) waiter.second(image, source, error);
  }
}

void RemoteImageLoader::cancel(uint64_t handle) {
  auto asked = handles_.find(handle);
  if (asked == handles_.end()) return;
  auto flight = inFlight_.find(asked->second);
  handles_.erase(asked);
  if (flight == inFlight_.end()) return;
  auto waiter = flight->second.waiters.find(handle);
  if (waiter == flight->second.waiters.end()) return;
  if (waiter->second) --flight->second.shownTo;
  flight->second.waiters.erase(waiter);
  // Nobody waits to show it any more: it waits with the prefetches (it still fills the cache).
  settle(flight->second);
}

void RemoteImageLoader::prefetch(const std::string& url, RemoteImageOptions options) { load(url, options, {}); }

void RemoteImageLoader::loadInto(const std::shared_ptr<ImageView>& view, const std::string& url, ImagePtr placeholder,
                                 RemoteImageOptions options, Completion completion) {
  if (!view) return;
  cancelLoad(*view);
  view->setImage(placeholder);
  std::weak_ptr<ImageView> weak = view;
  const ImageView* key = view.get();
  // The handle is known only after load() returns; a load answered at once never registers.
  auto handleBox = std::make_shared<uint64_t>(0);
  uint64_t handle = load(url, options, [this, weak, key, handleBox, completion](ImagePtr image, RemoteImageSource source,
                                                                               const std::string& error) {
    auto it = viewLoads_.find(key);
    if (it != viewLoads_.end() && it->second == *handleBox) viewLoads_.erase(it);
    auto v = weak.lock();
    if (!v) return;
    if (image) v->setImage(image);
    if (completion) completion(image, source, error);
  });
  *handleBox = handle;
  if (handle != 0) viewLoads_[key] = handle;
}

void RemoteImageLoader::cancelLoad(const ImageView& view) {
  auto it = viewLoads_.find(&view);
  if (it == viewLoads_.end()) return;
  cancel(it->second);
  viewLoads_.erase(it);
}

}  // namespace platform::ui
