#pragma once
// "弹幕设置": whose chat the assistant shows, whether meaningless chat is removed, and whether
// the device vibrates for gifts at a free- or paid-currency threshold. Opens afresh from the
// stored settings each time; "完成" stores them, "取消" drops every change (the pickers' too).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "danmaku/assistant/zv_danmaku_assist_setting_model.h"
#include "danmaku/assistant/zv_header_table_view_controller.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/text_input.h"

class zvDanmakuAssistantSettingViewController : public zvHeaderTableViewController {
  PLATFORM_CLASS(zvDanmakuAssistantSettingViewController, zvHeaderTableViewController)
 public:
  static constexpr const char* kCellIdentifier = "zvDanmakuAssistantSettingCell";
  static constexpr const char* kClickPage = "ioslive_danmuset";

  std::string enterTime;
  std::array<std::vector<std::string>, 2> rowTitleArray;
  zvDanmakuAssistSettingModelPtr dataModel;
  std::shared_ptr<platform::ui::TextField> jingdouTextField;
  std::shared_ptr<platform::ui::TextField> jinbeiTextField;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void backBtnPressed(platform::ui::Control* sender) override;
  void rightBtnPressed(platform::ui::Control* sender) override;
  // Escape: as the bar's 取消.
  bool takeCancelAction() override {
    backBtnPressed(nullptr);
    return true;
  }
  // False (with the alert up) when a threshold does not pass its test.
  bool save();
  void dismiss();
  void removeDelegateForTextFields();
  void removeMeaninglessDanmakuClicked(platform::ui::Switch& sender);
  void alertWhenReceiveingGiftClicked(platform::ui::Switch& sender);

  // The value texts of the three filter rows.
  static std::string userLevelText(uint64_t level);
  static std::string paidMembershipText(uint64_t tier);
  static std::string roomManagerText(bool managersOnly);

  int numberOfSections(platform::ui::TableView&) override;
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 42.0; }
  std::optional<double> heightForHeader(platform::ui::TableView&, int section) override;
  std::optional<double> heightForFooter(platform::ui::TableView&, int) override { return 1.0; }
  platform::ui::ViewPtr viewForHeader(platform::ui::TableView&, int section) override;
  std::optional<platform::ui::IndexPath> willSelectRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

  bool textFieldShouldChange(platform::ui::TextField& field, platform::ui::TextRange range,
                             const std::string& text) override;
  bool textFieldShouldEndEditing(platform::ui::TextField& field) override;
  void textFieldDidEndEditing(platform::ui::TextField& field) override;

 private:
  void initNavigationBar();
  void initParamters();
  void initViews();
  void click(const char* event);
  void showInputAlert(const platform::ui::TextField& field);
  // Both threshold fields pass their end-of-editing test, then give up the keyboard.
  bool endEditingThresholds();
  platform::ui::ViewPtr valueAccessory(const std::string& value);
  platform::ui::ViewPtr thresholdAccessory(int tag);
  std::shared_ptr<platform::ui::Switch> makeSwitch(bool on, void (zvDanmakuAssistantSettingViewController::*action)(platform::ui::Switch&));
};
