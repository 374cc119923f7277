#include "foundation/api/api_config.h"

#include <array>
#include <cctype>
#include <vector>

#include "platform/base/log.h"
#include "protocol/danma_base64.h"

namespace {

bool isSecretKey(std::string_view key) {
  // "auth" is the request signature: with the time beside it, it replays the request.
  static const std::array<std::string_view, 7> kSecret = {"token", "access_token", "password", "pp",
                                                          "pwd",   "auth_token",   "auth"};
  for (auto secret : kSecret) {
    if (key == secret) return true;
  }
  return false;
}

// "rtmp://", "rtmps://" and the other rtmp schemes: the path carries the stream key.
bool isStreamAddress(std::string_view text) {
  size_t scheme = text.find("://");
  if (scheme == std::string_view::npos || scheme < 4 || scheme > 6) return false;
  for (size_t i = 0; i < scheme; ++i) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (i < 4 ? c != "rtmp"[i] : !std::isalpha(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string jsonString(std::string_view text) {
  return platform::Json(text).dump(-1, ' ', false, platform::Json::error_handler_t::replace);
}

std::string maskedScalar(const platform::Json& value, bool secret) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (secret) return jsonString(platform::maskSecret(text));
    if (isStreamAddress(text)) return jsonString(platform::maskUrl(text));
    return jsonString(text);
  }
  std::string text = value.dump(-1, ' ', false, platform::Json::error_handler_t::replace);
  // Numeric tokens ("pp", "token") are as secret as textual ones.
  if (secret && value.is_number()) return jsonString(platform::maskSecret(text));
  return text;
}

}  // namespace

namespace ZVAPIConfig {

std::string baseURL() {
  std::string base = platform::Settings::string("api.base_url", "http://127.0.0.1:18080/");
  if (base.empty() || base.back() != '/') base.push_back('/');
  return base;
}

int signMode() {
  std::string base = platform::Settings::string("api.base_url");
  for (const auto& test : platform::Settings::strings("api.test_base_urls")) {
    if (test == base) return 2;
  }
  return 1;
}

bool isTestDomain() {
  std::string word = platform::Settings::string("api.test_domain_word");
  return !word.empty() && baseURL().find(word) != std::string::npos;
}

std::string shortVersion() { return platform::Settings::string("app.short_version", "1.0"); }

std::string base64(const std::string& bytes) {
  std::string out(danma_base64_encoded_size(bytes.size()), '\0');
  danma_base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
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
  size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string out = url.substr(0, query + 1);
  size_t pos = query + 1;
  while (pos <= url.size()) {
    size_t amp = url.find('&', pos);
    if (amp == std::string::npos) amp = url.size();
    std::string pair = url.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos && isSecretKey(pair.substr(0, eq))) {
      pair = pair.substr(0, eq + 1) + platform::maskSecret(pair.substr(eq + 1));
    }
    out += pair;
    if (amp < url.size()) out.push_back('&');
    pos = amp + 1;
  }
  return out;
}

std::string maskedJsonText(const platform::Json& json) {
  // Walks with its own stack: an answer's depth must not decide how deep our stack goes.
  struct Frame {
    platform::Json::const_iterator it, end;
    bool object;
    bool secret;
    bool first;
  };
  std::vector<Frame> stack;
  std::string out;
  auto emit = [&](const platform::Json& value, bool secret) {
    if (value.is_structured()) {
      out.push_back(value.is_object() ? '{' : '[');
      stack.push_back({value.cbegin(), value.cend(), value.is_object(), secret, true});
    } else {
      out += maskedScalar(value, secret);
    }
  };
  emit(json, false);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.it == frame.end) {
      out.push_back(frame.object ? '}' : ']');
      stack.pop_back();
      continue;
    }
    if (!frame.first) out.push_back(',');
    frame.first = false;
    bool secret = frame.secret;
    if (frame.object) {
      out += jsonString(frame.it.key());
      out.push_back(':');
      secret = secret || isSecretKey(frame.it.key());
    }
    const platform::Json& value = *frame.it;
    ++frame.it;  // before emit: a push may move the frame
    emit(value, secret);
  }
  return out;
}

}  // namespace ZVAPIConfig
