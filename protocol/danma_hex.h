#pragma once
// Hexadecimal renderings of digests.

#include <cstddef>

// Two lower-case digits per byte, high nibble first, then a NUL (out holds 2 * length + 1).
void danma_hex_lower(const unsigned char* bytes, size_t length, char* out);
// Two upper-case digits per byte, LOW nibble first (0xAB becomes "BA"), then a NUL; the form
// the device signature uses.
void danma_hex_upper_low_first(const unsigned char* bytes, size_t length, char* out);
