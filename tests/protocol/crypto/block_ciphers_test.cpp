// AES-128, DES, RC4 and Base64 against published vectors and OpenSSL.
#define OPENSSL_SUPPRESS_DEPRECATED  // the low-level DES and RC4 calls serve as references
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include "crypto_test_util.h"
#include "protocol/danma_aes.h"
#include "protocol/danma_base64.h"
#include "protocol/danma_des.h"
#include "protocol/danma_rc4.h"

using namespace crypto_test;

namespace {

// Reference AES-128-ECB encryption with padding off, so plain must be a multiple of 16 and the
// output is the same length; out gets 16 spare bytes for EVP's final step, then is trimmed to
// length + final.
Bytes opensslAesEncrypt(const Bytes& key, const Bytes& plain) {
  Bytes out(plain.size() + 16);
  int length = 0, final = 0;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_EncryptUpdate(context, out.data(), &length, plain.data(), int(plain.size()));
  EVP_EncryptFinal_ex(context, out.data() + length, &final);
  EVP_CIPHER_CTX_free(context);
  out.resize(size_t(length + final));
  return out;
}

// Reference DES-ECB encryption one 8-byte block at a time; plain must be a multiple of 8, and only
// the key's first 8 bytes are used, with parity unchecked.
Bytes opensslDesEncrypt(const Bytes& key, const Bytes& plain) {
  DES_cblock keyBlock;
  std::memcpy(keyBlock, key.data(), 8);
  DES_key_schedule schedule;
  DES_set_key_unchecked(&keyBlock, &schedule);
  Bytes out(plain.size());
  for (size_t i = 0; i < plain.size(); i += 8) {
    DES_cblock in, encrypted;
    std::memcpy(in, plain.data() + i, 8);
    DES_ecb_encrypt(&in, &encrypted, &schedule, DES_ENCRYPT);
    std::memcpy(out.data() + i, encrypted, 8);
  }
  return out;
}

// Deciphers with des_ecb_crypt in mode 0, the mode the tests show it accepts; out has 8 spare
// bytes, and a negative return is recorded as a failure and yields an empty result.
Bytes desDecipher(const Bytes& key, const Bytes& cipher) {
  Bytes out(cipher.size() + 8);
  const long written = des_ecb_crypt(cipher.data(), out.data(), key.data(), cipher.size(), 0);
  EXPECT_GE(written, 0);
  out.resize(written < 0 ? 0 : size_t(written));
  return out;
}

// FIPS-197 vectors, deciphered once through the length-taking call and once through the text form.
TEST(DanmaAes128, DeciphersFips197Examples) {
  const struct {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const auto& c : cases) {
    const Bytes key = fromHex(c.key);
    Bytes cipher = fromHex(c.cipher);
    unsigned char out[16];
    danma_aes128_ecb_decrypt(cipher.data(), cipher.size(), key.data(), out);
    EXPECT_EQ(toHex(out, 16), c.plain);

    // Appending one zero makes the text form stop after exactly the 16 cipher bytes.
    cipher.push_back(0);  // the text form runs to its first zero byte
    std::memset(out, 0, sizeof(out));
    danma_aes128_ecb(cipher.data(), key.data(), out);
    EXPECT_EQ(toHex(out, 16), c.plain);
  }
}

// Seed 3 leaves the first 20 cipher bytes nonzero; a zero at byte 20 lies in block 1 (bytes
// 16..31), so blocks 0 and 1 are deciphered and block 2 keeps its 0xEE fill.
TEST(DanmaAes128, TextFormDeciphersUpToTheBlockHoldingTheFirstZero) {
  std::mt19937 generator(3);
  const Bytes key = randomBytes(generator, 16);
  Bytes plain = randomBytes(generator, 48);
  Bytes cipher = opensslAesEncrypt(key, plain);
  cipher[20] = 0;  // inside the second block: two blocks are deciphered
  for (size_t i = 0; i < 20; ++i) ASSERT_NE(cipher[i], 0) << "pick another seed";
  Bytes out(48, 0xEE);
  danma_aes128_ecb(cipher.data(), key.data(), out.data());
  // Only block 0 is compared, because block 1's cipher bytes were altered by the planted zero.
  EXPECT_EQ(toHex(out.data(), 16), toHex(plain.data(), 16));
  EXPECT_EQ(out[32], 0xEE) << "the third block is left alone";
}

// Fifty random keys with 1 to 8 blocks each, checked against OpenSSL's encryption.
TEST(DanmaAes128, AgreesWithOpenSsl) {
  std::mt19937 generator(11);
  for (int round = 0; round < 50; ++round) {
    const Bytes key = randomBytes(generator, 16);
    const Bytes plain = randomBytes(generator, 16 * (1 + generator() % 8));
    const Bytes cipher = opensslAesEncrypt(key, plain);
    Bytes out(cipher.size());
    danma_aes128_ecb_decrypt(cipher.data(), cipher.size(), key.data(), out.data());
    ASSERT_EQ(toHex(out), toHex(plain));
  }
}

// The last byte of the deciphered plaintext acts as a pad count that trims the final block; the
// third column is the hex of the bytes actually returned.
TEST(DesEcbCrypt, DeciphersKnownAnswersWithThePadCount) {
  const struct {
    const char *key, *cipher, *written;
  } cases[] = {
      // NIST SP 800-17 variable plaintext: the last byte 0x00 keeps the whole block.
      {"0101010101010101", "95f8a5e5dd31d900", "8000000000000000"},
      // The last byte 0x01 is a pad count of one: seven bytes are written.
      {"0101010101010101", "166b40b44aba4bd6", "00000000000000"},
      // A final byte of 8 or more writes nothing of the last block.
      {"133457799bbcdff1", "85e813540f0ab405", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toHex(desDecipher(fromHex(c.key), fromHex(c.cipher))), c.written) << c.cipher;
  }
}

// Sixteen bytes: the textbook block whose last byte is 0xEF, then a block ending in 3; only the
// final block is trimmed, giving 8 + 5 = 13 bytes, and the first block is kept whole.
TEST(DesEcbCrypt, PadCountOnlyCutsTheLastBlock) {
  const Bytes key = fromHex("133457799bbcdff1");
  // The textbook block (ending in 0xEF) first, then a block whose last byte is 3.
  Bytes plain = fromHex("0123456789abcdef");
  const Bytes padded = bytesOf("shader\x03\x03");
  plain.insert(plain.end(), padded.begin(), padded.end());
  plain.back() = 3;
  const Bytes cipher = opensslDesEncrypt(key, plain);
  // The first cipher block matches the known-answer case above, which ties the two tests to the
  // same key.
  EXPECT_EQ(toHex(cipher.data(), 8), "85e813540f0ab405");
  const Bytes out = desDecipher(key, cipher);
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(toHex(out), toHex(plain.data(), 13));
}

// Mode 1 and a null input both return -1; the random round trips zero the last byte so no bytes
// are trimmed.
TEST(DesEcbCrypt, RefusesOtherModesAndAgreesWithOpenSsl) {
  unsigned char in[8] = {}, out[8], key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(des_ecb_crypt(in, out, key, 8, 1), -1);
  EXPECT_EQ(des_ecb_crypt(nullptr, out, key, 8, 0), -1);

  std::mt19937 generator(5);
  for (int round = 0; round < 50; ++round) {
    const Bytes desKey = randomBytes(generator, 8);
    Bytes plain = randomBytes(generator, 8 * (1 + generator() % 6));
    plain.back() = 0;  // keep the whole last block
    EXPECT_EQ(toHex(desDecipher(desKey, opensslDesEncrypt(desKey, plain))), toHex(plain));
  }
}

// Enciphering 32 zero bytes yields the raw key stream, compared at offsets 0 and 16; the key takes
// a trailing zero because the call reads it as text.
TEST(DanmaRc4, MatchesRfc6229KeyStreams) {
  const struct {
    const char *key, *offset0, *offset16;
  } cases[] = {
      {"0102030405", "b2396305f03dc027ccc3524a0a1118a8", "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97",
       "5248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const auto& c : cases) {
    Bytes key = fromHex(c.key);
    key.push_back(0);
    const Bytes zeros(32, 0);
    unsigned char* stream = nullptr;
    ASSERT_EQ(danma_rc4_crypt(zeros.data(), zeros.size(), reinterpret_cast<const char*>(key.data()),
                              &stream),
              0);
    // The call allocates the output itself; it is released with free below.
    EXPECT_EQ(toHex(stream, 16), c.offset0);
    EXPECT_EQ(toHex(stream + 16, 16), c.offset16);
    EXPECT_EQ(stream[32], 0) << "one zeroed byte past the output";
    std::free(stream);
  }
}

// The length-taking box and the text setup must build the same 256-byte state, and every byte
// value must appear exactly once.
TEST(DanmaRc4, BoxIsTheKeySchedule) {
  const unsigned char key[] = {0x01, 0x02, 0x03};
  unsigned char box[256], fromText[256];
  danma_rc4_box(key, sizeof(key), box);
  danma_rc4_setup("\x01\x02\x03", fromText);
  EXPECT_EQ(0, std::memcmp(box, fromText, 256));
  int seen[256] = {};
  for (unsigned char b : box) ++seen[b];
  for (int count : seen) ASSERT_EQ(count, 1) << "a permutation";
}

// Key bytes are drawn from 1..255 so no zero cuts the text key short; keys run 1..64 bytes and
// plaintexts 0..299 bytes.
TEST(DanmaRc4, AgreesWithOpenSsl) {
  std::mt19937 generator(13);
  for (int round = 0; round < 50; ++round) {
    std::string key;
    for (size_t n = 1 + generator() % 64; key.size() < n;) key.push_back(char(1 + generator() % 255));
    const Bytes plain = randomBytes(generator, generator() % 300);
    RC4_KEY reference;
    RC4_set_key(&reference, int(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    Bytes expected(plain.size());
    RC4(&reference, plain.size(), plain.data(), expected.data());
    unsigned char* ours = nullptr;
    ASSERT_EQ(danma_rc4_crypt(plain.data(), plain.size(), key.c_str(), &ours), 0);
    EXPECT_EQ(toHex(ours, plain.size()), toHex(expected));
    std::free(ours);
  }
}

// Sizes the buffer with danma_base64_encoded_size, which counts a terminating zero, then trims at
// the first zero.
std::string encode(const std::string& text) {
  std::string out(danma_base64_encoded_size(text.size()), '\0');
  danma_base64_encode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Fills a buffer of the maximum decoded size; a negative result leaves an empty string and is
// passed back for checking.
long decode(const std::string& text, std::string* out) {
  out->assign(danma_base64_decoded_max(text.size()), '\0');
  const long n =
      danma_base64_decode(text.data(), text.size(), reinterpret_cast<unsigned char*>(out->data()));
  out->resize(n < 0 ? 0 : size_t(n));
  return n;
}

// RFC 4648 vectors; each one must also decode with its '=' padding stripped.
TEST(DanmaBase64, MatchesRfc4648Vectors) {
  const struct {
    const char *plain, *encoded, *unpadded;
  } cases[] = {
      {"", "", ""},           {"f", "Zg==", "Zg"},         {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.plain), c.encoded);
    std::string out;
    EXPECT_EQ(decode(c.encoded, &out), long(std::strlen(c.plain)));
    EXPECT_EQ(out, c.plain);
    EXPECT_EQ(decode(c.unpadded, &out), long(std::strlen(c.plain))) << c.unpadded;
    EXPECT_EQ(out, c.plain);
  }
}

// A character outside the alphabet, including a space, fails the decode, and so does a lone
// trailing character; decoding ends at padding, so "Zg==Zm9v" gives one byte.
TEST(DanmaBase64, RejectsForeignCharactersAndStopsAtPadding) {
  std::string out;
  EXPECT_EQ(decode("Zm9v!mFy", &out), -1);
  EXPECT_EQ(decode("Zm9v YmFy", &out), -1);
  EXPECT_EQ(decode("Zm9vY", &out), -1) << "a lone character makes no byte";
  EXPECT_EQ(decode("Zg==Zm9v", &out), 1);
  EXPECT_EQ(out, "f");
}

// EVP_EncodeBlock needs 4 * ceil(n / 3) characters plus a terminator, and returns the length it
// wrote.
TEST(DanmaBase64, AgreesWithOpenSsl) {
  std::mt19937 generator(17);
  for (int round = 0; round < 100; ++round) {
    const Bytes bytes = randomBytes(generator, generator() % 200);
    std::string expected(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    expected.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                           bytes.data(), int(bytes.size()))));
    const std::string ours = encode(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(ours, expected);
    std::string back;
    ASSERT_EQ(decode(ours, &back), long(bytes.size()));
    ASSERT_EQ(back, std::string(bytes.begin(), bytes.end()));
  }
}

}  // namespace
