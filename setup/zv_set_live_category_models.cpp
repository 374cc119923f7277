/*
 * Builds the data behind the three category tables. First-level columns become
 * ZVSetLiveLeftCellModel objects, while second- and third-level entries stay as the JSON objects
 * the server returned. The right model keeps one cached list per column, indexed by the column's
 * left row, and answers for whichever column leftSelectIndexPath names. Each model passes a tapped
 * row to the block it was built with, and the data controller hands each request straight to
 * ZVAPIService. bindLeftCellModels has to run before bindRightTableData, because it sizes the
 * cache that the later call writes into.
 */
#include "setup/zv_set_live_category_models.h"

#include "foundation/api/api_service.h"
#include "setup/zv_set_live_category_view_controller.h"
#include "setup/zv_set_live_category_views.h"

using namespace platform::ui;
using platform::Json;

namespace {

// Reuses a cell queued under the cell type's kClassName when the cast to that type succeeds;
// otherwise, including when the queue is empty, a fresh cell is built.
template <class Cell>
std::shared_ptr<Cell> dequeue(TableView& table) {
  const std::string id(Cell::kClassName);
  auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(id));
  return cell ? cell : std::make_shared<Cell>();
}

// Keeps only the object entries of a JSON array, in their order. A non-array input, or an array of
// strings or numbers, yields an empty list, so callers can read members without further type
// checks.
std::vector<Json> objectsOf(const Json& list) {
  std::vector<Json> out;
  if (list.is_array()) {
    for (const auto& item : list) {
      if (item.is_object()) out.push_back(item);
    }
  }
  return out;
}

}  // namespace

// Copies the three strings the picker uses: cate_name titles the left cell and the right header,
// and cate_id and short_name go into the second-level request.
std::shared_ptr<ZVSetLiveLeftCellModel> ZVSetLiveLeftCellModel::modelWithData(const Json& data) {
  auto model = std::make_shared<ZVSetLiveLeftCellModel>();
  model->cate_id = platform::stringValue(platform::member(data, "cate_id"));
  model->cate_name = platform::stringValue(platform::member(data, "cate_name"));
  model->short_name = platform::stringValue(platform::member(data, "short_name"));
  return model;
}

// ---- left ----

void ZVSetLiveCategoryLeftViewModel::bindWithData(const Json& list) {
  // Rebinding replaces the columns instead of appending, so loading again does not duplicate rows.
  cellModels.clear();
  for (const auto& item : objectsOf(list)) cellModels.push_back(ZVSetLiveLeftCellModel::modelWithData(item));
}

TableViewCellPtr ZVSetLiveCategoryLeftViewModel::cellForRow(TableView& table, IndexPath ip) {
  auto cell = dequeue<ZVSetLiveCategoryLeftTableCell>(table);
  // at() throws on a row past the list instead of reading beyond it.
  cell->configureWithModel(*cellModels.at(static_cast<size_t>(ip.row)));
  return cell;
}

void ZVSetLiveCategoryLeftViewModel::didSelectRow(TableView&, IndexPath ip) {
  // Only forwards the tap; the controller's block decides what selecting a column does.
  if (block) block(ip);
}

// ---- right ----

void ZVSetLiveCategoryRightViewModel::bindLeftCellModels(const std::vector<std::shared_ptr<ZVSetLiveLeftCellModel>>& models) {
  leftCellModels = models;
  // Gives each column one empty slot so that a slot's index matches the column's left row; any
  // lists fetched earlier are discarded.
  cellModels.assign(models.size(), {});
}

void ZVSetLiveCategoryRightViewModel::bindRightTableData(const Json& list) {
  // The answer is filed under whichever column leftSelectIndexPath names at this moment, and it is
  // dropped when none is selected; the controller points that path at the requested column around
  // this call.
  if (!leftSelectIndexPath) return;
  const auto row = static_cast<size_t>(leftSelectIndexPath->row);
  // A row outside the cache, for example 5 when there are 4 columns, is ignored.
  if (row < cellModels.size()) cellModels[row] = objectsOf(list);
}

const std::vector<Json>& ZVSetLiveCategoryRightViewModel::selectedList() const {
  // The function-local static gives callers a reference that stays valid when no column is
  // selected or the row is past the cache.
  static const std::vector<Json> none;
  if (!leftSelectIndexPath) return none;
  const auto row = static_cast<size_t>(leftSelectIndexPath->row);
  return row < cellModels.size() ? cellModels[row] : none;
}

// Rows follow the selected column, so the count is 0 while that column's list is unfetched or
// empty.
int ZVSetLiveCategoryRightViewModel::numberOfRows(TableView&, int) { return static_cast<int>(selectedList().size()); }

TableViewCellPtr ZVSetLiveCategoryRightViewModel::cellForRow(TableView& table, IndexPath ip) {
  auto cell = dequeue<ZVSetLiveCategoryRightTableCell>(table);
  // Passes the tapped path and this model so the cell can decide its mark from the tap's column
  // and from the controller's stored second id.
  cell->congfigureWithDic(selectedList().at(static_cast<size_t>(ip.row)), ip, selectIndexPath, *this);
  return cell;
}

ViewPtr ZVSetLiveCategoryRightViewModel::viewForHeader(TableView& table, int) {
  // A new header is built on each call, 26 points high to match heightForHeader, and titled with
  // the selected column's name, or left empty when no valid column is selected.
  auto header = std::make_shared<ZVSetLiveCategoryHeaderView>(Rect(0, 0, table.bounds().width(), 26));
  std::string title;
  if (leftSelectIndexPath && static_cast<size_t>(leftSelectIndexPath->row) < leftCellModels.size()) {
    title = leftCellModels[static_cast<size_t>(leftSelectIndexPath->row)]->cate_name;
  }
  header->configureWithTitle(title);
  return header;
}

void ZVSetLiveCategoryRightViewModel::didSelectRow(TableView&, IndexPath ip) {
  if (block) block(ip);
}

// ---- third ----

void ZVThirdLiveCategoryViewModel::bindThirdCategoryData(const Json& list) { cellModels = objectsOf(list); }

TableViewCellPtr ZVThirdLiveCategoryViewModel::cellForRow(TableView& table, IndexPath ip) {
  auto cell = dequeue<ZVThirdLiveCategoryCell>(table);
  cell->configureWithDic(cellModels.at(static_cast<size_t>(ip.row)));
  return cell;
}

void ZVThirdLiveCategoryViewModel::didSelectRow(TableView&, IndexPath ip) {
  if (block) block(ip);
}

// ---- requests ----

void ZVSetLiveCategoryDataController::getAllLiveCategory(ZVAPIResponseBlock completion) {
  // Each request only forwards to ZVAPIService with the completion moved in; no state is kept
  // here.
  ZVAPIService::getAllLiveCategory(std::move(completion));
}

void ZVSetLiveCategoryDataController::getRightTableData(const std::string& columnId, const std::string& shortName,
                                                        ZVAPIResponseBlock completion) {
  ZVAPIService::getSubLiveColumn(columnId, shortName, std::move(completion));
}

void ZVSetLiveCategoryDataController::getThirdLiveCategory(const std::string& tagId, ZVAPIResponseBlock completion) {
  ZVAPIService::getThirdLiveCategory(tagId, std::move(completion));
}

void ZVSetLiveCategoryDataController::setLiveCategory(const std::string& tagId, const std::string& thirdId,
                                                      ZVAPIResponseBlock completion) {
  ZVAPIService::setLiveCategory(tagId, thirdId, std::move(completion));
}
