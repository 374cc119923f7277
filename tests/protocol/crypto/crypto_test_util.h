/*
 * Helpers for the crypto tests: they convert between byte vectors, lowercase hex text and plain
 * strings, and build seeded random byte vectors.
 */
#pragma once
// Small helpers shared by the crypto tests.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace crypto_test {

using Bytes = std::vector<unsigned char>;

// Reads two hex digits per byte and ignores a trailing odd digit, so "abc" gives the single byte
// 0xab.
inline Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string toHex(const unsigned char* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < length; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return hex;
}

inline std::string toHex(const Bytes& bytes) { return toHex(bytes.data(), bytes.size()); }

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each byte keeps the low 8 bits of one generator draw, so a fixed seed always yields the same
// bytes.
inline Bytes randomBytes(std::mt19937& generator, size_t length) {
  Bytes bytes(length);
  for (auto& b : bytes) b = static_cast<unsigned char>(generator());
  return bytes;
}

}  // namespace crypto_test
