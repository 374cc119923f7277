#pragma once
// The Weibo client's authorised request: an open-API call carrying the user's access token,
// over the HTTP client, answered on the HTTP client's delivery (the main queue). The token
// travels as the "access_token" parameter in the body of a POST and is never logged. It is
// only sent over HTTPS, or in the clear to this machine's loopback address (the simulator).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/value.h"
#include "platform/net/http_client.h"

namespace platform::net {

struct WeiboError {
  static constexpr int kTransport = -1;   // no answer
  static constexpr int kUnreadable = -2;  // an answer that is not a JSON object
  static constexpr int kRefused = -3;     // not sent: no token, or an address the token may not go to
  int code = 0;                           // else the open API's "error_code"
  std::string message;
};

class WeiboClient {
 public:
  // Exactly one of result and error is set.
  using Completion = std::function<void(const std::optional<Json>& result, const std::optional<WeiboError>& error)>;

  // POST: parameters (with "access_token" = token) in a form body; GET: in the query. An HTTP
  // error status or an answer with "error_code" is an error.
  static void authorizedRequest(const std::string& token, const std::string& url, HttpRequest::Method method,
                                HttpFields parameters, Completion completion);
  // True for "https://…" and for "http://" on 127.0.0.1, ::1 or localhost.
  static bool mayCarryToken(const std::string& url);
};

}  // namespace platform::net
