/*
 * Builds the person centre's three sections of rows from a user and serves them to the table. Each
 * row is written as four texts (title, detail, hasNext flag, detail colour) and turned into a cell
 * model. cellForRow reuses or makes a cell and configures it from the model at the index path,
 * with a disclosure arrow only on rows that lead on.
 */
#include "account/person_center_table_view_model.h"

#include "foundation/api/session_store.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/base/value.h"

using namespace platform::ui;
using zv::received::Field;

namespace {

std::string shownText(const std::string& text, Field field) { return zv::received::shown(text, field).str(); }

}  // namespace

std::string ZVPersonCenterTableViewModel::identStatusText(const ZVText& status) {
  if (!status) return "";
  if (*status == "-1") return "认证失败";
  if (*status == "0") return "未认证";
  if (*status == "1") return "认证中";
  if (*status == "2") return "已认证";
  return "";
}

void ZVPersonCenterTableViewModel::bindWithUserModel(const ZVUserModel& u) {
  // Sections are emptied, not resized, so a repeated bind replaces the rows and the table keeps
  // exactly three sections.
  for (auto& section : cellModels) section.clear();
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  std::string avatar;
  if (u.avatar && u.avatar->is_object()) avatar = platform::stringValue(platform::member(*u.avatar, "middle"));
  // A missing status reads as 0, which leaves the real-name row tappable.
  const int ident = u.ident_status ? static_cast<int>(platform::intValue(std::string_view(*u.ident_status))) : 0;
  // Contacts go back to the platform as given (bindings); their rows show them through the intake.
  const std::string email = zvForSending(u.email), phone = zvForSending(u.mobile_phone), qq = zvForSending(u.qq);
  // A row leads on until its step is done: real name at status 1 or 2, e-mail or phone once given
  // with status 1, QQ once given. The avatar and room rows always lead on.
  const bool hasRoom = boolValueOf(u.has_room);
  std::string roomTitle = "申请直播间";
  // With a room, the title is "房间号:" followed by the session room's id, or nothing after the colon
  // when the session holds no room.
  if (hasRoom) {
    auto room = ZVSessionStore::sharedInstance().zvRoomModel();
    roomTitle = "房间号:" + (room ? zvShown(room->room_id, Field::Name).str() : std::string());
  }
  // Every text of the platform's answer is shown through the intake; the flags read the values.
  const std::vector<std::pair<int, std::vector<std::string>>> rows = {
      {0, {"头像", avatar, "1", ""}},
      {1, {"昵称", zvShown(u.nickname, Field::Name).str(), "0", "999999"}},
      {1, {"实名认证", identStatusText(u.ident_status), flag(ident != 1 && ident != 2), "333333"}},
      {1,
       {"邮箱", shownText(email, Field::Broadcast), flag(!(!email.empty() && intValueOf(u.email_status) == 1)),
        "999999"}},
      {1,
       {"手机号", shownText(phone, Field::Name), flag(!(!phone.empty() && intValueOf(u.phone_status) == 1)),
        "999999"}},
      {1, {"QQ", shownText(qq, Field::Name), flag(qq.empty()), "999999"}},
      {2, {roomTitle, hasRoom ? "直播设置" : "", "1", "ff7700"}},
  };
  // Rows are appended in list order, and the view controller's taps go by that order (section 1
  // row 1 is real name, row 4 is QQ).
  for (const auto& [section, texts] : rows) {
    if (auto model = ZVPersonCenterCellViewModel::modelWithArray(texts)) cellModels[section].push_back(model);
  }
}

std::shared_ptr<ZVPersonCenterCellModel> ZVPersonCenterTableViewModel::modelAt(IndexPath ip) const {
  // Out-of-range sections or rows give null, and cellForRow then returns an unconfigured cell with
  // no arrow.
  if (ip.section < 0 || ip.section >= static_cast<int>(cellModels.size())) return nullptr;
  const auto& rows = cellModels[ip.section];
  if (ip.row < 0 || ip.row >= static_cast<int>(rows.size())) return nullptr;
  return rows[ip.row];
}

int ZVPersonCenterTableViewModel::numberOfRows(TableView&, int section) {
  if (section < 0 || section >= static_cast<int>(cellModels.size())) return 0;
  return static_cast<int>(cellModels[section].size());
}

TableViewCellPtr ZVPersonCenterTableViewModel::cellForRow(TableView& table, IndexPath ip) {
  const std::string identifier = ZVPersonCenterCell::reuseidentifier();
  auto cell = std::dynamic_pointer_cast<ZVPersonCenterCell>(table.dequeueReusableCell(identifier));
  if (!cell) cell = std::make_shared<ZVPersonCenterCell>(CellStyle::Default, identifier);
  auto model = modelAt(ip);
  // Reset first because cells are reused; otherwise a recycled cell would keep an earlier row's
  // arrow.
  cell->accessoryType = CellAccessory::None;
  if (model && model->hasNext) cell->accessoryType = CellAccessory::DisclosureIndicator;
  if (model) cell->configWithCellModel(*model);
  return cell;
}
