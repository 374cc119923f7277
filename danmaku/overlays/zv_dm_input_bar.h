#pragma once
// The one-line bar with which the streamer types a danmaku line over the portrait picture. It
// rides on the keyboard as the field's accessory, offers a paged emoticon keyboard in place
// of the system one, and hands the text to its delegate, which sends it. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view.h"

class ZVDmInputBarDelegate {
 public:
  virtual ~ZVDmInputBarDelegate() = default;
  // The completion empties the field, whatever it is told.
  virtual void dmDidSend(const std::string& text, std::function<void(bool)> completion) = 0;
  // The view whose window the bar shows in.
  virtual platform::ui::View* inputBarHostView() = 0;
};

class ZVDmInputBar : public platform::ui::View,
                     public platform::ui::TextFieldDelegate,
                     public platform::ui::ScrollViewDelegate {
  PLATFORM_CLASS(ZVDmInputBar, View)
 public:
  static constexpr double kHeight = 42;
  static constexpr double kFaceHeight = 210;
  static constexpr int kKeysPerPage = 17;
  static constexpr int64_t kPageTag = 30303;
  static constexpr int64_t kDeleteTag = 10000;
  static constexpr int64_t kFaceSendTag = 70001;
  static constexpr size_t kCodeLength = 12;  // "[emot:ab001]"

  static std::shared_ptr<ZVDmInputBar> create();
  ZVDmInputBar();

  std::weak_ptr<ZVDmInputBarDelegate> delegate;
  std::shared_ptr<platform::ui::TextField> textField;
  std::shared_ptr<platform::ui::Button> faceButton;
  std::shared_ptr<platform::ui::Button> sendButton;
  std::shared_ptr<platform::ui::ScrollView> faceScroll;
  std::shared_ptr<platform::ui::PageControl> pageControl;
  std::vector<std::string> faceKeys;

  // The emoticon keyboard, built on first use from every code of the map, sorted.
  const platform::ui::ViewPtr& faceView();
  // Builds the keyboard for these codes at width w (also the first-use path).
  void buildFaceView(std::vector<std::string> keys, double w);

  void showUp();
  void dismiss();
  bool isInputing() const;
  bool canBecomeFirstResponder() const override { return true; }

  void faceInputBtnClick();
  void faceBtnClick(platform::ui::Control& key);
  void sendBtnClick();
  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  bool textFieldShouldBeginEditing(platform::ui::TextField& field) override;
  void textFieldDidEndEditing(platform::ui::TextField& field) override;
  bool textFieldShouldChange(platform::ui::TextField& field, platform::ui::TextRange range,
                             const std::string& replacement) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scroll) override;

 private:
  void build();
  platform::ui::ViewPtr faceView_;
};
