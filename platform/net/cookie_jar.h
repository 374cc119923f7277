#pragma once
// Cookies the server set, kept for the requests that ask for them (HttpRequest::cookieJar).
// The jar is shared by every client that holds it, across their worker threads: a cookie a
// picture download received goes along with an API request of another client. It lives in
// memory only, for the process.

#include <memory>
#include <string>
#include <vector>

namespace platform::net {

struct Cookie {
  std::string domain;  // as stored ("127.0.0.1", ".example.org")
  std::string path;
  std::string name;
  std::string value;
};

class CookieJar {
 public:
  CookieJar();
  ~CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // The process-wide jar; the shared HTTP client uses it for every request.
  static const std::shared_ptr<CookieJar>& shared();

  std::vector<Cookie> cookies() const;
  // The value of a cookie of that name for that host ("" when none).
  std::string value(const std::string& host, const std::string& name) const;
  void clear();

  // The client's side: the curl share handle that keeps the cookies.
  void* shareHandle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net
