/*
 * Chooses the H.264 encoder from the system version in the settings. compareVersionsNumerically
 * walks both strings together, comparing each run of digits as a number and every other character
 * as it is. usesFileWriterEncoder applies it against "8.0", and makeH264Encoder reads the setting
 * and builds iOS::H264Encode when that test holds, otherwise Apple::H264Encode.
 */
#include "engine/graph/h264_encoder_factory.h"

#include <cctype>

#include "engine/graph/file_h264_encode.h"
#include "engine/graph/h264_encode.h"
#include "platform/base/settings.h"

namespace avgraph {

int compareVersionsNumerically(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // Compare the next run of digits as numbers, other characters as they are.
    auto number = [](std::string_view s, size_t& k) {
      // A run with no digits yields 0, so "" against "0" is equal; values are capped at 1000000000
      // so long runs cannot overflow, and any two runs above the cap compare equal.
      unsigned long long v = 0;
      while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
        v = v * 10 + static_cast<unsigned>(s[k] - '0');
        if (v > 1000000000ULL) v = 1000000000ULL;
        ++k;
      }
      return v;
    };
    const unsigned long long x = number(a, i), y = number(b, j);
    // Example: "7.10" against "7.9" is equal at 7 and at '.', then 10 against 9 returns 1.
    if (x != y) return x < y ? -1 : 1;
    const char ca = i < a.size() ? a[i] : '\0';
    const char cb = j < b.size() ? b[j] : '\0';
    if (ca != cb) {
      if (ca == '\0' || cb == '\0') {
        // "10" against "10.0": trailing zero components do not count.
        std::string_view rest = ca == '\0' ? b.substr(j) : a.substr(i);
        // Example: for "10" against "10.0", rest is ".0", so the result is 0; for "10" against
        // "10.1" it is -1.
        bool zeros = rest.find_first_not_of(".0") == std::string_view::npos;
        if (zeros) return 0;
        return ca == '\0' ? -1 : 1;
      }
      return ca < cb ? -1 : 1;
    }
    if (i < a.size()) ++i;
    if (j < b.size()) ++j;
  }
  return 0;
}

bool usesFileWriterEncoder(std::string_view systemVersion) {
  return compareVersionsNumerically(systemVersion, "8.0") < 0;
}

std::shared_ptr<IEncoder> makeH264Encoder(int width, int height, int fps, int bitrate) {
  // With no setting, "9.3" is used, which is not below "8.0", so Apple::H264Encode is built.
  if (usesFileWriterEncoder(platform::Settings::string("app.system_version", "9.3")))
    return std::make_shared<iOS::H264Encode>(width, height, fps, bitrate);
  return std::make_shared<Apple::H264Encode>(width, height, fps, bitrate);
}

}  // namespace avgraph
