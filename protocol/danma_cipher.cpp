/*
 * Enciphers and deciphers strings with RC4 under a key made from MD5 hex digests, with the result
 * in Base64. danma_encrypt and danma_decrypt go through danma_string_cipher, which derives keys A
 * and B from the key text and calls encipher (mode 0, with 12 fresh key characters) or decipher
 * (mode 1). Both build the same 64-character RC4 key from key A and the 12 key characters, which
 * travel in the clear at the front of the cipher text. The block is 10 '0' characters, 16
 * characters of a check hashed with key B, then the plaintext; deciphering succeeds only when the
 * check matches again. Results handed back through char** are malloc'd, and the caller releases
 * them with free.
 */
#include "protocol/danma_cipher.h"

#include <cstdlib>
#include <cstring>
#include <random>

#include "protocol/danma_base64.h"
#include "protocol/danma_md5.h"
#include "protocol/danma_rc4.h"

const char kDanmaKeyAlphabet[] = "abcdefghjklmnopqrstuvwxyz0123456789";

namespace {

constexpr size_t kKeyChars = 12;
constexpr size_t kZeros = 10;
constexpr size_t kCheck = 16;
// 26 bytes.
constexpr size_t kHeader = kZeros + kCheck;  // the block's bytes before the plaintext
constexpr size_t kAlphabetSize = sizeof(kDanmaKeyAlphabet) - 1;

void md5HexOf(const char* text, size_t length, char out[33]) {
  danma_md5_hex(reinterpret_cast<const unsigned char*>(text), length, out);
}

// Keys A and B from the key text.
struct DerivedKeys {
  char a[33];
  char b[33];
};

void deriveKeys(const char* key, DerivedKeys* keys) {
  char h[33];
  md5HexOf(key, std::strlen(key), h);
  // h holds 32 hex characters: key A hashes the first 16 and key B the last 16.
  md5HexOf(h, 16, keys->a);
  md5HexOf(h + 16, 16, keys->b);
}

// Key A followed by MD5 hex of (key A + key characters): 64 characters and a NUL.
void cryptKey(const DerivedKeys& keys, const char* keyChars, char out[65]) {
  char joined[32 + kKeyChars + 1];
  std::memcpy(joined, keys.a, 32);
  std::memcpy(joined + 32, keyChars, kKeyChars);
  std::memcpy(out, keys.a, 32);
  md5HexOf(joined, 32 + kKeyChars, out + 32);
}

// MD5 hex of (text + key B), into a 33-byte buffer. Returns false when memory runs out.
bool checkOf(const char* text, size_t length, const DerivedKeys& keys, char out[33]) {
  // For an empty text the buffer still holds key B's 32 characters.
  char* joined = static_cast<char*>(std::malloc(length + 32));
  if (!joined) return false;
  std::memcpy(joined, text, length);
  std::memcpy(joined + length, keys.b, 32);
  md5HexOf(joined, length + 32, out);
  std::free(joined);
  return true;
}

int encipher(const char* text, const DerivedKeys& keys, const char* keyChars, char** output) {
  const size_t length = std::strlen(text);
  char check[33];
  if (!checkOf(text, length, keys, check)) return -1;
  // Example: "hi" makes a 28-byte block, 40 Base64 characters, and a result of 12 + 41 bytes.
  const size_t blockLength = kHeader + length;
  auto* block = static_cast<unsigned char*>(std::malloc(blockLength));
  if (!block) return -1;
  // These are '0' characters, not zero bytes, and only the first 16 characters of the check are
  // kept.
  std::memset(block, '0', kZeros);
  std::memcpy(block + kZeros, check, kCheck);
  std::memcpy(block + kHeader, text, length);

  char crypt[65];
  cryptKey(keys, keyChars, crypt);
  unsigned char* enciphered = nullptr;
  const int status = danma_rc4_crypt(block, blockLength, crypt, &enciphered);
  std::free(block);
  if (status != 0) return -1;

  char* result = static_cast<char*>(std::malloc(kKeyChars + danma_base64_encoded_size(blockLength)));
  if (result) {
    std::memcpy(result, keyChars, kKeyChars);
    danma_base64_encode(enciphered, blockLength, result + kKeyChars);
  }
  std::free(enciphered);
  *output = result;
  // On any failure *output stays null or is set to null, and -1 is returned.
  return result ? 0 : -1;
}

// One attempt on the Base64 part as given; the plaintext in *output on success.
int decipherAttempt(const char* base64, const char* crypt, const DerivedKeys& keys,
                    char** output) {
  const size_t textLength = std::strlen(base64);
  auto* bytes = static_cast<unsigned char*>(std::malloc(danma_base64_decoded_max(textLength) + 1));
  if (!bytes) return -1;
  const long decoded = danma_base64_decode(base64, textLength, bytes);
  unsigned char* block = nullptr;
  // A text that decodes to nothing, or fails to decode, is rejected here.
  const bool deciphered =
      decoded > 0 && danma_rc4_crypt(bytes, size_t(decoded), crypt, &block) == 0;
  std::free(bytes);
  if (!deciphered) return -1;

  int status = -1;
  if (size_t(decoded) >= kHeader) {
    // The plaintext runs to the first NUL; danma_rc4_crypt leaves one after the block.
    const char* plain = reinterpret_cast<const char*>(block) + kHeader;
    const size_t plainLength = std::strlen(plain);
    char check[33];
    // Only the 16 stored check characters are compared, against the start of the recomputed check.
    if (checkOf(plain, plainLength, keys, check) &&
        std::memcmp(block + kZeros, check, kCheck) == 0) {
      *output = static_cast<char*>(std::malloc(plainLength + 1));
      if (*output) {
        std::memcpy(*output, plain, plainLength + 1);
        status = 0;
      }
    }
  }
  std::free(block);
  return status;
}

int decipher(const char* text, const DerivedKeys& keys, char** output) {
  if (std::strlen(text) < kKeyChars) return -1;
  char crypt[65];
  // The first 12 characters of the text are the key characters; cryptKey reads exactly those.
  cryptKey(keys, text, crypt);
  const char* base64 = text + kKeyChars;
  const size_t length = std::strlen(base64);
  // Room for "==" and the NUL.
  char* padded = static_cast<char*>(std::malloc(length + 3));
  if (!padded) return -1;
  int status = -1;
  // Tries the text as given, then with "=" and with "==" appended, keeping the first attempt whose
  // check matches.
  for (const char* padding : {"", "=", "=="}) {
    std::memcpy(padded, base64, length);
    std::strcpy(padded + length, padding);
    if (decipherAttempt(padded, crypt, keys, output) == 0) {
      status = 0;
      break;
    }
  }
  std::free(padded);
  return status;
}

}  // namespace

void danma_random_key_at(std::time_t seconds, int count, char* output) {
  // A generator of our own, seeded by the second: same second, same key, and no state shared
  // with other threads or with other users of the C library's generator.
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(seconds));
  int i = 0;
  // The output must hold count + 1 bytes; for a count of 0 or less only the NUL is written.
  for (; i < count; ++i) output[i] = kDanmaKeyAlphabet[generator() % kAlphabetSize];
  output[i] = '\0';
}

void danma_random_key(int count, char* output) {
  danma_random_key_at(std::time(nullptr), count, output);
}

void danma_substr(const char* text, size_t start, size_t length, char* output) {
  const size_t textLength = std::strlen(text);
  // When start lies past the end, output is not written at all; when start equals the length,
  // output becomes empty.
  if (start > textLength) return;
  const size_t available = textLength - start;
  const size_t copied = length < available ? length : available;
  std::memcpy(output, text + start, copied);
  output[copied] = '\0';
}

int danma_string_encipher_with(const char* text, const char* key, const char* keyChars,
                               char** output) {
  if (!output) return -1;
  *output = nullptr;
  // Only the first 12 key characters are used; fewer than 12 is refused.
  if (!text || !key || !keyChars || std::strlen(keyChars) < kKeyChars) return -1;
  DerivedKeys keys;
  deriveKeys(key, &keys);
  return encipher(text, keys, keyChars, output);
}

int danma_string_cipher(const char* text, const char* key, int mode, char** output) {
  if (!output) return -1;
  *output = nullptr;
  if (!text || !key) return -1;
  if (mode == 0) {
    char keyChars[kKeyChars + 1];
    danma_random_key(int(kKeyChars), keyChars);
    return danma_string_encipher_with(text, key, keyChars, output);
  }
  // Modes other than 0 and 1 are refused.
  if (mode != 1) return -1;
  DerivedKeys keys;
  deriveKeys(key, &keys);
  return decipher(text, keys, output);
}

namespace {

std::string runCipher(const std::string& text, const std::string& key, int mode) {
  char* output = nullptr;
  // Any failure gives an empty string.
  if (danma_string_cipher(text.c_str(), key.c_str(), mode, &output) != 0) return std::string();
  std::string result(output);
  std::free(output);
  return result;
}

}  // namespace

std::string danma_decrypt(const std::string& cipherText, const std::string& key) {
  return runCipher(cipherText, key, 1);
}

std::string danma_encrypt(const std::string& plainText, const std::string& key) {
  return runCipher(plainText, key, 0);
}
