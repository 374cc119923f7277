/*
 * Runs the person centre screen: a grouped table of the user's rows above a full-width sign-out
 * button. The session's user is shown at once when its nickname and real-name status are present.
 * Each time the screen appears it refreshes from the platform and rebinds the table. Taps on rows
 * that lead on open the avatar upload, the binding or real-name screens, or the room screen the
 * data controller picks; a picked photo is uploaded and then followed by another refresh. Signing
 * out clears the session and the stored sign-in and returns to the navigation root.
 */
#include "account/person_center_view_controller.h"

#include "foundation/api/api_result.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "platform/base/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using platform::services::ImagePickerCamera;
using platform::services::ImagePickerController;
using platform::services::ImagePickerSource;

namespace {

bool isPad() { return Device::current().idiom() == Idiom::Pad; }

}  // namespace

void ZVPersonCenterViewController::loadView() {
  ZVBaseViewController::loadView();
  const Rect b = view()->bounds();
  // The table stops above the button's band: for a 600-point view it is 600 - 44 - 40 = 516 high,
  // and the button sits at y 536.
  constexpr double kLogoutHeight = 44, kLogoutMargin = 20;
  personTable = std::make_shared<TableView>(Rect(0, 0, b.width(), b.height() - kLogoutHeight - 2 * kLogoutMargin),
                                            TableStyle::Grouped);
  personTable->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  view()->addSubview(personTable);
  logoutButton = Button::make(Rect(kLogoutMargin, b.height() - kLogoutHeight - kLogoutMargin,
                                   b.width() - 2 * kLogoutMargin, kLogoutHeight));
  logoutButton->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleTopMargin);
  logoutButton->setTitle(std::string("退出登录"));
  logoutButton->setTitleFont(Font::system(16));
  logoutButton->setTitleColor(Color::white());
  logoutButton->setBackgroundColor(zv::colorWithHexString("DA5851"));
  logoutButton->setCornerRadius(4);
  logoutButton->addTarget<ZVPersonCenterViewController>(
      selfAs<ZVPersonCenterViewController>(), TouchUpInside,
      [](ZVPersonCenterViewController& vc, Control& c) { vc.loginOut(&c); });
  view()->addSubview(logoutButton);
}

void ZVPersonCenterViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  setTitle("个人中心");
  dataController = ZVPersonCenterDataController::make();
  tableViewModel = std::make_shared<ZVPersonCenterTableViewModel>();
  dataController->userModel = ZVSessionStore::sharedInstance().userModel();
  // Without both fields the table starts empty until the refresh answers.
  if (auto user = dataController->userModel; user && user->ident_status && user->nickname) {
    tableViewModel->bindWithUserModel(*user);
  }
  personTable->setDataSource(tableViewModel);
  personTable->setTableDelegate(selfAs<ZVPersonCenterViewController>());
  personTable->setTableFooterView(std::make_shared<View>());
  personTable->setBackgroundColor(Color::clear());
}

void ZVPersonCenterViewController::viewDidAppear(bool animated) {
  ZVBaseViewController::viewDidAppear(animated);
  // Refreshes on every appearance, so changes made on the pushed binding screens show once the
  // user comes back.
  refreshUserInfo();
}

void ZVPersonCenterViewController::refreshUserInfo() {
  std::weak_ptr<ZVPersonCenterViewController> weak = selfAs<ZVPersonCenterViewController>();
  dataController->refreshUserInfo([weak](bool ok, const std::string&, const ZVAPIData&) {
    auto self = weak.lock();
    // A failed refresh or a freed screen leaves the table as it was.
    if (!self || !ok || !self->dataController->userModel) return;
    self->tableViewModel->bindWithUserModel(*self->dataController->userModel);
    self->personTable->reloadData();
  });
}

std::optional<double> ZVPersonCenterViewController::heightForRow(TableView&, IndexPath ip) {
  return tableViewModel->rowHeightForIndexPath(ip);
}

std::optional<double> ZVPersonCenterViewController::heightForHeader(TableView&, int section) {
  return tableViewModel->headerHeightForSection(section);
}

void ZVPersonCenterViewController::didSelectRow(TableView& table, IndexPath ip) {
  table.deselectRow(ip, true);
  auto cell = table.cellForRow(ip);
  // Only rows showing the disclosure arrow (hasNext "1") react to a tap.
  if (cell && cell->accessoryType == CellAccessory::DisclosureIndicator) clickCellWithIndexpathRow(ip);
}

void ZVPersonCenterViewController::clickCellWithIndexpathRow(IndexPath ip) {
  auto user = dataController->userModel;
  if (ip.section == 0 && ip.row == 0) {
    uploadAvatarPicture();
  } else if (ip.section == 1 && ip.row == 1) {
    // The real-name screen opens only when both the phone and e-mail statuses are 1; otherwise a
    // hint is shown instead.
    if (user && intValueOf(user->phone_status) == 1 && intValueOf(user->email_status) == 1) {
      pushControllerClass("ZVPersonCenterAuthViewController", true);
    } else {
      zv::showTextHUD(*view(), "实名认证需要先验证手机号和邮箱");
    }
  } else if (ip.section == 1 && ip.row == 2) {
    pushControllerClass("ZVPersonCenterBindEmailViewController", true);
  } else if (ip.section == 1 && ip.row == 3) {
    pushControllerClass("ZVPersonCenterBindPhoneViewController", true);
  } else if (ip.section == 1 && ip.row == 4) {
    pushControllerClass("ZVPersonCenterBindQQViewController", true);
  } else if (ip.section == 2 && ip.row == 0) {
    // The progress shown here is hidden in the callback on both outcomes; on success the payload
    // names the screen class to push.
    zv::showProgress(*view(), true);
    std::weak_ptr<ZVPersonCenterViewController> weak = selfAs<ZVPersonCenterViewController>();
    dataController->toLiveRoomOrApplyRoom([weak](bool ok, const std::string& message, const ZVAPIData& data) {
      auto self = weak.lock();
      if (!self) return;
      zv::showProgress(*self->view(), false);
      if (ok) {
        self->pushControllerClass(data.string(), true);
      } else {
        zv::showTextHUD(*self->view(), message);
      }
    });
  }
}

Rect ZVPersonCenterViewController::avatarRowRect() const {
  // The avatar row's rectangle, in this view's coordinates, anchors the popovers on pads.
  return personTable->convertRectTo(personTable->rectForRow({0, 0}), const_cast<ZVPersonCenterViewController*>(this)->view());
}

void ZVPersonCenterViewController::uploadAvatarPicture() {
  const bool hasCamera = ImagePickerController::isSourceTypeAvailable(ImagePickerSource::Camera);
  std::weak_ptr<ZVPersonCenterViewController> weak = selfAs<ZVPersonCenterViewController>();
  auto openLibrary = [weak] {
    if (auto s = weak.lock()) s->openPhotoLibrary();
  };
  auto openCamera = [weak] {
    if (auto s = weak.lock()) s->openCamera();
  };
  // Systems from 8.0 use an action sheet, shown as a popover from the avatar row on pads; older
  // ones fall back to an alert view that is matched by button title.
  if (Device::current().systemVersionNumber() >= 8.0) {
    auto sheet = AlertController::make("上传头像", "", AlertStyle::ActionSheet);
    sheet->addAction({"取消", AlertActionStyle::Cancel, nullptr});
    sheet->addAction({"从相册选择", AlertActionStyle::Default, [openLibrary](const AlertAction&) { openLibrary(); }});
    // The camera choice is offered only when the device has a camera.
    if (hasCamera) sheet->addAction({"拍照", AlertActionStyle::Default, [openCamera](const AlertAction&) { openCamera(); }});
    if (isPad()) {
      auto popover = PopoverController::make(sheet);
      popover->presentFromRect(avatarRowRect(), *view(), platform::ui::popover_arrow::Any, true);
    } else {
      presentViewController(sheet, true);
    }
    return;
  }
  std::vector<std::string> others = {"从相册选择"};
  if (hasCamera) others.push_back("拍照");
  auto sheet = AlertView::make("", "", std::string("取消"), others);
  // The choice goes by the tapped button's title, so cancel matches neither action.
  zv::showAlertViewWithCompleteBlock(*sheet, [sheet = sheet.get(), openLibrary, openCamera](int index) {
    const std::string title = sheet->buttonTitleAtIndex(index);
    if (title == "从相册选择") openLibrary();
    if (title == "拍照") openCamera();
  });
}

void ZVPersonCenterViewController::openPhotoLibrary() {
  auto picker = ImagePickerController::make();
  picker->sourceType = ImagePickerSource::PhotoLibrary;
  picker->allowsEditing = true;
  picker->setDelegate(selfAs<ZVPersonCenterViewController>());
  if (isPad()) {
    // The popover is kept in photoPopover so that dismissing the picker can also close it.
    photoPopover = PopoverController::make(picker);
    photoPopover->presentFromRect(avatarRowRect(), *view(), platform::ui::popover_arrow::Any, true);
  } else {
    presentViewController(picker, true);
  }
}

void ZVPersonCenterViewController::openCamera() {
  // Returns without showing anything when no camera is available.
  if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSource::Camera)) return;
  auto picker = ImagePickerController::make();
  picker->sourceType = ImagePickerSource::Camera;
  picker->allowsEditing = true;
  picker->setDelegate(selfAs<ZVPersonCenterViewController>());
  picker->cameraDevice = ImagePickerController::isCameraDeviceAvailable(ImagePickerCamera::Front)
                             ? ImagePickerCamera::Front
                             : ImagePickerCamera::Rear;
  // From 8.0 the camera is presented over the full screen.
  if (Device::current().systemVersionNumber() >= 8.0) {
    picker->modalPresentationStyle = ViewController::PresentationStyle::OverFullScreen;
  }
  presentViewController(picker, true);
}

void ZVPersonCenterViewController::imagePickerDidFinishPicking(ImagePickerController& picker,
                                                               const platform::services::PickedMedia& media) {
  platform::services::dismissImagePicker(picker, photoPopover);
  // The edited crop comes first because allowsEditing is on; a pick with no image at all ends here
  // and nothing is sent.
  auto image = media.editedImage ? media.editedImage : media.originalImage;
  if (!image) return;
  zv::showProgress(*view(), true);
  std::weak_ptr<ZVPersonCenterViewController> weak = selfAs<ZVPersonCenterViewController>();
  // Uploaded under the key "txpic"; on success the platform's text from the payload is shown and a
  // refresh brings in the new avatar.
  dataController->uploadUserHeadImage("txpic", image, [weak](bool ok, const std::string& message,
                                                             const ZVAPIData& data) {
    auto self = weak.lock();
    if (!self) return;
    zv::showProgress(*self->view(), false);
    if (ok) {
      zv::showTextHUD(*self->view(), data.json() ? platformReason(platform::stringValue(*data.json())) : std::string());
      self->refreshUserInfo();
    } else {
      zv::showTextHUD(*self->view(), message);
    }
  });
}

void ZVPersonCenterViewController::imagePickerDidCancel(ImagePickerController& picker) {
  platform::services::dismissImagePicker(picker, photoPopover);
}

void ZVPersonCenterViewController::loginOut(Control*) {
  std::weak_ptr<ZVPersonCenterViewController> weak = selfAs<ZVPersonCenterViewController>();
  // Choosing 取消 does nothing; the block below runs only for 退出.
  ZVCompatibleAlertController::showAlertViewWithTitle(
      "是否退出当前账号？", "", std::string("取消"), nullptr, std::string("退出"),
      [weak] {
        auto& session = ZVSessionStore::sharedInstance();
        // The room and user are cleared from the session, and the stored password and Sina token
        // are removed, so the login screen cannot sign in by itself again.
        session.setZvRoomModel(nullptr);
        session.setUserModel(nullptr);
        ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLastPassword);
        ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kSinaWeiboToken);
        // The session is cleared even when the screen is gone; only the pop to the root needs it.
        if (auto self = weak.lock())
          if (auto* nav = self->navigationController()) nav->popToRootViewController(true);
      },
      this);
}
