/*
 * Implements the helpers the phone binding forms share. Each helper works on views the caller
 * passes in and keeps no state of its own, apart from the tap gesture, which owns its reload
 * callback.
 */
#include "account/phone_binding_form.h"

#include "account/zv_person_center_bind_phone_data_controller.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/ui/remote_image_loader.h"

using namespace platform::ui;

namespace zvaccount {

void addFormBorder(View& view) {
  view.setBorderWidth(1);
  // The border colour is parsed from a hex string without '#', in the same way as the field's text
  // colour below.
  view.setBorderColor(zv::colorWithHexString("dedfe0"));
  view.setCornerRadius(3);
  view.setClipsToBounds(true);
}

std::shared_ptr<TextField> addBorderedField(View& parent, Rect frame, const std::string& placeholder) {
  auto field = std::make_shared<TextField>(frame);
  field->setFont(Font::system(15));
  field->setTextColor(zv::colorWithHexString("333333"));
  field->setPlaceholder(placeholder);
  field->setBackgroundColor(Color::white());
  // Fields get the same border as any other bordered form view, so both look the same.
  addFormBorder(*field);
  parent.addSubview(field);
  return field;
}

std::shared_ptr<TapGesture> makeReloadable(ImageView& picture, std::function<void()> reload) {
  picture.setUserInteractionEnabled(true);
  // The reload callback is moved into the gesture's closure, so the gesture owns it for as long as
  // it lives.
  auto tap = std::make_shared<TapGesture>([reload = std::move(reload)](GestureRecognizer&) { reload(); });
  picture.addGestureRecognizer(tap);
  return tap;
}

void loadCaptcha(const std::shared_ptr<ImageView>& picture, TextField& answer, const std::string& name) {
  // The old answer is cleared first, so a typed answer never stays paired with a new captcha
  // picture.
  answer.setText("");
  RemoteImageOptions options;
  // Cookies are handled so the captcha request uses the server session that later checks the
  // answer. Skipping the cache means each load shows a new picture.
  options.handleCookies = true;
  options.uncached = true;
  RemoteImageLoader::shared().loadInto(picture, ZVPersonCenterBindPhoneDataController::captchaURL(name), nullptr,
                                       options);
}

void setDisabledBackground(Button& button, float grey) {
  // The grey image takes the button's bounds at the time of the call, so call this after the
  // button has its final size.
  button.setBackgroundImage(zv::imgWithRed(grey, grey, grey, button.bounds().size, 1), control_state::Disabled);
}

}  // namespace zvaccount
