#pragma once
// Base64 with the RFC 4648 alphabet and "=" padding.

#include <cstddef>

// Bytes needed for the encoding of length bytes, NUL included.
size_t danma_base64_encoded_size(size_t length);
// Bytes the decoding of a text of this length can produce at most.
size_t danma_base64_decoded_max(size_t textLength);

// Writes the padded encoding and a NUL (output holds danma_base64_encoded_size(length)).
void danma_base64_encode(const unsigned char* bytes, size_t length, char* output);
// Decodes up to the first "=" (padding may be missing) into output (which holds
// danma_base64_decoded_max(length)); returns the number of bytes written, or -1 when a
// character lies outside the alphabet or a lone character is left over.
long danma_base64_decode(const char* text, size_t length, unsigned char* output);
