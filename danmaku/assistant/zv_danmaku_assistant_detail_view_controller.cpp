/*
 * Lists the choices of one assistant filter and marks the one the shared settings model holds.
 * rowTexts builds the rows from the settings screen's static text functions, and currentValue
 * reads the matching model field. A row's index is the value itself: cellForRow checks the row
 * equal to currentValue, and didSelectRow writes the tapped index into the same model and goes
 * back. Any type other than 0 or 1 is handled as the room-manager filter, though its title is
 * empty above 2.
 */
#include "danmaku/assistant/zv_danmaku_assistant_detail_view_controller.h"

#include "danmaku/assistant/zv_danmaku_assistant_setting_view_controller.h"
#include "foundation/ui/zv_color.h"
#include "platform/ui/label.h"

using namespace platform::ui;
using Self = zvDanmakuAssistantDetailViewController;

std::shared_ptr<Self> Self::initWithType(unsigned type, zvDanmakuAssistSettingModelPtr dataModel) {
  auto vc = std::make_shared<Self>();
  vc->type = type;
  vc->dataModel = std::move(dataModel);
  return vc;
}

void Self::viewDidLoad() {
  zvHeaderTableViewController::viewDidLoad();
  static const char* titles[] = {"用户等级", "嘉护会员", "房管身份"};
  setTitle(type < 3 ? titles[type] : "");
  tableView->registerCell(kCellIdentifier, [] {
    return std::make_shared<TableViewCell>(CellStyle::Default, kCellIdentifier);
  });
}

std::vector<std::string> Self::rowTexts() const {
  using Setting = zvDanmakuAssistantSettingViewController;
  std::vector<std::string> texts;
  // Type 0 gives 51 rows, levels 0 to 50; type 1 gives the four membership tiers; any other type
  // gives the two room-manager choices.
  const uint64_t count = type == 0 ? 51 : type == 1 ? 4 : 2;
  for (uint64_t i = 0; i < count; ++i)
    texts.push_back(type == 0   ? Setting::userLevelText(i)
                    : type == 1 ? Setting::paidMembershipText(i)
                                : Setting::roomManagerText(i != 0));
  return texts;
}

uint64_t Self::currentValue() const {
  if (type == 0) return dataModel->userLevel;
  if (type == 1) return dataModel->paidMembershipLevel;
  return dataModel->roomManagerIdentity ? 1 : 0;
}

int Self::numberOfRows(TableView&, int) { return static_cast<int>(rowTexts().size()); }

TableViewCellPtr Self::cellForRow(TableView& table, IndexPath ip) {
  auto cell = table.dequeueReusableCell(kCellIdentifier);
  auto texts = rowTexts();
  if (ip.row < 0 || static_cast<size_t>(ip.row) >= texts.size()) return cell;
  cell->textLabel()->setText(texts[ip.row]);
  cell->textLabel()->setFont(Font::system(14));
  cell->textLabel()->setTextColor(zv::colorWithHexString("#333333"));
  // For example, a stored userLevel of 5 checks row 5, while a value beyond the last row checks
  // none.
  cell->accessoryType = static_cast<uint64_t>(ip.row) == currentValue() ? CellAccessory::Checkmark : CellAccessory::None;
  return cell;
}

void Self::didSelectRow(TableView& table, IndexPath ip) {
  table.deselectRow(ip, false);
  // Only visible cells are re-marked here; rows scrolled in later take their mark from cellForRow,
  // which reads the model written just below.
  for (auto& cell : table.visibleCells())
    cell->accessoryType = cell->indexPath().row == ip.row ? CellAccessory::Checkmark : CellAccessory::None;
  const auto row = static_cast<uint64_t>(ip.row);
  if (type == 0) dataModel->userLevel = row;
  else if (type == 1) dataModel->paidMembershipLevel = row;
  else dataModel->roomManagerIdentity = row != 0;
  // Nothing is stored here: the settings screen stores the model on save, or leaves it unstored on
  // cancel.
  backBtnPressed(nullptr);
}
