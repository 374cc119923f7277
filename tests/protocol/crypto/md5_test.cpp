/*
 * Checks the MD5 routines in three ways: the hex helper against known-answer inputs, two-part
 * updates against the one-call digest, and a null data pointer, which must leave the output buffer
 * untouched.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "protocol/danma_md5.h"

namespace {

// out holds the 32 hex digits plus the terminating zero.
std::string md5Hex(const std::string& text) {
  char out[33] = {};
  danma_md5_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return out;
}

TEST(DanmaMd5, MatchesRfc1321TestSuite) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5Hex(c.input), c.digest) << '"' << c.input << '"';
}

TEST(DanmaMd5, PiecewiseUpdatesEqualOneShot) {
  std::string text;
  // Byte i*7 wraps modulo 256, and because 7 is odd the first 256 values are all distinct, so
  // every byte value appears, including those above 127.
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 7));
  // The splits include 0 and 299, so one of the two updates can be empty or a single byte.
  for (size_t split : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
    DanmaMd5Context context;
    danma_md5_init(&context);
    danma_md5_update(&context, reinterpret_cast<const unsigned char*>(text.data()), split);
    danma_md5_update(&context, reinterpret_cast<const unsigned char*>(text.data()) + split,
                     text.size() - split);
    unsigned char a[16], b[16];
    danma_md5_final(a, &context);
    danma_md5_digest(reinterpret_cast<const unsigned char*>(text.data()), text.size(), b);
    EXPECT_EQ(0, std::memcmp(a, b, 16)) << "split " << split;
  }
}

// Prefilling with 'x' makes any write visible; a null pointer with a nonzero length must change
// neither the first nor the last byte.
TEST(DanmaMd5, MissingDataWritesNothing) {
  char out[33];
  std::memset(out, 'x', sizeof(out));
  danma_md5_hex(nullptr, 5, out);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(out[32], 'x');
}

}  // namespace
