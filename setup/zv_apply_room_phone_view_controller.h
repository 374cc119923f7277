#pragma once
// "申请直播间": a signed-in user without a room applies for one with a live category and the
// bound phone number, after accepting the live-room agreement; on success the set-up screen
// takes the person centre's place.

#include <memory>
#include <string>

#include "foundation/ui/base_view_controller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"

class ZVApplyRoomPhoneViewController : public ZVBaseViewController, public platform::ui::GestureDelegate {
  PLATFORM_CLASS(ZVApplyRoomPhoneViewController, ZVBaseViewController)
 public:
  static constexpr const char* kAgreementPath = "api/applivecompanion/applyAgree";

  std::shared_ptr<platform::ui::Label> labelType;
  std::shared_ptr<platform::ui::TextField> tfPhone;
  std::shared_ptr<platform::ui::Button> btnOK;
  // Selected means the agreement is declined.
  std::shared_ptr<platform::ui::Button> btnProtocal;
  std::shared_ptr<platform::ui::Button> btnType;
  std::shared_ptr<platform::ui::Button> btnShowProtocal;

  std::string tag_id, tag_name, third_id, third_name;

  void loadView() override;
  void viewDidLoad() override;

  void onBtnSelectType();
  void onBtnProtocal();
  void onBtnShowProtocal();
  void onTap(platform::ui::GestureRecognizer& tap);
  void onBtnOK();
  void backToSet();

  bool gestureShouldReceiveTouch(platform::ui::GestureRecognizer&, const platform::ui::Touch& touch) override;

 private:
  std::shared_ptr<platform::ui::TapGesture> tap_;
};
