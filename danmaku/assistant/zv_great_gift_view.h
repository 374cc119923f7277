#pragma once
// The great-gift pane: at most three expensive gifts, each held 15 s after it appeared or was
// last repeated, in pale red rows; the pane is exactly as tall as its rows. A repeat of the
// same gift by the same sender replaces its row in place and restarts its time; a fourth gift
// evicts the earliest shown and takes over its timer key. Main thread only; the timers fire
// on a global queue and hand their work to the main thread.

#include <cstdint>
#include <map>
#include <memory>

#include "danmaku/assistant/zv_base_gift_view.h"
#include "foundation/dispatch/gcd_timer.h"

class zvGreatGiftView : public zvBaseGiftView {
  PLATFORM_CLASS(zvGreatGiftView, zvBaseGiftView)
 public:
  static constexpr size_t kMaxRows = 3;
  static constexpr double kShowingSeconds = 15.0;

  explicit zvGreatGiftView(platform::ui::Rect frame = {});
  ~zvGreatGiftView() override;

  // Timer key (0, 1, 2) -> the running timer of the row holding that key.
  std::map<int64_t, std::shared_ptr<GCDTimer>> dictTimers;

  void refreshGiftTable(const ZVDanMuModelPtr& model) override;
  void reloadGiftTable() override;
  void layoutSubviews() override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;

  // The same gift of the same sender.
  static bool checkIfMultiHitGiftWithGift(const ZVDanMuModel& a, const ZVDanMuModel& b);
  void checkIfMultiHitGift(const ZVDanMuModelPtr& model);
  // The first of 0, 1, 2 not in use; -1 when all are.
  int64_t keyForNewGCDTimer() const;
  void initializeTimerWithIndex(int64_t key);
  void resumeTimerWithIndex(int64_t key);
  void releaseTimerWithIndex(int64_t key);
  ZVDanMuModelPtr earliestShowingModel() const;
  // The removed row's timer key; -1 when there was no row.
  int64_t removeEarliestShowingModel();
  int64_t showingNotMultiHitGiftImmediately();
  // A fire of the timer under the key: removes the row holding that key. A fire of a timer that
  // no longer is the one under its key (restarted by a repeat, or handed to a new row) is late
  // and dropped.
  void showingGiftInTopCountdownSecondesWithTimerIndex(int64_t key, const std::weak_ptr<GCDTimer>& fired);

 private:
  void manageShowingMultiHitGift(const ZVDanMuModelPtr& model, size_t index);
  void manageNotMultiHitGift(const ZVDanMuModelPtr& model);
  void removeRow(size_t index);
};
