#pragma once
// Texts made from the clock (the process clock, so tests run on virtual time), from epoch
// seconds, from a host name and from a value that may not be a text. Stateless: any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/value.h"

namespace zv {

// Now in whole seconds since 1970, rounded ("%.f").
std::string currentTimestamp();
// Now in seconds since 1970 floored to the whole minute ("%lld").
std::string currentMinuteTimestamp();
// Now in the local time zone, by a Unicode date pattern ("yyyy-MM-dd HH:mm").
std::string currentTimeWithFormat(std::string_view format);
// The moment given as seconds since 1970 (a decimal text or a number; its integer reading),
// by a Unicode date pattern, in the local time zone.
std::string getTime(const platform::Value& epochSeconds, std::string_view format);
// "" for anything but a text; a text with its HTML character references decoded, in one pass.
// The whole text, unbounded: what a screen shows goes through zv::received::decoded instead.
std::string htmlDecodedString(const platform::Value& value);
// The host's first IPv4 address in dotted-decimal form; nothing when it does not resolve.
std::optional<std::string> ipAddressForHost(std::string_view host);

// The pattern formatter behind the date texts (locale zh_CN): y M d H h m s S a E and
// quoted literals.
std::string formatDate(double epochSeconds, std::string_view format);

}  // namespace zv
