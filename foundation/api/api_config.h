#pragma once
// The API client's configuration and the helpers every request shares: base address and
// signing mode, the "User-Device" header, and the masking of logged URLs. Answers are never
// logged: any field of one may be a secret (a stream key, a phone number, an identity number).

#include <string>

#include "platform/base/settings.h"

namespace ZVAPIConfig {

// "api.base_url", always ending with "/".
std::string baseURL();
// 2 (test) when the base address is one of "api.test_base_urls", else 1 (production).
int signMode();
// True when the base address contains the test hosts' common domain word.
bool isTestDomain();
// The application's short version string.
std::string shortVersion();
// The persistent device identifier.
std::string deviceIdentifier();
// Standard Base64 (with padding) of the bytes.
std::string base64(const std::string& bytes);
// Base64 of "<device identifier>|<version>".
std::string userDeviceHeader(const std::string& version);
// An address setting: a full http(s) address as is, anything else relative to the base.
std::string addressSetting(const char* key, const char* fallback);
// Seconds for the client's own requests (version check, store lookup, click upload).
double baseTimeoutSeconds();
// Seconds for the signed API requests (the HTTP client's default).
double requestTimeoutSeconds();
// The largest answer the client takes from the platform ("api.max_answer_bytes"): a larger one
// fails before it is read, since an answer is parsed on the main thread and a few megabytes of
// empty objects would cost hundreds of megabytes once parsed.
size_t maxAnswerBytes();

// The URL for a log line: every value of its query masked, the keys kept.
std::string maskedURL(const std::string& url);

}  // namespace ZVAPIConfig
