#pragma once
// The phone binding's data: the list of countries and regions with their calling codes, read
// from the bundled "country.plist" and grouped by index letter; the check of the bind screen's
// input; the captcha addresses; and the binding requests.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/api/api_result.h"
#include "platform/base/value.h"

class ZVPersonCenterBindPhoneDataController {
 public:
  // Every entry in file order; letter to its entries in file order; the letters sorted with
  // runs of digits compared by value.
  std::vector<platform::Json> arrayAllCountry;
  std::map<std::string, std::vector<platform::Json>> dicLetterCountry;
  std::vector<std::string> arrayLetterSort;

  void loadCountryDataFromPlist();
  // The same from a property-list text; false (and empty lists) when it is not one.
  bool loadCountryData(const std::string& plist);

  // Ascending, runs of digits ordered by their numeric value.
  static bool numericLess(const std::string& a, const std::string& b);

  using CheckBlock = std::function<void(bool ok, const std::string& message, const platform::Json& object)>;
  // At once: "信息填写不完成" (no phone, or a code shorter than 2 characters), "请填写验证码"
  // (code "+86" without a captcha answer), or ok.
  void submitValidatePhone(const std::string& phone, const std::string& number, const std::string& code,
                           const CheckBlock& block) const;
  // The voice call to a mainland number, guarded by the captcha.
  void sendPhoneVoice(const std::string& phone, const std::string& captcha, ZVAPIResponseBlock completion) const;
  // Binds with the code heard on the call.
  void bindPhoneWithSound(const std::string& sound, const std::string& captcha, ZVAPIResponseBlock completion) const;
  // Binds a number of another region with the other captcha.
  void bindOtherPhoneWithPhone(const std::string& phone, const std::string& captcha,
                               ZVAPIResponseBlock completion) const;

  // The captcha picture ("captcha" for the voice call, "outcaptcha" for other regions) for the
  // signed-in user, at this second. The address carries the session token.
  static std::string captchaURL(const std::string& name);
};

// The value of a property-list document: dictionaries, arrays and strings (other scalars as
// their text). Null when the text is not such a document.
platform::Json parsePropertyList(const std::string& xml);
