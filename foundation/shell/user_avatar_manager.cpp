/*
 * Builds avatar image addresses from the stored base address, using the avatar code when there is
 * one and the user id otherwise, and refuses codes with a ".." segment before escaping them.
 */
#include "foundation/shell/user_avatar_manager.h"

#include <string_view>

#include "foundation/app/zv_preference_keys.h"
#include "platform/base/value.h"
#include "platform/net/http_client.h"
#include "platform/store/preferences_store.h"

namespace {

// Splits on '/' and compares each segment whole: "a/../b" and ".." match, "a..b" and "..." do not.
bool hasDotDotSegment(std::string_view path) {
  size_t start = 0;
  // The `<=` lets a path ending in '/' check its empty last segment too; start then passes the
  // size and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> ZVUserAvatarManager::userAvatarUrlForSenderIcon(const std::string& icon,
                                                                           const std::string& sid, bool isSmall) {
  return userAvatarFromIc(icon, sid, isSmall ? "small" : "big");
}

std::optional<std::string> ZVUserAvatarManager::userAvatarFromIc(const std::string& ic, const std::string& sid,
                                                                 const std::string& size) {
  const platform::Value stored = platform::PreferencesStore::standard()->get(ZVPreferenceKeys::kAvatarUrl);
  // A missing, non-text or empty base gives no address, whatever the code or id.
  if (!stored.is_string()) return std::nullopt;
  const std::string base = stored.get<std::string>();
  if (base.empty()) return std::nullopt;
  if (!ic.empty()) {
    if (hasDotDotSegment(ic)) return std::nullopt;
    // Base "B/", code "ab/c d" and size "small" give "B/upload/ab/c%20d_small.jpg".
    return base + "upload/" + platform::net::percentEscape(ic, "/") + "_" + size + ".jpg";
  }
  // The id keeps no unescaped characters, so a '/' or '&' in it cannot add path or query parts.
  if (!sid.empty()) return base + "avatar.php?uid=" + platform::net::percentEscape(sid, "") + "&size=" + size;
  return std::nullopt;
}
