/*
 * Covers the text cipher: its output is 12 key characters followed by the Base64 of a block 26
 * bytes longer than the plaintext, and any damage, wrong key or foreign text deciphers to the
 * empty text. The key characters come only from the clock's second, so equal inputs within one
 * second encipher alike, even across threads. danma_substr's clamping is checked at the end.
 */
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/danma_base64.h"
#include "protocol/danma_cipher.h"

namespace {

// Fixed key characters replace the clock-derived ones, so the cipher's prefix is known in advance.
constexpr char kKeyChars[] = "abcdefgh2345";

// Expects success, copies the allocated output, frees it, and turns a null output into an empty
// string.
std::string encipherWith(const std::string& plain, const std::string& key,
                         const char* keyChars = kKeyChars) {
  char* output = nullptr;
  EXPECT_EQ(danma_string_encipher_with(plain.c_str(), key.c_str(), keyChars, &output), 0);
  std::string result = output ? output : "";
  std::free(output);
  return result;
}

TEST(DanmaCipher, RoundTripsAndHasTheDocumentedLayout) {
  const std::vector<std::string> plains = {"hello", "岚舟直播伴侣", "a", std::string(300, 'x'),
                                           "&=/@ \t\n"};
  for (const std::string& plain : plains) {
    const std::string cipher = encipherWith(plain, "secret key");
    EXPECT_EQ(cipher.substr(0, 12), kKeyChars);
    // For "hello" the block is 31 bytes, which is 44 padded Base64 characters, so the cipher is 56
    // long; the -1 drops the terminator that encoded_size counts.
    const size_t block = 26 + plain.size();
    EXPECT_EQ(cipher.size(), 12 + danma_base64_encoded_size(block) - 1);
    EXPECT_EQ(danma_decrypt(cipher, "secret key"), plain);
  }
  const std::string fresh = danma_encrypt("plain text", "k");
  EXPECT_EQ(danma_decrypt(fresh, "k"), "plain text");
  // The 12 key characters come from the key alphabet (the Base64 after them may too).
  ASSERT_GT(fresh.size(), 12u);
  // That alphabet is 25 letters (no 'i') plus 10 digits, the 35 characters checked below.
  EXPECT_EQ(fresh.substr(0, 12).find_first_not_of("abcdefghjklmnopqrstuvwxyz0123456789"),
            std::string::npos);
}

TEST(DanmaCipher, EmptyPlaintextDeciphersThroughTheSuccessPath) {
  const std::string cipher = encipherWith("", "k");
  EXPECT_EQ(cipher.size(), 12 + danma_base64_encoded_size(26) - 1);
  char* output = nullptr;
  // Mode 1 deciphers; an empty plaintext must still succeed and yield an empty string rather than
  // fail.
  ASSERT_EQ(danma_string_cipher(cipher.c_str(), "k", 1, &output), 0);
  EXPECT_STREQ(output, "");
  std::free(output);
}

TEST(DanmaCipher, UnpaddedBase64DeciphersLikeThePaddedForm) {
  // 28, 29 and 30 bytes leave remainders 1, 2 and 0 modulo 3, so the Base64 ends in "==", "=" and
  // no padding.
  for (const char* plain : {"ab", "abc", "abcd"}) {  // blocks of 28, 29 and 30 bytes
    std::string cipher = encipherWith(plain, "k");
    while (cipher.back() == '=') cipher.pop_back();
    EXPECT_EQ(danma_decrypt(cipher, "k"), plain);
  }
}

TEST(DanmaCipher, TamperedOrForeignTextYieldsTheEmptyText) {
  const std::string cipher = encipherWith("payload", "right");
  // Changing any single key character must make the decipher fail.
  for (size_t i = 0; i < 12; ++i) {
    std::string tampered = cipher;
    tampered[i] = tampered[i] == 'a' ? 'b' : 'a';
    EXPECT_EQ(danma_decrypt(tampered, "right"), "") << "key character " << i;
  }
  EXPECT_EQ(danma_decrypt(cipher, "wrong"), "");
  std::string body = cipher;
  body[32] = body[32] == 'A' ? 'B' : 'A';  // inside the check characters
  EXPECT_EQ(danma_decrypt(body, "right"), "");
  // Texts that are empty, too short, key characters only, non-Base64 or too short a body all yield
  // the empty text.
  for (const char* bad : {"", "short", "abcdefgh2345", "abcdefgh2345!!!!", "abcdefgh2345QUJD"}) {
    EXPECT_EQ(danma_decrypt(bad, "right"), "") << bad;
  }
  // Preset to a non-null value to show a failed call with mode 2 still clears the output.
  char* output = reinterpret_cast<char*>(1);
  EXPECT_EQ(danma_string_cipher("x", "k", 2, &output), -1);
  EXPECT_EQ(output, nullptr);
}

// The same second gives the same 12 characters and the next second different ones; each buffer
// holds 12 characters plus a terminator.
TEST(DanmaCipher, KeyCharactersDependOnlyOnTheSecond) {
  char a[13], b[13], c[13];
  danma_random_key_at(1450000020, 12, a);
  danma_random_key_at(1450000020, 12, b);
  danma_random_key_at(1450000021, 12, c);
  EXPECT_STREQ(a, b);
  EXPECT_STRNE(a, c);
  EXPECT_EQ(std::strlen(a), 12u);
  EXPECT_EQ(std::strspn(a, kDanmaKeyAlphabet), 12u);
  EXPECT_EQ(std::strchr(kDanmaKeyAlphabet, 'i'), nullptr);
  EXPECT_EQ(std::strlen(kDanmaKeyAlphabet), 35u);

  // Other key characters change the Base64 body as well as the prefix.
  const std::string differ1 = encipherWith("same", "k", a);
  const std::string differ2 = encipherWith("same", "k", c);
  EXPECT_NE(differ1.substr(0, 12), differ2.substr(0, 12));
  EXPECT_NE(differ1.substr(12), differ2.substr(12));
}

TEST(DanmaCipher, SameSecondSameCipherTextEvenAcrossThreads) {
  // Retry when the second turns between the calls; a loaded machine may need a few tries.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::time_t before = std::time(nullptr);
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
      threads.emplace_back([&result] { result = danma_encrypt("same text", "key"); });
    }
    for (auto& thread : threads) thread.join();
    // If the second turned, results may legitimately differ, so this attempt is discarded.
    if (std::time(nullptr) != before) continue;
    for (const auto& result : results) EXPECT_EQ(result, results[0]);
    return;
  }
  GTEST_SKIP() << "the clock's second kept turning";
}

// Copies up to the given count from a start index, clamped at the text's end; a start equal to the
// length gives "", and a start beyond it leaves out untouched.
TEST(DanmaSubstr, CopiesWithinTheTextOnly) {
  char out[16];
  danma_substr("abcdef", 2, 3, out);
  EXPECT_STREQ(out, "cde");
  danma_substr("abcdef", 4, 10, out);
  EXPECT_STREQ(out, "ef");
  danma_substr("abcdef", 6, 2, out);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "untouched");
  danma_substr("abcdef", 7, 2, out);
  EXPECT_STREQ(out, "untouched");
}

}  // namespace
