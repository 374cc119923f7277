#pragma once
// One row of the person centre: its model, the maker of a model from four texts, and the cell
// that shows it (title left, detail right, or the avatar as a 58 x 58 circle).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"

class ZVPersonCenterCellModel {
 public:
  std::string title;
  std::string detail;
  std::optional<std::string> imageUrl;
  bool hasNext = false;
  std::string detailColor;
};

class ZVPersonCenterCellViewModel {
 public:
  // Title, detail, hasNext ("0" or "1") and detail colour; null unless exactly four. The
  // avatar row ("头像") takes its second text as the picture's address.
  static std::shared_ptr<ZVPersonCenterCellModel> modelWithArray(const std::vector<std::string>& array);
};

class ZVPersonCenterCell : public platform::ui::TableViewCell {
  PLATFORM_CLASS(ZVPersonCenterCell, TableViewCell)
 public:
  ZVPersonCenterCell(platform::ui::CellStyle style, const std::string& reuseIdentifier);
  static std::string reuseidentifier() { return std::string(kClassName); }

  void configWithCellModel(const ZVPersonCenterCellModel& model);
  void layoutSubviews() override;

  std::shared_ptr<platform::ui::Label> titleLab, detailLab;
  std::shared_ptr<platform::ui::ImageView> detailImageView;
};
