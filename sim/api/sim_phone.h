#pragma once
// The phone binding of the simulated platform: captcha pictures ("api/v1/captcha" for the
// voice call, "api/v1/outcaptcha" for other regions), each answer tied to the browser session
// that a cookie names; voice codes "called" to the phone; and the checks of "sendphonevoid",
// "bindphone" and "bindoutphone" against that session. Not locked: the simulator calls it
// under its own lock.

#include <map>
#include <optional>
#include <string>

namespace zvsim {

class SimPhoneBook {
 public:
  static constexpr const char* kSessionCookie = "ZVSIMSESSID";

  struct Picture {
    std::string png;
    std::string setCookie;  // "Set-Cookie" value when a new session began, else ""
    std::string answer;
  };

  // "captcha" or "outcaptcha" for those paths, else nothing.
  static std::optional<std::string> captchaKind(const std::string& path);
  // The session named by the "Cookie" header text ("" when it names none we know).
  std::string sessionOf(const std::string& cookieHeader) const;

  // A new picture of that kind for the session of the cookie (a new session when it has none);
  // it replaces the session's earlier answer of that kind.
  Picture newCaptcha(const std::string& kind, const std::string& cookieHeader);
  // Whether the answer matches the session's captcha of that kind (letters in any case). A
  // wrong answer spends the captcha: the client must load a new picture.
  bool checkCaptcha(const std::string& kind, const std::string& cookieHeader, const std::string& answer);
  void spendCaptcha(const std::string& kind, const std::string& cookieHeader);

  // A new six-digit code "called" to the phone, for the session.
  std::string callPhone(const std::string& cookieHeader, const std::string& phone);
  // The phone the code was called to, when it is the session's latest code.
  std::optional<std::string> checkVoiceCode(const std::string& cookieHeader, const std::string& code) const;

  // For tests: the latest answer of that kind and the latest voice code, whoever got them.
  std::string lastCaptchaAnswer(const std::string& kind) const;
  std::string lastVoiceCode() const { return lastVoiceCode_; }

 private:
  struct Session {
    std::map<std::string, std::string> captchas;  // kind -> answer
    std::string voiceCode;
    std::string voicePhone;
  };
  std::map<std::string, Session> sessions_;
  std::map<std::string, std::string> lastAnswers_;
  std::string lastVoiceCode_;
};

}  // namespace zvsim
