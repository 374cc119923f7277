/*
 * Renders digest bytes as text; each function writes 2 * length digits and a NUL into the caller's
 * buffer.
 */
#include "protocol/danma_hex.h"

void danma_hex_lower(const unsigned char* bytes, size_t length, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < length; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  out[2 * length] = '\0';
}

void danma_hex_upper_low_first(const unsigned char* bytes, size_t length, char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; ++i) {
    // Low nibble first, the reverse of danma_hex_lower.
    out[2 * i] = kDigits[bytes[i] & 0x0F];
    out[2 * i + 1] = kDigits[bytes[i] >> 4];
  }
  out[2 * length] = '\0';
}
