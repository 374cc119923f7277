/*
 * Reads the enciphered shader resource named in the settings, deciphers it with the DES key from
 * the settings and returns the text only if it looks like shader source. Each failure is logged
 * and returns null.
 */
#include "engine/gpu/glaze_beauty_shader.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "protocol/danma_des.h"

namespace {

// Cap on the sealed resource's size. Larger files are refused before any buffer for the text is
// allocated.
constexpr size_t kMaxShaderBytes = 64 * 1024;

// Parses exactly 16 hexadecimal digits into 8 key bytes, two digits per byte with the high digit
// first: "0f" gives 15. Any pair that strtol cannot read in full makes the key invalid.
bool keyFromSettings(unsigned char key[8]) {
  const std::string hex = platform::Settings::string("gpu.beauty_shader_key");
  if (hex.size() != 16) return false;
  for (size_t i = 0; i < 8; ++i) {
    char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    char* end = nullptr;
    long value = std::strtol(pair, &end, 16);
    if (end != pair + 2) return false;
    key[i] = static_cast<unsigned char>(value);
  }
  return true;
}

}  // namespace

unsigned char* GlazeLoadBeautyShader(size_t* length) {
  const std::string name = platform::Settings::string("gpu.beauty_shader", "shaders/l_beauty.dat");
  // Only names relative to the resources directory that cannot climb out of it are opened.
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') {
    platform::logf("[GlazeBeautyFilter] shader resource name refused");
    return nullptr;
  }
  std::ifstream in(platform::Settings::resourcesDir() + "/" + name, std::ios::binary);
  std::vector<unsigned char> sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // DES works on 8-byte blocks, so a length that is not a multiple of 8 cannot be whole
  // ciphertext.
  if (sealed.empty() || sealed.size() % 8 != 0 || sealed.size() > kMaxShaderBytes) {
    platform::logf("[GlazeBeautyFilter] shader resource \"%s\" missing or damaged", name.c_str());
    return nullptr;
  }
  unsigned char key[8];
  if (!keyFromSettings(key)) {
    platform::logf("[GlazeBeautyFilter] gpu.beauty_shader_key is not 16 hexadecimal digits");
    return nullptr;
  }
  // The buffer is one byte longer than the ciphertext and zeroed, so the deciphered text always
  // ends in a terminator before strstr reads it.
  auto* text = static_cast<unsigned char*>(std::calloc(sealed.size() + 1, 1));
  if (!text) return nullptr;
  long written = des_ecb_crypt(sealed.data(), text, key, sealed.size(), 0);
  // The key is wiped as soon as it is no longer needed.
  std::memset(key, 0, sizeof key);
  // A wrong key yields bytes that are not shader text: refuse them rather than compile noise.
  bool plausible = written > 0 && std::memchr(text, 0, size_t(written)) == nullptr &&
                   std::strstr(reinterpret_cast<char*>(text), "inputImageTexture") != nullptr;
  if (!plausible) {
    platform::logf("[GlazeBeautyFilter] shader resource does not decipher with the configured key");
    std::free(text);
    return nullptr;
  }
  if (length) *length = size_t(written);
  return text;
}
