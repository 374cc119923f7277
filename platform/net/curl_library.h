#pragma once
// The HTTP client's library, opened at the client's first request (see curl_library.cpp): a start
// that has sent nothing yet never maps it nor the TLS, Kerberos and LDAP libraries it pulls in.

#include "platform/base/lazy_library.h"

namespace platform::net {

LazyLibrary& curlLibrary();

// curl's global set-up as the library opens (defined with the HTTP client).
void startCurl();

}  // namespace platform::net
