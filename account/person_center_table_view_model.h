#pragma once
// The person centre's table: three sections (avatar; nickname, real name, e-mail, phone, QQ;
// the room entry) built from a user.

#include <memory>
#include <vector>

#include "account/person_center_cell.h"
#include "foundation/api/models.h"

class ZVPersonCenterTableViewModel : public platform::ui::TableDataSource {
 public:
  std::vector<std::vector<std::shared_ptr<ZVPersonCenterCellModel>>> cellModels =
      std::vector<std::vector<std::shared_ptr<ZVPersonCenterCellModel>>>(3);

  void bindWithUserModel(const ZVUserModel& user);
  std::shared_ptr<ZVPersonCenterCellModel> modelAt(platform::ui::IndexPath ip) const;

  int numberOfSections(platform::ui::TableView&) override { return static_cast<int>(cellModels.size()); }
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

  double rowHeightForIndexPath(platform::ui::IndexPath ip) const { return ip.section == 0 ? 70 : 44; }
  double headerHeightForSection(int section) const {
    return section == static_cast<int>(cellModels.size()) - 1 ? 16 : 10;
  }

  // The real-name status text of an "ident_status" ("" for anything else).
  static std::string identStatusText(const ZVText& status);
};
