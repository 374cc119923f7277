#pragma once
// The HTTP client: GET, form POST and multipart POST over libcurl on one worker thread.
// A few requests are in flight at once, per site and in all; the rest wait their turn in the
// order they came, and their deadlines run from the moment they start. The completion is handed to the client's delivery function
// (the main queue unless a test gives another), exactly once per started request, unless the
// client is destroyed first (then pending completions are dropped, never called late).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/cookie_jar.h"

namespace platform::net {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpFilePart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string data;  // raw bytes
};

struct HttpRequest {
  enum class Method { Get, Post };
  enum class Body { None, Form, Multipart, Raw };

  Method method = Method::Get;
  std::string url;
  HttpFields headers;
  Body body = Body::None;
  HttpFields fields;                // form fields (Form and Multipart)
  std::vector<HttpFilePart> files;  // Multipart only
  std::string rawBody;              // Raw only: sent as is (its type goes in the headers)
  double timeoutSeconds = 60.0;     // the whole exchange
  double connectTimeoutSeconds = 15.0;
  size_t maxBodyBytes = 0;  // a larger answer fails the request; 0: HttpClient::kMaxBodyBytes
  // The request carries credentials (a password, a token, a signature): a redirect to another
  // origin, https to http included, fails it instead of taking them there.
  bool carriesCredentials = false;
  // Once the request has reached a public address, none of its redirects may lead it to a
  // loopback or private one (where the device's own services live).
  bool keepPublic = false;
  // Cookies of the jar go along and the answer's cookies go into it; none: the client's own
  // jar, if it has one.
  std::shared_ptr<CookieJar> cookieJar;
};

struct HttpResponse {
  bool completed = false;   // false: transport failure (error says why)
  int status = 0;           // HTTP status when completed
  std::string contentType;  // media type, lower case, without parameters
  std::string body;
  std::string error;
  std::string url;          // the URL as sent
  std::string finalURL;     // where the answer came from, after redirects

  bool statusOk() const { return completed && status >= 200 && status < 300; }
};

using HttpCompletion = std::function<void(const HttpResponse&)>;
using HttpDelivery = std::function<void(std::function<void()>)>;

// Requests in flight at once: to one site ("scheme://host:port") and in all. Each holds a
// connection (a descriptor) while it runs.
struct HttpLimits {
  size_t perSite = 6;
  size_t total = 16;
};

class HttpClient {
 public:
  // deliver runs completions; empty: the process's main queue.
  explicit HttpClient(HttpDelivery deliver = {}, HttpLimits limits = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The process-wide client (main-queue delivery), with the process-wide cookie jar.
  static HttpClient& shared();

  // The jar of requests that name none (none by default: no cookies).
  void setCookieJar(std::shared_ptr<CookieJar> jar);

  // Starts the request; returns its id (never 0). An unusable request (empty URL) completes
  // with a transport failure.
  uint64_t send(HttpRequest request, HttpCompletion completion);

  // Largest answer body accepted; a larger one fails the request.
  static constexpr size_t kMaxBodyBytes = 32u * 1024u * 1024u;

  struct Impl;  // the client's own (named here so that the process's exit can stop its worker)

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether a connected address is outside the public internet by the special-purpose address
// registries: loopback, private, link-local, shared, unspecified, documentation, multicast and
// the like; an IPv6 address that carries an IPv4 address (mapped, translated, compatible, NAT64,
// 6to4, Teredo) is judged by it, and otherwise only global unicast is public. Anything that is
// no address counts as local too.
bool isLocalAddress(const char* ip);

// "scheme://host:port" of an http or https address, lower case, the default port filled in;
// empty for anything else (another scheme, no host, not a URL).
std::string originOf(const std::string& url);

// Percent-escapes every byte outside the unreserved set and the given extra characters.
std::string percentEscape(std::string_view text, std::string_view keep);
// A whole URL text: reserved characters of URLs stay, everything else is escaped.
std::string percentEscapeURL(std::string_view url);
// A query or form component: only letters, digits, "-._~" and "/?" stay.
std::string percentEscapeQueryComponent(std::string_view text);
// "k=v&k2=v2" with both sides escaped as query components, in the given order.
std::string formEncode(const HttpFields& fields);
// Undoes percent-escapes ("+" too, as forms send it); malformed escapes stay as they are.
std::string percentDecode(std::string_view text, bool plusIsSpace = true);

}  // namespace platform::net
