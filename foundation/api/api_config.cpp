/*
 * Reads the API client's settings through platform::Settings on every call and derives from them
 * the base address, signing mode, test-domain check, version text, timeouts and answer size limit.
 * It also builds the Base64 User-Device value and masks query values for logging. addressSetting
 * and isTestDomain go through baseURL, so they see its trailing slash.
 */
#include "foundation/api/api_config.h"

#include <string_view>

#include "platform/base/log.h"
#include "protocol/danma_base64.h"

namespace ZVAPIConfig {

std::string baseURL() {
  std::string base = platform::Settings::string("api.base_url", "http://127.0.0.1:18080/");
  if (base.empty() || base.back() != '/') base.push_back('/');
  return base;
}

int signMode() {
  // The raw setting is compared, without baseURL's added slash, so a test entry must match the
  // setting's text exactly.
  std::string base = platform::Settings::string("api.base_url");
  for (const auto& test : platform::Settings::strings("api.test_base_urls")) {
    if (test == base) return 2;
  }
  return 1;
}

bool isTestDomain() {
  std::string word = platform::Settings::string("api.test_domain_word");
  // An empty word would be found in every address, so it is ruled out first.
  return !word.empty() && baseURL().find(word) != std::string::npos;
}

std::string shortVersion() { return platform::Settings::string("app.short_version", "1.0"); }

std::string base64(const std::string& bytes) {
  std::string out(danma_base64_encoded_size(bytes.size()), '\0');
  danma_base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  // Base64 output holds no NUL, so the first NUL marks where the encoded characters end within the
  // buffer sized by danma_base64_encoded_size.
  size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

std::string userDeviceHeader(const std::string& version) { return base64(deviceIdentifier() + "|" + version); }

std::string addressSetting(const char* key, const char* fallback) {
  std::string value = platform::Settings::string(key, fallback);
  if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0) return value;
  return baseURL() + value;
}

double baseTimeoutSeconds() { return platform::Settings::number("api.timeout_seconds", 15.0); }

double requestTimeoutSeconds() {
  return platform::Settings::number("api.request_timeout_seconds", 60.0);
}

size_t maxAnswerBytes() {
  return static_cast<size_t>(platform::Settings::integer("api.max_answer_bytes", 2 << 20, 64 << 10, 32 << 20));
}

std::string maskedURL(const std::string& url) {
  // Every value: a query carries the signature, and the fields of a GET may be anything (a
  // phone number, a password's digest); the keys say what was asked.
  const size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string out = url.substr(0, query + 1);
  size_t pos = query + 1;
  // Using <= lets a trailing "&" yield one empty last pair: "a?x=1&" becomes "a?x=" + masked "1" +
  // "&".
  while (pos <= url.size()) {
    size_t amp = url.find('&', pos);
    if (amp == std::string::npos) amp = url.size();
    const std::string_view pair = std::string_view(url).substr(pos, amp - pos);
    const size_t eq = pair.find('=');
    out += eq == std::string_view::npos ? std::string(pair)
                                        : std::string(pair.substr(0, eq + 1)) + platform::maskSecret(pair.substr(eq + 1));
    if (amp < url.size()) out.push_back('&');
    pos = amp + 1;
  }
  return out;
}

}  // namespace ZVAPIConfig
