/*
 * Encodes bytes to Base64 text and decodes it back. Callers size their buffers with
 * danma_base64_encoded_size and danma_base64_decoded_max before they call danma_base64_encode or
 * danma_base64_decode. The encoder always pads; the decoder stops at the first "=" and does not
 * need one.
 */
#include "protocol/danma_base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Example: 4 bytes give 8 characters and the NUL, so 9; 0 bytes give 1, the NUL alone.
size_t danma_base64_encoded_size(size_t length) { return (length + 2) / 3 * 4 + 1; }

// Counts a partial last group as full: a text of 6 characters gets room for 6 bytes, though it
// decodes to 4.
size_t danma_base64_decoded_max(size_t textLength) { return (textLength + 3) / 4 * 3; }

void danma_base64_encode(const unsigned char* bytes, size_t length, char* output) {
  size_t o = 0;
  size_t i = 0;
  // The test i + 2 < length keeps whole triples only and cannot wrap below zero when length is
  // under 2.
  for (; i + 2 < length; i += 3) {
    const unsigned v = (unsigned(bytes[i]) << 16) | (unsigned(bytes[i + 1]) << 8) | bytes[i + 2];
    output[o++] = kAlphabet[(v >> 18) & 0x3F];
    output[o++] = kAlphabet[(v >> 12) & 0x3F];
    output[o++] = kAlphabet[(v >> 6) & 0x3F];
    output[o++] = kAlphabet[v & 0x3F];
  }
  // A last byte alone gives two characters and "=="; two bytes give three characters and "=".
  if (i < length) {
    const bool two = i + 1 < length;
    const unsigned v = (unsigned(bytes[i]) << 16) | (two ? unsigned(bytes[i + 1]) << 8 : 0u);
    output[o++] = kAlphabet[(v >> 18) & 0x3F];
    output[o++] = kAlphabet[(v >> 12) & 0x3F];
    output[o++] = two ? kAlphabet[(v >> 6) & 0x3F] : '=';
    output[o++] = '=';
  }
  output[o] = '\0';
}

long danma_base64_decode(const char* text, size_t length, unsigned char* output) {
  long written = 0;
  unsigned accumulator = 0;
  int pending = 0;  // sextets in the accumulator
  // Characters after the first "=" are not looked at.
  for (size_t i = 0; i < length && text[i] != '='; ++i) {
    const int value = sextet(static_cast<unsigned char>(text[i]));
    if (value < 0) return -1;
    // Holds at most 24 bits, as it is emptied after every fourth sextet.
    accumulator = (accumulator << 6) | unsigned(value);
    if (++pending == 4) {
      output[written++] = static_cast<unsigned char>(accumulator >> 16);
      output[written++] = static_cast<unsigned char>(accumulator >> 8);
      output[written++] = static_cast<unsigned char>(accumulator);
      accumulator = 0;
      pending = 0;
    }
  }
  if (pending == 1) return -1;  // six bits make no byte
  // Two sextets are 12 bits: the top 8 make one byte and the low 4 are dropped; three are 18 bits,
  // giving two bytes with 2 dropped.
  if (pending == 2) {
    output[written++] = static_cast<unsigned char>(accumulator >> 4);
  } else if (pending == 3) {
    output[written++] = static_cast<unsigned char>(accumulator >> 10);
    output[written++] = static_cast<unsigned char>(accumulator >> 2);
  }
  return written;
}
