#pragma once
// The picker of one assistant filter: the minimum user level (type 0), the minimum paid
// membership (1) or room managers only (2). A tap writes the settings screen's own model (the
// settings screen stores it) and goes back.

#include <memory>
#include <string>
#include <vector>

#include "danmaku/assistant/zv_danmaku_assist_setting_model.h"
#include "danmaku/assistant/zv_header_table_view_controller.h"

class zvDanmakuAssistantDetailViewController : public zvHeaderTableViewController {
  PLATFORM_CLASS(zvDanmakuAssistantDetailViewController, zvHeaderTableViewController)
 public:
  static constexpr const char* kCellIdentifier = "zvDanmakuAssistantDetailCell";

  static std::shared_ptr<zvDanmakuAssistantDetailViewController> initWithType(unsigned type,
                                                                                zvDanmakuAssistSettingModelPtr dataModel);

  unsigned type = 0;
  zvDanmakuAssistSettingModelPtr dataModel;

  void viewDidLoad() override;

  // The row texts of the type, in order.
  std::vector<std::string> rowTexts() const;
  uint64_t currentValue() const;

  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 42.0; }
  std::optional<double> heightForHeader(platform::ui::TableView&, int) override { return 10.0; }
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
};
