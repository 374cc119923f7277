#include "platform/net/cookie_jar.h"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sstream>

namespace platform::net {

struct CookieJar::Impl {
  // Made by the first transfer that uses the jar, on the client's worker once curl is open: a
  // jar nothing has sent through yet holds no cookie and loads nothing.
  mutable std::mutex shareMutex;
  CURLSH* share = nullptr;
  // curl asks for one lock per kind of shared data.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[static_cast<size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[static_cast<size_t>(data)].unlock();
  }

  // A handle on the shared cookies, for reading or clearing them outside a transfer; null when
  // no transfer has used the jar yet.
  CURL* handle() const {
    std::lock_guard lock(shareMutex);
    if (!share) return nullptr;
    CURL* easy = curl_easy_init();
    if (!easy) return nullptr;
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    return easy;
  }
};

CookieJar::CookieJar() : impl_(std::make_unique<Impl>()) {}

CookieJar::~CookieJar() {
  // Every transfer that used the jar holds it, so none is running now.
  if (impl_->share) curl_share_cleanup(impl_->share);
}

const std::shared_ptr<CookieJar>& CookieJar::shared() {
  static const std::shared_ptr<CookieJar> jar = std::make_shared<CookieJar>();
  return jar;
}

void* CookieJar::shareHandle() const {
  std::lock_guard lock(impl_->shareMutex);
  if (!impl_->share) {
    CURLSH* share = curl_share_init();
    if (!share) return nullptr;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    impl_->share = share;
  }
  return impl_->share;
}

std::vector<Cookie> CookieJar::cookies() const {
  std::vector<Cookie> out;
  CURL* easy = impl_->handle();
  if (!easy) return out;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    // Netscape lines: domain, subdomains flag, path, secure, expiry, name, value.
    for (curl_slist* item = list; item; item = item->next) {
      std::vector<std::string> parts;
      std::stringstream line(item->data);
      std::string part;
      while (std::getline(line, part, '\t')) parts.push_back(part);
      if (parts.size() < 6) continue;
      // curl keeps an expired cookie until its next send; it is gone all the same.
      const long long expires = std::atoll(parts[4].c_str());
      if (expires > 0 && expires <= static_cast<long long>(std::time(nullptr))) continue;
      Cookie cookie;
      cookie.domain = parts[0];
      const std::string httpOnly = "#HttpOnly_";
      if (cookie.domain.rfind(httpOnly, 0) == 0) cookie.domain.erase(0, httpOnly.size());
      cookie.path = parts[2];
      cookie.name = parts[5];
      cookie.value = parts.size() > 6 ? parts[6] : "";
      out.push_back(std::move(cookie));
    }
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(easy);
  return out;
}

std::string CookieJar::value(const std::string& host, const std::string& name) const {
  for (const auto& cookie : cookies()) {
    std::string domain = cookie.domain;
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    const bool matches = host == domain || (host.size() > domain.size() &&
                                            host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                                            host[host.size() - domain.size() - 1] == '.');
    if (matches && cookie.name == name) return cookie.value;
  }
  return "";
}

void CookieJar::clear() {
  CURL* easy = impl_->handle();
  if (!easy) return;
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  curl_easy_cleanup(easy);
}

}  // namespace platform::net
