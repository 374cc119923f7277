/*
 * Sends token-carrying open-API requests, only to addresses that mayCarryToken accepts. Each
 * answer becomes either a parsed JSON object or a WeiboError. The token joins the parameters,
 * going into a form body for POST or the query for GET, and the request goes through the shared
 * HTTP client.
 */
#include "platform/net/weibo_client.h"

#include <algorithm>
#include <cctype>

#include "platform/base/json_input.h"
#include "platform/base/log.h"

namespace platform::net {
namespace {

std::string hostOf(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return {};
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (authority.find('@') != std::string::npos) return {};  // no user part: it can hide the real host
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
}

}  // namespace

bool WeiboClient::mayCarryToken(const std::string& url) {
  if (startsWithNoCase(url, "https://")) return !hostOf(url).empty();
  if (!startsWithNoCase(url, "http://")) return false;
  const std::string host = hostOf(url);
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

void WeiboClient::authorizedRequest(const std::string& token, const std::string& url, HttpRequest::Method method,
                                    HttpFields parameters, Completion completion) {
  if (token.empty() || !mayCarryToken(url)) {
    logf("[WeiboClient] request to %s not sent: %s", url.c_str(), token.empty() ? "no token" : "address refused");
    // A refusal completes on the calling thread before returning, not through the HTTP client.
    if (completion) completion(std::nullopt, WeiboError{WeiboError::kRefused, "not sent"});
    return;
  }
  // Any access_token the caller passed is dropped, so the token appears exactly once and first
  // among the fields.
  parameters.erase(std::remove_if(parameters.begin(), parameters.end(),
                                  [](const auto& p) { return p.first == "access_token"; }),
                   parameters.end());
  parameters.emplace(parameters.begin(), "access_token", token);
  HttpRequest request;
  request.method = method;
  request.url = url;
  if (method == HttpRequest::Method::Post) {
    request.body = HttpRequest::Body::Form;
    request.fields = std::move(parameters);
  } else {
    // A URL that already has a query gets '&' and then the fields.
    request.url += url.find('?') == std::string::npos ? '?' : '&';
    request.url += formEncode(parameters);
  }
  request.timeoutSeconds = 30;
  // Checked above for the first address only: every redirect stays with it.
  request.carriesCredentials = true;
  HttpClient::shared().send(std::move(request), [completion = std::move(completion)](const HttpResponse& response) {
    if (!completion) return;
    if (!response.completed) {
      completion(std::nullopt, WeiboError{WeiboError::kTransport, response.error});
      return;
    }
    auto json = parseJson(response.body);
    // Checked before the status, so an error page that is not a JSON object becomes kUnreadable,
    // with the status in its message.
    if (!json || !json->is_object()) {
      completion(std::nullopt, WeiboError{WeiboError::kUnreadable, "HTTP " + std::to_string(response.status)});
      return;
    }
    const Json& code = member(*json, "error_code");
    if (!code.is_null() || !response.statusOk()) {
      // An HTTP error status without an error_code also lands here.
      completion(std::nullopt, WeiboError{static_cast<int>(intValue(code)), stringValue(member(*json, "error"))});
      return;
    }
    completion(std::move(*json), std::nullopt);
  });
}

}  // namespace platform::net
