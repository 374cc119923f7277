#pragma once
// Pictures from the network (badges, gift icons, avatars): a memory and disk cache keyed by the
// URL text, and downloads through the HTTP client. One download per URL is in flight however
// many callers ask; a URL that failed is refused until a back-off has passed (and only asked
// again by callers that allow retrying failures), so a dead address shown on many rows is not
// hammered. A few downloads run at once, per site and in all, in their own lane beside the
// API's requests; the others wait their turn, those someone waits to show before mere
// prefetches (a prefetch that someone then waits to show moves up among them). What waits has a
// bound: past it the oldest prefetch is dropped, or, with none, the oldest picture shown, whose
// callers hear so. Each ask, answer and cancel costs the same however many wait. Downloads and
// cache files are untrusted alike: only PNG or JPEG within the bounds of bytes, pixels and
// decoding work is decoded, off the main thread and side by side, so that a picture slow to
// decode holds up no other; one that does not decode is not kept, and a cache file that does not
// is removed. Disk files are named by a digest of the URL; the disk is read, written and trimmed
// on one serial queue of the process, in the order the main thread asked, never on the main
// thread itself (a cache file is not flushed: a crash may lose it, and it is fetched again).
//
// Every member is called on the main thread; completions run there too.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"

namespace platform::net {
class HttpClient;
}

namespace platform::ui {

struct RemoteImageLimits {
  size_t maxBytes = 2u * 1024u * 1024u;       // a bigger answer is refused
  int64_t maxPixels = 2048 * 2048;            // width × height of a picture accepted
  // The work of one decode (see DecodeLimits): PNG chunks walked, JPEG scans.
  size_t maxChunks = DecodeLimits{}.maxChunks;
  int maxScans = DecodeLimits{}.maxScans;
  double retryBackoffSeconds = 30.0;          // a failed URL is not asked again before this
  double timeoutSeconds = 30.0;               // the whole download
  size_t memoryBytes = 32u * 1024u * 1024u;   // decoded pictures kept in memory
  size_t diskBytes = 64u * 1024u * 1024u;     // files kept on disk
  size_t downloads = 8;                       // downloads at once (each a connection)
  size_t downloadsPerSite = 4;                // of them, to one site
  size_t waitingDownloads = 8192;             // downloads waiting for a place, shown and prefetched
  // From the "ui.remote_images" settings, the values above as fallbacks.
  static RemoteImageLimits fromSettings();
  DecodeLimits decode() const { return {maxBytes, maxPixels, maxChunks, maxScans}; }
};

struct RemoteImageOptions {
  // Ask again for a URL that failed before (once its back-off has passed).
  bool retryFailed = false;
  // Keep the picture in memory only (nothing written to disk).
  bool memoryOnly = false;
  // The server's cookies go along with the download and are kept (the shared cookie jar).
  bool handleCookies = false;
  // The address carries a secret (a token) and each download differs: always from the
  // network, nothing kept or remembered under the address, and logs show it masked.
  bool uncached = false;
};

enum class RemoteImageSource { Memory, Disk, Network, None };

class RemoteImageLoader {
 public:
  // image null on failure; error says why ("" on success).
  using Completion = std::function<void(ImagePtr image, RemoteImageSource source, const std::string& error)>;

  // The process-wide loader, caching under <caches>/remote-images.
  static RemoteImageLoader& shared();
  // Tests: the next shared() starts a new loader (its memory is empty, its disk files stay).
  static void resetSharedForTests();

  RemoteImageLoader(std::string cacheDir, RemoteImageLimits limits);
  ~RemoteImageLoader();
  RemoteImageLoader(const RemoteImageLoader&) = delete;
  RemoteImageLoader& operator=(const RemoteImageLoader&) = delete;

  // "http://" and "https://" addresses are fetched; any other text is no remote picture.
  static bool isRemoteURL(const std::string& text);

  // ---- cache ----
  ImagePtr memoryImage(const std::string& key) const;
  // Memory first, then disk (for callers that must answer now: this thread waits for the disk
  // work asked before, then for the read, and decodes the file itself).
  ImagePtr cachedImage(const std::string& key);
  void store(const ImagePtr& image, const std::string& key, bool toDisk = true);
  // Removes the key from memory and disk (and forgets an earlier failure of it). A download of
  // it under way is dropped: nothing of it is kept, and those waiting for it get what the
  // address holds now, from a new download.
  void remove(const std::string& key);
  void clearMemory();
  // Where the key's file lives on disk (whether or not it exists).
  std::string diskPath(const std::string& key) const;

  // ---- downloads ----
  // Memory, then disk (off the main thread), then the network. Returns a handle for cancel()
  // (0 when the completion already ran because the picture was in memory or the URL refused).
  uint64_t load(const std::string& url, RemoteImageOptions options, Completion completion);
  // The completion of that load is not called (a download others wait for goes on).
  void cancel(uint64_t handle);
  // Loads into the cache with nobody waiting.
  void prefetch(const std::string& url, RemoteImageOptions options = {});

  // Shows the placeholder at once, then the picture when it arrives (a failure leaves the
  // placeholder). A new load into the same view cancels the one before.
  void loadInto(const std::shared_ptr<ImageView>& view, const std::string& url, ImagePtr placeholder,
                RemoteImageOptions options = {}, Completion completion = {});
  void cancelLoad(const ImageView& view);

  // ---- for tests and diagnostics ----
  bool isInFlight(const std::string& url) const;
  size_t downloadsStarted() const { return downloadsStarted_; }
  size_t downloadsRunning() const { return downloading_; }
  size_t downloadsWaiting() const { return lanes_[kShown].byAge.size() + lanes_[kPrefetch].byAge.size(); }
  size_t downloadsWaitingToBeShown() const { return lanes_[kShown].byAge.size(); }
  size_t downloadsDropped() const { return downloadsDropped_; }
  // Waiting downloads walked past to find the next to start (each is looked at once).
  size_t waitingLookedAt() const { return waitingLookedAt_; }
  bool isFailed(const std::string& url) const;  // refused now (failed, back-off running)
  // The queue of every loader's disk work (a test waits for it with sync() or holds it).
  static dispatch::Queue diskQueue();
  // Tests: called on the decoding thread with the bytes before each decode (a test holds some
  // there); empty for none.
  static void setBeforeDecodeForTests(std::function<void(const std::vector<uint8_t>&)> hook);

 private:
  // One fetch of a URL (disk, then network) and everyone waiting for it, by handle (in the order
  // they asked). Its id tells its answers from those of a fetch the URL had before a remove().
  struct Flight {
    uint64_t id;
    RemoteImageOptions options;
    std::map<uint64_t, Completion> waiters;
    size_t shownTo = 0;  // waiters with a completion
    int lane = -1;       // while waiting for a place: its lane and number there
    uint64_t waitingNumber = 0;
    std::string site;
  };
  struct Entry {
    ImagePtr image;
    size_t cost;
    std::list<std::string>::iterator use;
  };
  // Downloads waiting for a place: by the order they were queued, and by site; the sites with a
  // free place, by their oldest download, so the next to start is found without a walk.
  struct Lane {
    std::map<uint64_t, std::string> byAge;                // number -> URL
    std::map<std::string, std::set<uint64_t>> bySite;     // site -> numbers
    std::set<std::pair<uint64_t, std::string>> ready;     // (oldest number, site) of free sites
  };
  static constexpr int kShown = 0, kPrefetch = 1;
  void enqueue(const std::string& url, Flight& flight, int lane);
  void dequeue(Flight& flight);
  void siteChanged(const std::string& site, bool full);
  bool siteFull(const std::string& site) const;
  std::vector<std::pair<Flight, std::string>> trimLanes();
  void addWaiter(const std::string& url, Flight& flight, uint64_t handle, Completion completion);
  void settle(Flight& flight);
  bool isCurrent(const std::string& url, uint64_t flight) const;
  void startDownload(const std::string& url);
  void startWaitingDownloads();
  void sendDownload(const std::string& url, const std::string& site, const RemoteImageOptions& options, uint64_t flight);
  void finish(const std::string& url, ImagePtr image, RemoteImageSource source, const std::string& error,
              bool uncached = false);
  void finishDownload(const std::string& url, uint64_t flight, std::vector<uint8_t> bytes, const std::string& error,
                      bool uncached);
  void remember(const std::string& key, const ImagePtr& image);
  void writeDisk(const std::string& key, std::shared_ptr<const std::vector<uint8_t>> bytes);
  bool refused(const std::string& url, bool retryFailed) const;
  void forgetOldFailures();
  static constexpr size_t kFailuresKept = 1024;

  std::string cacheDir_;
  RemoteImageLimits limits_;
  std::unique_ptr<net::HttpClient> http_;
  std::shared_ptr<bool> alive_;
  mutable std::map<std::string, Entry> memory_;
  mutable std::list<std::string> uses_;  // the keys in memory, least recently used first
  size_t memoryCost_ = 0;
  std::map<std::string, Flight> inFlight_;  // by URL
  std::unordered_map<uint64_t, std::string> handles_;  // a waiter's handle -> its URL
  std::map<std::string, int64_t> failedAt_;              // URL -> clock time (ns) of the failure
  std::deque<std::pair<int64_t, std::string>> failureOrder_;  // failures as they came (some since forgiven)
  std::map<const ImageView*, uint64_t> viewLoads_;
  Lane lanes_[2];
  uint64_t nextWaiting_ = 1;
  size_t downloading_ = 0;
  std::map<std::string, size_t> downloadingBySite_;
  bool startNextOf(Lane& lane);
  uint64_t nextHandle_ = 1;
  uint64_t nextFlight_ = 1;
  size_t downloadsStarted_ = 0;
  size_t downloadsDropped_ = 0;
  size_t waitingLookedAt_ = 0;
};

// Checks undecoded picture bytes: PNG or JPEG with a readable size within the pixel bound.
// Empty on success, else why not.
std::string checkPictureBytes(const std::vector<uint8_t>& bytes, size_t maxBytes, int64_t maxPixels);

}  // namespace platform::ui
