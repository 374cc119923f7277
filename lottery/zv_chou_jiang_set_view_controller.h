#pragma once
// "条件设置": the form of the lottery settings record (time window, conditions, repeat win and
// private message, contact way) with its date sheet and contact-way picker; "完成" checks the
// record, sends it and, once the platform accepts it, stores it and opens the run screen.

#include <map>
#include <memory>
#include <string>

#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/record_select_view.h"
#include "lottery/cj_date_select_view.h"
#include "platform/base/value.h"
#include "platform/ui/pickers.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/table_view.h"

class zvChouJiangSetViewController : public ZVBaseViewController,
                                     public platform::ui::TableDataSource,
                                     public platform::ui::TableDelegate,
                                     public platform::ui::PickerDataSource,
                                     public platform::ui::PickerDelegate {
  PLATFORM_CLASS(zvChouJiangSetViewController, ZVBaseViewController)
 public:
  static constexpr double kRowHeight = 44;
  static constexpr double kKeyboardTableY = -150;
  static constexpr double kSheetSeconds = 0.2;
  static constexpr size_t kContactLimit = 25;

  std::shared_ptr<platform::ui::TableView> tableView;
  std::shared_ptr<cjDateSelectView> dateSelectView;
  std::shared_ptr<recordSelectView> msgWayView;
  int32_t timeBtnIndex = -1;
  int32_t pickViewIndex = 0;
  int64_t waySelectIndex = 0;
  platform::ui::AttributedText footerStr;
  float footerStrHeight = 0;
  // The fields of the rows now built, by tag (section × 100 + row).
  std::map<int64_t, std::shared_ptr<platform::ui::TextField>> textFieldArray;
  std::string enterTime;

  // The settings record, made on first access.
  platform::Json& cjDic();

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightBtnPressed(platform::ui::Control* sender) override;

  void timeBtnClick(platform::ui::Button& sender);
  void switchValueChange(platform::ui::Switch& sender);
  void duijiangWayClick();
  void selectConfirm();
  void selectCancel();
  void pickerBgvClick();
  void showRecordSelectViewWithAnimation(bool show);
  static bool validateNumber(const std::string& text, const std::string& allowed);

  // Table.
  int numberOfSections(platform::ui::TableView&) override;
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
  std::optional<double> heightForHeader(platform::ui::TableView&, int section) override;
  std::optional<double> heightForFooter(platform::ui::TableView&, int section) override;
  platform::ui::ViewPtr viewForHeader(platform::ui::TableView&, int section) override;
  platform::ui::ViewPtr viewForFooter(platform::ui::TableView&, int section) override;

  // Fields.
  bool textFieldShouldChange(platform::ui::TextField&, platform::ui::TextRange, const std::string&) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  void textFieldDidEndEditing(platform::ui::TextField& field) override;

  // Contact picker.
  int numberOfComponents(platform::ui::PickerView&) override { return 1; }
  int numberOfRows(platform::ui::PickerView&, int) override { return 3; }
  std::string titleForRow(platform::ui::PickerView&, int row, int component) override;
  void didSelectRow(platform::ui::PickerView&, int row, int component) override;

  void keyboardWillBeShow();
  void keyboardWillBeHidden();

 private:
  double screenWidth() const;
  void keepTyped();
  void reloadForm();
  void buildRow(platform::ui::TableViewCell& cell, platform::ui::IndexPath ip);
  std::shared_ptr<platform::ui::TextField> makeField(int64_t tag, platform::ui::Rect frame);
  // The text a field shows: typed and not yet confirmed, else the record's.
  std::string fieldText(int64_t tag);
  std::string typedKey(int64_t tag);
  // The current text of a field, built or not.
  std::string currentText(int64_t tag);
  void setMsgEntry(const std::string& text);
  ZVPickerSheet* activeSheet();
  void toast(const std::string& text);
  void click(const char* event);

  std::optional<platform::Json> cjDic_;
  std::map<std::string, std::string> typed_;
};
