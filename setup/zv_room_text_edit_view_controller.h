#pragma once
// The room title or notice: shown read-only, switched to editing by "修改", sent by "提交".
// Titles go through the platform's review; the review state shows under the input.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/widgets.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"

class ZVRoomTextEditViewController;

// Screens that want the saved text adopt this; the editor asks its delegate whether it does.
class ZVRoomTextEditViewControllerDelegate {
 public:
  virtual ~ZVRoomTextEditViewControllerDelegate() = default;
  virtual void ZVRoomTextEditViewController_finishWithText(ZVRoomTextEditViewController& editor,
                                                           const zv::received::Text& text) = 0;
};

class ZVRoomTextEditViewController : public ZVBaseViewController,
                                     public platform::ui::TextViewDelegate,
                                     public platform::ui::GestureDelegate {
  PLATFORM_CLASS(ZVRoomTextEditViewController, ZVBaseViewController)
 public:
  static constexpr const char* kTitleWarning = "*新标题通过审核后，需要10分钟才能继续修改";
  static constexpr const char* kLengthError = "标题长度必须为5~20个字！";
  // A notice longer than any screen shows is refused rather than sent cut.
  static constexpr const char* kNoticeLengthError = "公告过长，请删减后再提交！";
  // The longest title in UTF-16 code units.
  static constexpr size_t kTitleMaxUnits = 20;
  static constexpr double kNoticeInputHeight = 220;
  // The shortest the input gets while the keyboard is up.
  static constexpr double kMinimumInputHeight = 80;

  // 0 room title, 1 room notice.
  uint64_t textType = 0;
  std::weak_ptr<platform::ui::Object> delegate;

  std::shared_ptr<platform::ui::Label> labelHeader;
  std::shared_ptr<PlaceholderTextView> tvInput;
  std::shared_ptr<platform::ui::Label> labelWarning;
  std::shared_ptr<platform::ui::Label> labelNote;
  std::shared_ptr<platform::ui::Button> btnOK;
  double inputHeightConstraint = 0;

  bool edit() const { return edit_; }
  void setEdit(bool edit);

  void loadView() override;
  void viewDidLoad() override;

  void onBtnOK();
  void onTap(platform::ui::GestureRecognizer& tap);

  bool textViewShouldChange(platform::ui::TextView&, platform::ui::TextRange, const std::string& text) override;
  // The submit's bound is said as the text passes it, not first at 提交.
  void textViewDidChange(platform::ui::TextView&) override;
  // What is said then: "标题最多 20 字" or "公告最多 200 字".
  std::string boundText() const;
  bool gestureShouldReceiveTouch(platform::ui::GestureRecognizer&, const platform::ui::Touch& touch) override;

  // Length in UTF-16 code units, as the title limit counts.
  static size_t utf16Length(const std::string& text);

 private:
  void layoutForm();
  void placeForm();
  void loadTitleReview();
  void loadNotice();
  void submitTitle(const zv::received::Text& title);
  void submitNotice(const zv::received::Text& notice);
  void tellDelegate(const zv::received::Text& text);
  void toast(const std::string& text);

  // Whether the input's text is longer than its submit takes.
  bool passesBound() const;

  bool edit_ = false;
  bool overBound_ = false;
  std::shared_ptr<platform::ui::TapGesture> tap_;
};
