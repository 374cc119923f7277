/*
 * Checks the SHA-1, MD5 and HMAC routines in three ways: against known-answer vectors, against
 * OpenSSL on random inputs, and by feeding SHA-1 in two pieces and comparing with the one-call
 * result. Digests are compared as lowercase hex strings built with toHex, so a failure prints both
 * values readably. The HMAC vectors come from rfc2202Cases, which pairs each message with separate
 * MD5 and SHA-1 keys and expected outputs.
 */
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto_test_util.h"
#include "protocol/danma_hmac.h"
#include "protocol/danma_md5.h"
#include "protocol/danma_sha1.h"

using namespace crypto_test;

namespace {

// Hashes the whole message in one call into a 20-byte buffer, the SHA-1 digest size.
std::string sha1Hex(const Bytes& message) {
  unsigned char digest[20];
  danma_sha1(message.data(), message.size(), digest);
  return toHex(digest, sizeof(digest));
}

// The cases are a single short block, a message spanning two blocks, a million identical bytes
// that run many block iterations, and the empty message.
TEST(DanmaSha1, MatchesFips180Examples) {
  EXPECT_EQ(sha1Hex(bytesOf("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1Hex(bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(sha1Hex(Bytes(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(sha1Hex(Bytes()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// keySha1 sits last, so each brace-initialised case lists the MD5 key, the data, both expected
// digests, and then the SHA-1 key.
struct HmacCase {
  Bytes keyMd5;
  Bytes data;
  const char* md5;
  const char* sha1;
  Bytes keySha1;
};

// RFC 2202: the same messages, with 16-byte keys for MD5 and 20-byte keys for SHA-1 in the
// first cases.
std::vector<HmacCase> rfc2202Cases() {
  // key25 holds the bytes 1 through 25.
  Bytes key25;
  for (int i = 1; i <= 25; ++i) key25.push_back(static_cast<unsigned char>(i));
  // The last two cases use 80-byte keys, longer than the 64-byte block of both hashes, so the HMAC
  // code must hash the key before using it.
  return {
      {Bytes(16, 0x0b), bytesOf("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d",
       "b617318655057264e28bc0b6fb378c8ef146be00", Bytes(20, 0x0b)},
      {bytesOf("Jefe"), bytesOf("what do ya want for nothing?"),
       "750c783e6ab0b503eaa86e310a5db738", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
       bytesOf("Jefe")},
      {Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6",
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3", Bytes(20, 0xaa)},
      {key25, Bytes(50, 0xcd), "697eaf0aca3a3aea3a75164746ffaa79",
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da", key25},
      {Bytes(16, 0x0c), bytesOf("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c",
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04", Bytes(20, 0x0c)},
      {Bytes(80, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd", "aa4ae5e15272d00e95705637ce8a3b55ed402112",
       Bytes(80, 0xaa)},
      {Bytes(80, 0xaa),
       bytesOf("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "6f630fad67cda0ee1fb1f562db3aa53e", "e8e99d0f45237d786d6bbaa7965c7808bbff1a91",
       Bytes(80, 0xaa)},
  };
}

// number counts cases from 1, so a failure names the vector that differed.
TEST(DanmaHmac, MatchesRfc2202Cases) {
  int number = 1;
  for (const auto& c : rfc2202Cases()) {
    unsigned char md5[16];
    // danma_hmac_md5 takes the data before the key, while danma_hmac_sha1 below takes the key
    // first.
    danma_hmac_md5(c.data.data(), c.data.size(), c.keyMd5.data(), c.keyMd5.size(), md5);
    EXPECT_EQ(toHex(md5, 16), c.md5) << "HMAC-MD5 case " << number;
    unsigned char sha1[20];
    danma_hmac_sha1(c.keySha1.data(), c.keySha1.size(), c.data.data(), c.data.size(), sha1);
    EXPECT_EQ(toHex(sha1, 20), c.sha1) << "HMAC-SHA1 case " << number;
    ++number;
  }
}

// Over 200 seeded rounds, message lengths range from 0 to 599 and key lengths from 0 to 149. Empty
// inputs, multi-block messages and keys beyond the block size all occur, and ASSERT stops at the
// first mismatch, reporting the length involved.
TEST(DanmaDigests, AgreeWithOpenSslOnRandomInputs) {
  std::mt19937 generator(20151231);
  for (int round = 0; round < 200; ++round) {
    const Bytes message = randomBytes(generator, generator() % 600);
    const Bytes key = randomBytes(generator, generator() % 150);

    // ours holds 20 bytes, enough for both the 16-byte MD5 and the 20-byte SHA-1 results; each
    // OpenSSL call sets theirLength to the size it wrote.
    unsigned char ours[20], theirs[EVP_MAX_MD_SIZE];
    unsigned int theirLength = 0;
    danma_md5_digest(message.data(), message.size(), ours);
    EVP_Digest(message.data(), message.size(), theirs, &theirLength, EVP_md5(), nullptr);
    ASSERT_EQ(toHex(ours, 16), toHex(theirs, theirLength)) << "MD5, length " << message.size();

    danma_sha1(message.data(), message.size(), ours);
    EVP_Digest(message.data(), message.size(), theirs, &theirLength, EVP_sha1(), nullptr);
    ASSERT_EQ(toHex(ours, 20), toHex(theirs, theirLength)) << "SHA-1, length " << message.size();

    danma_hmac_md5(message.data(), message.size(), key.data(), key.size(), ours);
    HMAC(EVP_md5(), key.data(), int(key.size()), message.data(), message.size(), theirs,
         &theirLength);
    ASSERT_EQ(toHex(ours, 16), toHex(theirs, theirLength)) << "HMAC-MD5, key " << key.size();

    danma_hmac_sha1(key.data(), key.size(), message.data(), message.size(), ours);
    HMAC(EVP_sha1(), key.data(), int(key.size()), message.data(), message.size(), theirs,
         &theirLength);
    ASSERT_EQ(toHex(ours, 20), toHex(theirs, theirLength)) << "HMAC-SHA1, key " << key.size();
  }
}

// The 257-byte message is split so that the first update leaves nothing, a partial block or
// exactly one 64-byte block buffered, and the second update must carry on from that state.
TEST(DanmaSha1, PiecewiseUpdatesEqualOneShot) {
  std::mt19937 generator(7);
  const Bytes message = randomBytes(generator, 257);
  for (size_t split : {0u, 1u, 55u, 56u, 64u, 65u, 200u}) {
    DanmaSha1Context context;
    danma_sha1_init(&context);
    danma_sha1_update(&context, message.data(), split);
    danma_sha1_update(&context, message.data() + split, message.size() - split);
    unsigned char digest[20];
    danma_sha1_final(digest, &context);
    EXPECT_EQ(toHex(digest, 20), sha1Hex(message)) << "split " << split;
  }
}

}  // namespace
