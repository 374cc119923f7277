// Each curl function the HTTP client calls, defined with curl's own declaration and going to the
// library's function, looked up when the library opens.

#include <curl/curl.h>

#include <cstdarg>

#include "platform/net/curl_library.h"

namespace platform::net {

namespace {
constinit LazyLibrary library{"libcurl.so.4", "HTTP library", &startCurl};
}  // namespace

LazyLibrary& curlLibrary() { return library; }

}  // namespace platform::net

#define ZV_LAZY(result, name, params, args) ZV_LAZY_FUNCTION(platform::net::curlLibrary(), result, name, params, args)

ZV_LAZY(void, curl_easy_cleanup, (CURL *curl), (curl))
ZV_LAZY(CURL *, curl_easy_init, (void), ())
ZV_LAZY(const char *, curl_easy_strerror, (CURLcode code), (code))
ZV_LAZY(void, curl_free, (void *p), (p))
ZV_LAZY(CURLcode, curl_global_init, (long flags), (flags))
ZV_LAZY(curl_mimepart *, curl_mime_addpart, (curl_mime *mime), (mime))
ZV_LAZY(CURLcode, curl_mime_data, (curl_mimepart *part, const char *data, size_t datasize), (part, data, datasize))
ZV_LAZY(CURLcode, curl_mime_filename, (curl_mimepart *part, const char *filename), (part, filename))
ZV_LAZY(void, curl_mime_free, (curl_mime *mime), (mime))
ZV_LAZY(curl_mime *, curl_mime_init, (CURL *easy), (easy))
ZV_LAZY(CURLcode, curl_mime_name, (curl_mimepart *part, const char *name), (part, name))
ZV_LAZY(CURLcode, curl_mime_type, (curl_mimepart *part, const char *mimetype), (part, mimetype))
ZV_LAZY(CURLMcode, curl_multi_add_handle, (CURLM *multi_handle, CURL *curl_handle), (multi_handle, curl_handle))
ZV_LAZY(CURLMcode, curl_multi_cleanup, (CURLM *multi_handle), (multi_handle))
ZV_LAZY(CURLMsg *, curl_multi_info_read, (CURLM *multi_handle, int *msgs_in_queue), (multi_handle, msgs_in_queue))
ZV_LAZY(CURLM *, curl_multi_init, (void), ())
ZV_LAZY(CURLMcode, curl_multi_perform, (CURLM *multi_handle, int *running_handles), (multi_handle, running_handles))
ZV_LAZY(CURLMcode, curl_multi_poll, (CURLM *multi_handle, struct curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms, int *ret), (multi_handle, extra_fds, extra_nfds, timeout_ms, ret))
ZV_LAZY(CURLMcode, curl_multi_remove_handle, (CURLM *multi_handle, CURL *curl_handle), (multi_handle, curl_handle))
ZV_LAZY(CURLMcode, curl_multi_wakeup, (CURLM *multi_handle), (multi_handle))
ZV_LAZY(CURLSHcode, curl_share_cleanup, (CURLSH *share), (share))
ZV_LAZY(CURLSH *, curl_share_init, (void), ())
ZV_LAZY(struct curl_slist *, curl_slist_append, (struct curl_slist *list, const char *data), (list, data))
ZV_LAZY(void, curl_slist_free_all, (struct curl_slist *list), (list))
ZV_LAZY(CURLU *, curl_url, (void), ())
ZV_LAZY(void, curl_url_cleanup, (CURLU *handle), (handle))
ZV_LAZY(CURLUcode, curl_url_get, (CURLU *handle, CURLUPart what, char **part, unsigned int flags), (handle, what, part, flags))
ZV_LAZY(CURLUcode, curl_url_set, (CURLU *handle, CURLUPart what, const char *part, unsigned int flags), (handle, what, part, flags))

// The variadic three take one argument after the option, of the kind the option's number says:
// a long, a pointer to data or to a function, or a file offset (curl's own numbering of options).
namespace {

using Function = void (*)();

// Calls the library's setter with the one argument read as the option's number says (the easy
// and the multi handle number their options alike).
template <class Code, class Handle, class Option>
Code forwardOption(Code (*real)(Handle *, Option, ...), Handle *handle, Option option, va_list list) {
  const long kind = static_cast<long>(option);
  if (kind < CURLOPTTYPE_OBJECTPOINT) return real(handle, option, va_arg(list, long));
  if (kind < CURLOPTTYPE_FUNCTIONPOINT) return real(handle, option, va_arg(list, void *));
  if (kind < CURLOPTTYPE_OFF_T) return real(handle, option, va_arg(list, Function));
  if (kind < CURLOPTTYPE_BLOB) return real(handle, option, va_arg(list, curl_off_t));
  return real(handle, option, va_arg(list, void *));
}

}  // namespace

ZV_LAZY_ENLIST(platform::net::curlLibrary(), curl_easy_setopt)
extern "C" CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...) {
  using Setopt = CURLcode (*)(CURL *, CURLoption, ...);
  const auto real = reinterpret_cast<Setopt>(zv_lazy_curl_easy_setopt.address());
  if (!real) return CURLE_FAILED_INIT;  // refused: the library cannot be used
  va_list list;
  va_start(list, option);
  const CURLcode code = forwardOption(real, curl, option, list);
  va_end(list);
  return code;
}

// Every answer is written through a pointer.
ZV_LAZY_ENLIST(platform::net::curlLibrary(), curl_easy_getinfo)
extern "C" CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...) {
  using Getinfo = CURLcode (*)(CURL *, CURLINFO, ...);
  const auto real = reinterpret_cast<Getinfo>(zv_lazy_curl_easy_getinfo.address());
  if (!real) return CURLE_FAILED_INIT;
  va_list list;
  va_start(list, info);
  void *answer = va_arg(list, void *);
  va_end(list);
  return real(curl, info, answer);
}

// The kinds of data shared and unshared are ints; the lock functions are functions; the rest is
// the user's pointer.
ZV_LAZY_ENLIST(platform::net::curlLibrary(), curl_share_setopt)
extern "C" CURLSHcode curl_share_setopt(CURLSH *share, CURLSHoption option, ...) {
  using Setopt = CURLSHcode (*)(CURLSH *, CURLSHoption, ...);
  const auto real = reinterpret_cast<Setopt>(zv_lazy_curl_share_setopt.address());
  if (!real) return CURLSHE_NOT_BUILT_IN;
  va_list list;
  va_start(list, option);
  CURLSHcode code;
  if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) {
    code = real(share, option, va_arg(list, int));
  } else if (option == CURLSHOPT_LOCKFUNC || option == CURLSHOPT_UNLOCKFUNC) {
    code = real(share, option, va_arg(list, Function));
  } else {
    code = real(share, option, va_arg(list, void *));
  }
  va_end(list);
  return code;
}

// Like the easy handle's.
ZV_LAZY_ENLIST(platform::net::curlLibrary(), curl_multi_setopt)
extern "C" CURLMcode curl_multi_setopt(CURLM *multi, CURLMoption option, ...) {
  using Setopt = CURLMcode (*)(CURLM *, CURLMoption, ...);
  const auto real = reinterpret_cast<Setopt>(zv_lazy_curl_multi_setopt.address());
  if (!real) return CURLM_UNKNOWN_OPTION;
  va_list list;
  va_start(list, option);
  const CURLMcode code = forwardOption(real, multi, option, list);
  va_end(list);
  return code;
}
