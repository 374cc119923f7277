#pragma once
// Avatar image addresses from an avatar code or a user id and the avatar base address that
// the launch's version check stored ("avatar_url" of the standard preferences).
//
// Both values come from danmaku messages and rank lists, so neither may steer the address:
// the user id is percent-encoded whole; in the code only unreserved characters and "/" stay,
// everything else ("?", "#", "%", spaces, control characters, ...) is percent-encoded, and a
// code with a ".." path segment gives no address.

#include <optional>
#include <string>

class ZVUserAvatarManager {
 public:
  // "small" when isSmall, else "big".
  static std::optional<std::string> userAvatarUrlForSenderIcon(const std::string& icon, const std::string& sid,
                                                               bool isSmall);
  // "<base>upload/<code>_<size>.jpg" for a code, else "<base>avatar.php?uid=<id>&size=<size>"
  // for a user id; nothing without a base address, without both, or for a refused code.
  static std::optional<std::string> userAvatarFromIc(const std::string& ic, const std::string& sid,
                                                     const std::string& size);
};
