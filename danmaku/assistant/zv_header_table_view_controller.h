#pragma once
// A screen that is one grouped table on a light grey ground; subclasses supply the rows.

#include <memory>

#include "foundation/ui/base_view_controller.h"
#include "platform/ui/table_view.h"

class zvHeaderTableViewController : public ZVBaseViewController,
                                    public platform::ui::TableDataSource,
                                    public platform::ui::TableDelegate {
  PLATFORM_CLASS(zvHeaderTableViewController, ZVBaseViewController)
 public:
  std::shared_ptr<platform::ui::TableView> tableView;

  void loadView() override;
  void viewDidLoad() override;

  int numberOfRows(platform::ui::TableView&, int) override { return 0; }
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath) override {
    return nullptr;
  }
};
