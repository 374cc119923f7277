/*
 * Captcha pictures and answers kept per browser session, voice codes, and the phone-binding checks
 * that use them. A session is a random 32-hex-digit id that newCaptcha hands out as a cookie when
 * the request brings none we know, and sessionOf finds it again later. A client loads a picture,
 * then sendphonevoid (captcha and number) stores a six-digit code, then bindphone checks the same
 * captcha and that code; bindoutphone needs only the "outcaptcha".
 */
#include "sim/api/sim_phone.h"

#include <cairo.h>

#include <cctype>
#include <random>

#include "platform/base/settings.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "sim/api/api_simulator.h"
#include "sim/api/sim_pages.h"
#include "sim/api/sim_platform.h"

namespace zvsim {
namespace {

using Json = platform::Json;

std::string randomText(const char* alphabet, size_t length) {
  // One engine per thread, seeded once, so concurrent callers never share engine state.
  static thread_local std::mt19937 engine{std::random_device{}()};
  const std::string letters(alphabet);
  std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
  std::string out;
  for (size_t i = 0; i < length; ++i) out.push_back(letters[pick(engine)]);
  return out;
}

std::string upper(std::string text) {
  // Answers hold only digits and capitals, so this lets a typed lowercase answer match; the
  // unsigned char cast keeps toupper defined for high bytes.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Walks the pairs split by ';' and skips leading spaces: in "a=1; ZVSIMSESSID=abc" the second pair
// yields "abc". Names must match exactly, and a missing cookie gives "".
std::string cookieValue(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(pos, end - pos);
    const size_t start = pair.find_first_not_of(' ');
    pair = start == std::string::npos ? "" : pair.substr(start);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    pos = end + 1;
  }
  return "";
}

// The answer in dark letters on a light ground, crossed by two lines.
std::string drawCaptcha(const std::string& answer) {
  const double w = 90, h = 36;
  platform::ui::ImageContext ctx({w, h}, true, 2.0);
  ctx.fill({0, 0, w, h}, platform::ui::Color::rgb255(236, 242, 248));
  cairo_t* cr = ctx.cairo();
  // The crossing lines are stroked first, so the answer drawn afterwards lies over them.
  cairo_set_source_rgb(cr, 0.55, 0.65, 0.8);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, 4, 28);
  cairo_line_to(cr, 86, 8);
  cairo_move_to(cr, 6, 10);
  cairo_line_to(cr, 84, 30);
  cairo_stroke(cr);
  platform::ui::TextStyle style;
  style.font = platform::ui::Font::boldSystem(22);
  style.alignment = platform::ui::TextAlignment::Center;
  cairo_set_source_rgb(cr, 0.12, 0.2, 0.45);
  platform::ui::drawText(cr, answer, style, {0, 0, w, h}, true);
  auto bytes = ctx.image()->pngData();
  return std::string(bytes.begin(), bytes.end());
}

Json ok() { return Json{{"error", 0}, {"data", "ok"}}; }
Json fail(int code, const std::string& msg) { return Json{{"error", code}, {"msg", msg}}; }

bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::optional<std::string> SimPhoneBook::captchaKind(const std::string& path) {
  if (path == "api/v1/captcha") return std::string("captcha");
  if (path == "api/v1/outcaptcha") return std::string("outcaptcha");
  return std::nullopt;
}

std::string SimPhoneBook::sessionOf(const std::string& cookieHeader) const {
  // An unknown cookie value is treated like no cookie at all.
  std::string id = cookieValue(cookieHeader, kSessionCookie);
  return sessions_.count(id) ? id : "";
}

SimPhoneBook::Picture SimPhoneBook::newCaptcha(const std::string& kind, const std::string& cookieHeader) {
  Picture picture;
  std::string id = sessionOf(cookieHeader);
  // No known session: start one and have the caller set its cookie, so the next request brings the
  // id back.
  if (id.empty()) {
    id = randomText("0123456789abcdef", 32);
    picture.setCookie = std::string(kSessionCookie) + "=" + id + "; Path=/; HttpOnly";
  }
  picture.answer = randomText("23456789ABCDEFGHJKMNPQRSTUVWXYZ", 4);
  // Replaces any earlier answer of this kind, so only the latest picture passes.
  sessions_[id].captchas[kind] = picture.answer;
  lastAnswers_[kind] = picture.answer;
  picture.png = drawCaptcha(picture.answer);
  return picture;
}

bool SimPhoneBook::checkCaptcha(const std::string& kind, const std::string& cookieHeader, const std::string& answer) {
  auto session = sessions_.find(sessionOf(cookieHeader));
  if (session == sessions_.end()) return false;
  auto it = session->second.captchas.find(kind);
  if (it == session->second.captchas.end()) return false;
  // A correct answer stays stored, so one picture can pass both sendphonevoid and bindphone; an
  // empty answer counts as wrong.
  if (!answer.empty() && upper(answer) == it->second) return true;
  session->second.captchas.erase(it);
  return false;
}

void SimPhoneBook::spendCaptcha(const std::string& kind, const std::string& cookieHeader) {
  auto session = sessions_.find(sessionOf(cookieHeader));
  if (session != sessions_.end()) session->second.captchas.erase(kind);
}

std::string SimPhoneBook::callPhone(const std::string& cookieHeader, const std::string& phone) {
  Session& session = sessions_[sessionOf(cookieHeader)];
  // A new call replaces the earlier code and phone, so only the latest code passes.
  session.voiceCode = randomText("0123456789", 6);
  session.voicePhone = phone;
  lastVoiceCode_ = session.voiceCode;
  return session.voiceCode;
}

std::optional<std::string> SimPhoneBook::checkVoiceCode(const std::string& cookieHeader, const std::string& code) const {
  auto session = sessions_.find(sessionOf(cookieHeader));
  // An empty stored code never matches, so a session never called rejects even an empty code.
  if (session == sessions_.end() || session->second.voiceCode.empty() || code != session->second.voiceCode) {
    return std::nullopt;
  }
  return session->second.voicePhone;
}

std::string SimPhoneBook::lastCaptchaAnswer(const std::string& kind) const {
  auto it = lastAnswers_.find(kind);
  return it == lastAnswers_.end() ? "" : it->second;
}

std::optional<SimPhoneBook::Picture> SimPlatform::captchaPicture(const std::string& kind, const ApiLoggedRequest& r) {
  // Unsigned, but only for the application's id and a signed-in user.
  if (r.param("aid") != platform::Settings::string("api.aid", "qzcvdcd4") || r.param("client_sys") != "ios" ||
      !isDigits(r.param("time")) || !userByToken(r.param("token"))) {
    return std::nullopt;
  }
  return phoneBook_.newCaptcha(kind, r.cookie);
}

// The agreement page needs no token; the three phone actions need a signed-in user, and every
// other action gets null Json so answer() tries its next handler.
Json SimPlatform::bindingAnswer(const std::string& action, const ApiLoggedRequest& r) {
  if (action == "applivecompanion/applyAgree") {
    return Json{{"page_html", agreementPage("岚舟直播协议", {{"岚舟直播协议", "主播申请直播间前请阅读并同意本协议。"},
                                                             {"直播内容", "直播内容须真实、健康,不得含有违法违规信息。"},
                                                             {"收益结算", "礼物收益按平台规则每月结算。"}})}};
  }
  if (action != "sendphonevoid" && action != "bindphone" && action != "bindoutphone") return nullptr;
  User* user = userByToken(r.param("token"));
  if (!user) return fail(100, "请先登录");
  if (action == "sendphonevoid") {
    const std::string phone = r.param("bindphonenum");
    if (!phoneBook_.checkCaptcha("captcha", r.cookie, r.param("phonenum_captcha"))) return fail(207, "图形验证码错误");
    // Eleven digits beginning with '1', e.g. "13800000000".
    if (!isDigits(phone) || phone.size() != 11 || phone[0] != '1') return fail(205, "手机号格式错误");
    phoneBook_.callPhone(r.cookie, phone);
    return ok();
  }
  if (action == "bindphone") {
    if (!phoneBook_.checkCaptcha("captcha", r.cookie, r.param("phonenum_captcha"))) return fail(207, "图形验证码错误");
    auto phone = phoneBook_.checkVoiceCode(r.cookie, r.param("yzphonenum"));
    if (!phone) {
      // A wrong code spends the captcha, so the client must load a new picture before trying
      // again.
      phoneBook_.spendCaptcha("captcha", r.cookie);
      return fail(206, "语音验证码错误");
    }
    user->phone = *phone;
    user->phoneVerified = true;
    return ok();
  }
  // No voice call here: a 5 to 15 digit number is bound at once.
  const std::string phone = r.param("bindoutphonenum");
  if (!phoneBook_.checkCaptcha("outcaptcha", r.cookie, r.param("outphonenum_captcha"))) {
    return fail(207, "图形验证码错误");
  }
  if (!isDigits(phone) || phone.size() < 5 || phone.size() > 15) {
    phoneBook_.spendCaptcha("outcaptcha", r.cookie);
    return fail(205, "手机号格式错误");
  }
  user->phone = phone;
  user->phoneVerified = true;
  return ok();
}

}  // namespace zvsim
