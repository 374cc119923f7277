#pragma once
// "直播设置": the room's id, title, notice and category; title and notice open the text editor,
// the category opens the picker, each of which saves by itself.

#include <memory>
#include <string>

#include "foundation/ui/base_view_controller.h"
#include "platform/ui/label.h"
#include "setup/zv_room_text_edit_view_controller.h"

class ZvApplyRoomInfoViewController : public ZVBaseViewController, public ZVRoomTextEditViewControllerDelegate {
  PLATFORM_CLASS(ZvApplyRoomInfoViewController, ZVBaseViewController)
 public:
  std::shared_ptr<platform::ui::Label> labelRoomId;
  std::shared_ptr<platform::ui::Label> labelRoomName;
  std::shared_ptr<platform::ui::Label> labelRoomNote;
  std::shared_ptr<platform::ui::Label> labelRoomType;
  std::shared_ptr<platform::ui::Button> btnOK;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void onBtnRoomTitle();
  void onBtnRoomNote();
  void onBtnRoomType();
  void onBtnOK();

  void ZVRoomTextEditViewController_finishWithText(ZVRoomTextEditViewController& editor,
                                                   const zv::received::Text& text) override;

  // The category as the screens show it: "second-third", or the second name alone.
  static zv::received::Text categoryText(const zv::received::Text& second, const zv::received::Text& third);

 private:
  void openEditor(uint64_t type);
  void fillRoomLabels();
};
