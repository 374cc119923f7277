/*
 * Builds a grouped table as the controller's view and makes the controller both its data source
 * and delegate. viewDidLoad then colours the table after the base setup.
 */
#include "danmaku/assistant/zv_header_table_view_controller.h"

#include "foundation/ui/zv_color.h"

using namespace platform::ui;

void zvHeaderTableViewController::loadView() {
  tableView = std::make_shared<TableView>(Rect{}, TableStyle::Grouped);
  // shared_from_this requires that a shared_ptr already owns the controller when loadView runs.
  auto self = std::static_pointer_cast<zvHeaderTableViewController>(shared_from_this());
  tableView->setDataSource(std::static_pointer_cast<TableDataSource>(self));
  tableView->setTableDelegate(std::static_pointer_cast<TableDelegate>(self));
  tableView->separatorColor = zv::colorWithHexString("#dddddd");
  setView(tableView);
}

void zvHeaderTableViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  tableView->setBackgroundColor(zv::colorWithHexString("#EEEEEE"));
}
