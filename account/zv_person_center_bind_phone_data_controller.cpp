/*
 * Turns the bundled country property list into three views of the same entries. It also provides
 * the bind screen's input check, the captcha address and the binding calls. A small reader walks
 * the XML from the first "<plist" tag and builds Json dictionaries, arrays, strings and booleans.
 * loadCountryData keeps the object entries of the root's "data" array, groups them by
 * "country_letter" and sorts the letters with numericLess. The request methods only forward to
 * ZVAPIService.
 */
#include "account/zv_person_center_bind_phone_data_controller.h"

#include <algorithm>
#include <cctype>

#include "foundation/api/api_config.h"
#include "foundation/api/api_service.h"
#include "foundation/strings/zv_string_helpers.h"
#include "platform/base/log.h"
#include "platform/net/http_client.h"
#include "platform/store/directories.h"

using platform::Json;

namespace {

// A recursive-descent reader over a borrowed string; s_ is a reference, so the text must outlive
// the reader, as it does within parsePropertyList's single expression.
class PlistReader {
 public:
  explicit PlistReader(const std::string& xml) : s_(xml) {}

  Json document() {
    size_t start = s_.find("<plist");
    // A text with no "<plist" tag gives null.
    if (start == std::string::npos) return nullptr;
    pos_ = s_.find('>', start);
    if (pos_ == std::string::npos) return nullptr;
    // Reading starts just past the opening tag's '>', so its attributes are skipped.
    ++pos_;
    Json value;
    // Only the first value is read; whatever follows it, including "</plist>", is never checked.
    if (!readValue(value)) return nullptr;
    return value;
  }

 private:
  void skipSpace() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool take(std::string_view tag) {
    // Whitespace before a tag is skipped. On a mismatch pos_ stays past that whitespace, so the
    // next take can try another tag at the same point.
    skipSpace();
    if (s_.compare(pos_, tag.size(), tag) != 0) return false;
    pos_ += tag.size();
    return true;
  }
  // The text up to the closing tag, with the five XML entities decoded.
  bool textUntil(std::string_view close, std::string& out) {
    // The text itself is not trimmed: "<key> a </key>" gives " a ".
    const size_t end = s_.find(close, pos_);
    if (end == std::string::npos) return false;
    const std::string raw = s_.substr(pos_, end - pos_);
    pos_ = end + close.size();
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    out.clear();
    // Decoding is one left-to-right pass, so "&amp;lt;" becomes "&lt;", not "<". Numeric
    // references stay as written.
    for (size_t i = 0; i < raw.size();) {
      bool replaced = false;
      for (const auto& [name, c] : kEntities) {
        if (raw.compare(i, name.size(), name) == 0) {
          out.push_back(c);
          i += name.size();
          replaced = true;
          break;
        }
      }
      if (!replaced) out.push_back(raw[i++]);
    }
    return true;
  }
  bool readValue(Json& value) {
    std::string text;
    if (take("<dict>")) {
      value = Json::object();
      // When input ends without "</dict>", take("<key>") fails and the whole read returns false.
      while (!take("</dict>")) {
        std::string key;
        if (!take("<key>") || !textUntil("</key>", key)) return false;
        Json item;
        if (!readValue(item)) return false;
        // A repeated key keeps its last value.
        value[key] = std::move(item);
      }
      return true;
    }
    if (take("<dict/>")) return (value = Json::object(), true);
    if (take("<array>")) {
      value = Json::array();
      while (!take("</array>")) {
        Json item;
        if (!readValue(item)) return false;
        value.push_back(std::move(item));
      }
      return true;
    }
    if (take("<array/>")) return (value = Json::array(), true);
    if (take("<string/>")) return (value = "", true);
    // Integers, reals and dates stay as their text: "<integer>86</integer>" becomes the string
    // "86". Other tags, such as data, fail the read.
    for (std::string_view tag : {"string", "integer", "real", "date"}) {
      std::string open(1, '<');
      open.append(tag).push_back('>');
      if (take(open)) {
        std::string close("</");
        close.append(tag).push_back('>');
        if (!textUntil(close, text)) return false;
        value = text;
        return true;
      }
    }
    if (take("<true/>")) return (value = true, true);
    if (take("<false/>")) return (value = false, true);
    return false;
  }

  const std::string& s_;
  size_t pos_ = 0;
};

}  // namespace

Json parsePropertyList(const std::string& xml) { return PlistReader(xml).document(); }

// Digit runs compare by value: "A2" sorts before "A10" because run "2" is shorter than "10".
bool ZVPersonCenterBindPhoneDataController::numericLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Compare the runs by value: strip leading zeros, then length, then digits.
      size_t si = a.find_first_not_of('0', i), sj = b.find_first_not_of('0', j);
      // find_first_not_of can look past the run, so it is clamped to the run's end. An all-zero
      // run becomes empty, so "00" and "0" are equal, and "007" and "7" are equivalent in both
      // directions.
      si = std::min(si == std::string::npos ? ei : si, ei);
      sj = std::min(sj == std::string::npos ? ej : sj, ej);
      const std::string_view ra(a.data() + si, ei - si), rb(b.data() + sj, ej - sj);
      if (ra.size() != rb.size()) return ra.size() < rb.size();
      if (ra != rb) return ra < rb;
      i = ei;
      j = ej;
      continue;
    }
    // Other characters compare as unsigned bytes, so case matters: "B" sorts before "a".
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // When one string is a prefix of the other, the shorter sorts first: "A" before "AB".
  return a.size() - i < b.size() - j;
}

bool ZVPersonCenterBindPhoneDataController::loadCountryData(const std::string& plist) {
  // All three lists are cleared first, so a failed parse leaves them empty.
  arrayAllCountry.clear();
  dicLetterCountry.clear();
  arrayLetterSort.clear();
  const Json root = parsePropertyList(plist);
  const Json& data = platform::member(root, "data");
  if (!data.is_array()) return false;
  for (const auto& entry : data) {
    if (!entry.is_object()) continue;
    arrayAllCountry.push_back(entry);
    // Each object entry goes both into the flat list and into its letter's group, in file order.
    dicLetterCountry[platform::stringValue(platform::member(entry, "country_letter"))].push_back(entry);
  }
  // Map keys are unique, so each letter appears once.
  for (const auto& [letter, entries] : dicLetterCountry) arrayLetterSort.push_back(letter);
  // The map is byte-ordered, so the letters are re-sorted to compare their digit runs by value.
  std::sort(arrayLetterSort.begin(), arrayLetterSort.end(), numericLess);
  return true;
}

void ZVPersonCenterBindPhoneDataController::loadCountryDataFromPlist() {
  auto text = platform::Bundle::readResource("country.plist");
  // A missing resource only logs and leaves the lists as they were; a bad parse logs and leaves
  // them empty.
  if (!text || !loadCountryData(*text)) platform::logf("[loadCountryDataFromPlist] no country list");
}

void ZVPersonCenterBindPhoneDataController::submitValidatePhone(const std::string& phone, const std::string& number,
                                                               const std::string& code, const CheckBlock& block) const {
  // Without a block the check does nothing.
  if (!block) return;
  // A code shorter than 2 characters is "" or just "+".
  if (phone.empty() || number.size() < 2) {
    block(false, "信息填写不完成", nullptr);
  } else if (number == "+86" && code.empty()) {
    block(false, "请填写验证码", nullptr);
  } else {
    block(true, "", nullptr);
  }
}

void ZVPersonCenterBindPhoneDataController::sendPhoneVoice(const std::string& phone, const std::string& captcha,
                                                           ZVAPIResponseBlock completion) const {
  ZVAPIService::sendPhoneVoice(phone, captcha, std::move(completion));
}

void ZVPersonCenterBindPhoneDataController::bindPhoneWithSound(const std::string& sound, const std::string& captcha,
                                                               ZVAPIResponseBlock completion) const {
  ZVAPIService::bindPhoneWithSound(sound, captcha, std::move(completion));
}

void ZVPersonCenterBindPhoneDataController::bindOtherPhoneWithPhone(const std::string& phone, const std::string& captcha,
                                                                    ZVAPIResponseBlock completion) const {
  ZVAPIService::bindOtherPhoneWithPhone(phone, captcha, std::move(completion));
}

std::string ZVPersonCenterBindPhoneDataController::captchaURL(const std::string& name) {
  using platform::net::percentEscapeQueryComponent;
  const std::string token = ZVAPIService::currentToken().value_or("");
  // The token is an empty string when there is no session. Both the aid and the token are
  // query-escaped, and the time comes from zv::currentTimestamp.
  return ZVAPIConfig::baseURL() + "api/v1/" + name + "?aid=" +
         percentEscapeQueryComponent(platform::Settings::string("api.aid", "qzcvdcd4")) + "&client_sys=ios&time=" +
         zv::currentTimestamp() + "&token=" + percentEscapeQueryComponent(token);
}
