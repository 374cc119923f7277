#pragma once
// The application's keeper of broadcast recordings. It lives as long as the application, not
// as long as a screen: whichever road ends a broadcast (the summary left early, an error, a
// quit), a recording the engine reports finished is saved to the photo library and removed
// from the documents folder once the library holds its copy. At start, finished recordings a
// previous run left behind are saved the same way; a file the engine never finished (its writing
// cut off by a full disk or by the end of the process) is finished first by the finisher the
// application installs, when the disk has room for it, and then saved; otherwise it is left as
// it is, playable as far as it goes, and the log says it was kept unfinished. A recording the photo
// library does not take stays in the folder, and the streamer is told on screen why, once.
//
// Any thread may hand a recording over; saving runs on worker threads. A path being saved is not
// saved again meanwhile, however many reports name it, and a file kept unfinished is said so
// once: later reports of it in the same run leave it to the next start.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class ZVRecordingsKeeper : public std::enable_shared_from_this<ZVRecordingsKeeper> {
 public:
  enum class Finish { Finished, NoRoom, Failed };
  // Writes the index of a recording left unfinished, in place; runs on a worker thread.
  using CutRecordingFinisher = std::function<Finish(const std::string& path)>;
  // Process-wide (empty: unfinished recordings are only kept).
  static void setCutRecordingFinisher(CutRecordingFinisher finisher);

  // Keeps the recordings of `folder` (the documents folder when empty).
  static std::shared_ptr<ZVRecordingsKeeper> create(const std::string& folder = {});

  // The application's keeper: the one installed, else one made on first use.
  static std::shared_ptr<ZVRecordingsKeeper> shared();
  // Makes `keeper` the application's (null: back to none).
  static void install(std::shared_ptr<ZVRecordingsKeeper> keeper);

  // The engine reports a finished recording. Files outside the folder are refused and logged.
  void recordingFinished(const std::string& path);
  // Hands over every finished recording found in the folder; returns how many were handed over.
  size_t saveLeftRecordings();
  // Waits until every save handed over so far has ended, at most `bound`; true when none is
  // left running.
  bool waitForSaves(std::chrono::milliseconds bound);
  size_t pendingSaves() const;

  const std::string& folder() const { return folder_; }

  // Removes `path` when it is a regular file directly inside `folder`; anything else is left
  // alone and logged. True when it was removed.
  static bool removeRecording(const std::string& path, const std::string& folder);

 private:
  explicit ZVRecordingsKeeper(std::string folder) : folder_(std::move(folder)) {}
  // Whether the file was handed to a save now (not before, and inside the folder). A file `left`
  // by an earlier run may be finished first.
  bool handOver(const std::string& path, bool left);
  void save(const std::string& path, bool left);
  void saveEnded(const std::string& path);
  // The streamer learns on screen that the library did not take the file, and why in a few words
  // of the screen's language (`cause`); the library's own reason goes to the log.
  void tellSaveFailed(const std::string& path, const std::string& cause);

  const std::string folder_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::set<std::string> handedOver_;  // being saved now
  std::set<std::string> saved_;       // in the photo library
  std::set<std::string> kept_;        // found unfinished and kept: said once, not taken up again
  std::set<std::string> toldFailed_;  // the library refused them: told once
  size_t pending_ = 0;
};
