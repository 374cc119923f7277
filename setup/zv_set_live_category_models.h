#pragma once
// The category picker's data: first-level items as models, the three tables' data sources and
// the requests. Second- and third-level items stay as the server sends them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/api/api_result.h"
#include "platform/base/value.h"
#include "platform/ui/table_view.h"

class ZVSetLiveCategoryViewController;

class ZVSetLiveLeftCellModel {
 public:
  static std::shared_ptr<ZVSetLiveLeftCellModel> modelWithData(const platform::Json& data);
  std::string cate_id;
  std::string cate_name;
  std::string short_name;
};

using ZVIndexPathBlock = std::function<void(platform::ui::IndexPath)>;

// The first-level column (left table).
class ZVSetLiveCategoryLeftViewModel : public platform::ui::TableDataSource, public platform::ui::TableDelegate {
 public:
  explicit ZVSetLiveCategoryLeftViewModel(ZVIndexPathBlock cellSelect) : block(std::move(cellSelect)) {}
  std::vector<std::shared_ptr<ZVSetLiveLeftCellModel>> cellModels;
  ZVIndexPathBlock block;

  void bindWithData(const platform::Json& list);

  int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(cellModels.size()); }
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
  void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
};

// The second level of the selected column (right table), one cached list per column.
class ZVSetLiveCategoryRightViewModel : public platform::ui::TableDataSource, public platform::ui::TableDelegate {
 public:
  explicit ZVSetLiveCategoryRightViewModel(ZVIndexPathBlock cellSelect) : block(std::move(cellSelect)) {}
  std::vector<std::shared_ptr<ZVSetLiveLeftCellModel>> leftCellModels;
  std::vector<std::vector<platform::Json>> cellModels;
  std::optional<platform::ui::IndexPath> leftSelectIndexPath;
  platform::ui::IndexPath selectIndexPath{0, -1};
  // The column the last second-level tap happened in; its mark shows only there.
  std::optional<platform::ui::IndexPath> selectLeftIndexPath;
  std::weak_ptr<ZVSetLiveCategoryViewController> controller;
  ZVIndexPathBlock block;

  void bindLeftCellModels(const std::vector<std::shared_ptr<ZVSetLiveLeftCellModel>>& models);
  void bindRightTableData(const platform::Json& list);
  // The list of the selected column (empty when none is selected).
  const std::vector<platform::Json>& selectedList() const;

  int numberOfRows(platform::ui::TableView&, int) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
  std::optional<double> heightForHeader(platform::ui::TableView&, int) override { return 26; }
  platform::ui::ViewPtr viewForHeader(platform::ui::TableView& table, int section) override;
  void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
};

// The sub-categories of the tapped category (popup table).
class ZVThirdLiveCategoryViewModel : public platform::ui::TableDataSource, public platform::ui::TableDelegate {
 public:
  explicit ZVThirdLiveCategoryViewModel(ZVIndexPathBlock cellSelect) : block(std::move(cellSelect)) {}
  std::vector<platform::Json> cellModels;
  ZVIndexPathBlock block;

  void bindThirdCategoryData(const platform::Json& list);

  int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(cellModels.size()); }
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
  void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
};

class ZVSetLiveCategoryDataController {
 public:
  void getAllLiveCategory(ZVAPIResponseBlock completion);
  void getRightTableData(const std::string& columnId, const std::string& shortName, ZVAPIResponseBlock completion);
  void getThirdLiveCategory(const std::string& tagId, ZVAPIResponseBlock completion);
  void setLiveCategory(const std::string& tagId, const std::string& thirdId, ZVAPIResponseBlock completion);
};
