/*
 * Declares the controller of the person centre screen. It is both the table's delegate and the
 * image picker's delegate, so row heights, header heights, row selection and the picker's finish
 * and cancel callbacks all come back to this one object. The view lifecycle comes from the three
 * ZVBaseViewController overrides.
 */
#pragma once
// The person centre ("个人中心"): the signed-in user as a table, the avatar change through the
// image picker, the binding, real-name and room screens, and logout.

#include <memory>

#include "account/person_center_data_controller.h"
#include "account/person_center_table_view_model.h"
#include "foundation/ui/base_view_controller.h"
#include "platform/services/image_picker.h"
#include "platform/ui/popover.h"
#include "platform/ui/table_view.h"

class ZVPersonCenterViewController : public ZVBaseViewController,
                                     public platform::ui::TableDelegate,
                                     public platform::services::ImagePickerDelegate {
  PLATFORM_CLASS(ZVPersonCenterViewController, ZVBaseViewController)
 public:
  // The controller co-owns its table, logout button, data controller, table view model and popover
  // through public shared_ptr members, so other code can reach and replace them.
  std::shared_ptr<platform::ui::TableView> personTable;
  std::shared_ptr<platform::ui::Button> logoutButton;
  std::shared_ptr<ZVPersonCenterDataController> dataController;
  std::shared_ptr<ZVPersonCenterTableViewModel> tableViewModel;
  std::shared_ptr<platform::ui::PopoverController> photoPopover;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void refreshUserInfo();
  void clickCellWithIndexpathRow(platform::ui::IndexPath ip);
  void uploadAvatarPicture();
  void openPhotoLibrary();
  void openCamera();
  // Takes the control that sent the action, so it can be bound directly as a button action.
  void loginOut(platform::ui::Control* sender);

  // Table.
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
  std::optional<double> heightForHeader(platform::ui::TableView&, int section) override;
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

  // Picker.
  void imagePickerDidFinishPicking(platform::services::ImagePickerController& picker,
                                   const platform::services::PickedMedia& media) override;
  void imagePickerDidCancel(platform::services::ImagePickerController& picker) override;

 private:
  platform::ui::Rect avatarRowRect() const;
};
