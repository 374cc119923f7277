#pragma once
// One row of the contribution popup: place badge (first three) or place number, avatar,
// nickname, user-level badge and the rank-change arrow.

#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

class ZVPortraitRankCell : public platform::ui::TableViewCell {
  PLATFORM_CLASS(ZVPortraitRankCell, TableViewCell)
 public:
  static constexpr const char* kReuseIdentifier = "ZVPortraitRankCell";

  explicit ZVPortraitRankCell(platform::ui::FromNib);
  // A cell from the layout resource "ZVPortraitRankCell".
  static std::shared_ptr<ZVPortraitRankCell> loadFromNib();

  platform::ui::ImageView* imgRank() const { return imgRank_.lock().get(); }
  platform::ui::Label* lblRank() const { return lblRank_.lock().get(); }
  platform::ui::ImageView* imgTop() const { return imgTop_.lock().get(); }
  platform::ui::Label* lblName() const { return lblName_.lock().get(); }
  platform::ui::ImageView* imgState() const { return imgState_.lock().get(); }
  platform::ui::ImageView* imgUserIcon() const { return imgUserIcon_.lock().get(); }

  void config();
  void setCellSubviews();
  void awakeFromNib() override;
  void prepareForReuse() override { ++fillGeneration; }
  // Moves each time the cell is filled again: a level badge of an earlier filling is dropped.
  uint64_t fillGeneration = 0;

 private:
  friend struct ZVPortraitRankCellLayout;
  std::weak_ptr<platform::ui::ImageView> imgRank_, imgTop_, imgState_, imgUserIcon_;
  std::weak_ptr<platform::ui::Label> lblRank_, lblName_;
};
