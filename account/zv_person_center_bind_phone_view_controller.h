#pragma once
// "手机绑定": the first step of binding a phone number. The streamer picks or types a calling
// code and the number; a mainland number ("+86") asks for a voice call behind the captcha, a
// number of another region goes on to the text-message step at once.

#include <memory>
#include <optional>
#include <string>

#include "account/zv_person_center_bind_phone_data_controller.h"
#include "foundation/ui/base_view_controller.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class ZVPersonCenterBindPhoneViewController : public ZVBaseViewController {
  PLATFORM_CLASS(ZVPersonCenterBindPhoneViewController, ZVBaseViewController)
 public:
  static constexpr const char* kBorderColor = "dedfe0";

  std::shared_ptr<platform::ui::View> viewBg1;        // the country row
  std::shared_ptr<platform::ui::Label> lblCountry;
  std::shared_ptr<platform::ui::Button> btnCountry;   // the whole country row, for the tap
  std::shared_ptr<platform::ui::TextField> txtNumber;  // "+" and the calling code
  std::shared_ptr<platform::ui::View> phoneViewBg;    // the phone row
  std::shared_ptr<platform::ui::TextField> txtPhone;
  std::shared_ptr<platform::ui::TextField> txtCode;   // the captcha answer
  std::shared_ptr<platform::ui::ImageView> imgCode;
  std::shared_ptr<platform::ui::Button> btnNext;
  std::shared_ptr<ZVPersonCenterBindPhoneDataController> dataController;

  void loadView() override;
  void viewDidLoad() override;

  // Empties the answer and loads a new mainland captcha.
  void refreshCaptcha();
  // Names the country of the typed code and enables the next step when one has it.
  void updateCountryInfo(const std::string& text);
  void actionChooseCountry();
  void hasChooseTheCountry(const platform::Json& entry);
  void actionNext();
  void pushControllerClassWithPhone(const std::string& className, const std::string& phone, int type,
                                    const std::optional<std::string>& code, bool animated);
  void keyboardHide(platform::ui::GestureRecognizer& tap);

  bool textFieldShouldChange(platform::ui::TextField& field, platform::ui::TextRange range,
                             const std::string& replacement) override;

 private:
  void showCaptcha(bool show);
  std::shared_ptr<platform::ui::TapGesture> tap_;
  std::shared_ptr<platform::ui::TapGesture> captchaTap_;
};
