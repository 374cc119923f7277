/*
 * Tests the device signature and the hidden-value lookup. expectedEid rebuilds the signature with
 * OpenSSL in two steps. First it takes the HMAC-SHA1 of the identifier characters under the hash
 * key, rendered by the low-nibble-first hex helper. Then it takes the HMAC-MD5 of that text under
 * a login salt whose bytes are shifted by their index, and keeps eight bytes of the result. The
 * fixture patches the hash key and login salts into the settings so both sides use the same
 * values, and resets them afterwards.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "crypto_test_util.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "protocol/danma_hex.h"
#include "protocol/danma_hidden.h"
#include "protocol/danma_signature.h"

namespace {

// These are the values SetUp installs, so the reference computation can use them directly.
constexpr char kHashKey[] = "eid-hash-key";
constexpr char kLoginProduction[] = "login-prod";
constexpr char kLoginTest[] = "login-test";

class DanmaSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::patchForTests({{"protocol",
                                        {{"signature_hash_key", kHashKey},
                                         {"login_salt_production", kLoginProduction},
                                         {"login_salt_test", kLoginTest}}}});
  }
  void TearDown() override { platform::Settings::resetForTests(); }
};

// The helper writes a terminator after the 2*length digits, hence the extra byte, which pop_back
// then drops.
std::string lowFirstHex(const unsigned char* bytes, size_t length) {
  std::string out(2 * length + 1, '\0');
  danma_hex_upper_low_first(bytes, length, out.data());
  out.pop_back();
  return out;
}

// The recipe computed with OpenSSL's HMAC as the reference.
std::string expectedEid(const std::string& idChars, const std::string& loginSalt) {
  unsigned char h1[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), kHashKey, int(std::strlen(kHashKey)),
       reinterpret_cast<const unsigned char*>(idChars.data()), idChars.size(), h1, &length);
  const std::string h1Hex = lowFirstHex(h1, length);
  std::string macKey = loginSalt;
  // Each salt byte is raised by its index, so "login-prod" becomes "lpilr2vywm".
  for (size_t i = 0; i < macKey.size(); ++i) macKey[i] = char(macKey[i] + int(i));
  unsigned char h2[EVP_MAX_MD_SIZE];
  HMAC(EVP_md5(), macKey.data(), int(macKey.size()),
       reinterpret_cast<const unsigned char*>(h1Hex.data()), h1Hex.size(), h2, &length);
  // Eight bytes give 16 hex characters, so a 16-character identifier yields a 32-character
  // signature.
  return idChars + lowFirstHex(h2, 8);
}

// The buffer is prefilled with 'x', and strnlen is bounded by the buffer size, so the result stays
// finite even if no terminator is written.
std::string eidOf(const char* deviceId, int envFlag) {
  char eid[256];
  std::memset(eid, 'x', sizeof(eid));
  danma_device_signature(deviceId, eid, "0123abcd", 1, envFlag);
  return std::string(eid, strnlen(eid, sizeof(eid)));
}

TEST(DanmaHex, UpperCaseLowNibbleFirst) {
  const unsigned char bytes[] = {0x01, 0xF0, 0xAB};
  EXPECT_EQ(lowFirstHex(bytes, 3), "100FBA");
}

// The expected id characters are the identifier with dashes dropped, capped at 16, so both the
// plain and the dashed inputs reduce to "0123456789abcdef". envFlag 1 selects the test salt, while
// 0 and 2 select the production salt.
TEST_F(DanmaSignatureTest, EidFromPlainAndDashedIdentifiers) {
  const struct {
    const char* deviceId;
    int envFlag;
    const char* idChars;
    const char* salt;
  } cases[] = {
      {"0123456789abcdef0123456789abcdef", 0, "0123456789abcdef", kLoginProduction},
      {"0123-4567-89ab-cdef-0123", 0, "0123456789abcdef", kLoginProduction},
      {"0123456789abcdef0123456789abcdef", 1, "0123456789abcdef", kLoginTest},
      {"0123456789abcdef0123456789abcdef", 2, "0123456789abcdef", kLoginProduction},
      // Shorter identifiers give fewer characters instead of reading past their end.
      {"abc-", 0, "abc", kLoginProduction},
      {"", 0, "", kLoginProduction},
  };
  for (const auto& c : cases) {
    const std::string eid = eidOf(c.deviceId, c.envFlag);
    EXPECT_EQ(eid, expectedEid(c.idChars, c.salt)) << c.deviceId << " env " << c.envFlag;
  }
  EXPECT_EQ(eidOf("0123456789abcdef0123456789abcdef", 0).size(), 32u);
  // The same identifier under envFlag 0 and 1 must give different signatures, because the salts
  // differ.
  EXPECT_NE(eidOf("0123456789abcdef", 0), eidOf("0123456789abcdef", 1));
}

// A null identifier leaves the output's first byte as the 'x' it was filled with.
TEST_F(DanmaSignatureTest, MissingIdentifierWritesNothing) {
  char eid[256];
  std::memset(eid, 'x', sizeof(eid));
  danma_device_signature(nullptr, eid, "0123abcd", 1, 0);
  EXPECT_EQ(eid[0], 'x');
}

// The return value is the value's length; after the call byte 255 is also zero rather than the 'x'
// it was filled with.
TEST_F(DanmaSignatureTest, HiddenValuesComeFromTheSettingsAndRefuseLongOnes) {
  char buffer[256];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(danma_hidden_value(DanmaHidden::LoginSaltTest, buffer), std::strlen(kLoginTest));
  EXPECT_STREQ(buffer, kLoginTest);
  EXPECT_EQ(buffer[255], '\0');

  // A 33-character value is refused while a 32-character one is accepted, so 32 is the longest
  // allowed.
  const std::string longValue(33, 'k');
  platform::Settings::patchForTests({{"protocol", {{"keeplive_salt_test", longValue},
                                                    {"sign_salt_test", std::string(32, 's')}}}});
  std::vector<std::string> lines;
  // setLogSink returns the previous sink, which is restored right after the call so later logging
  // goes where it did before.
  auto previous = platform::setLogSink(
      [&lines](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
  // A refused value yields 0 and an empty buffer, and produces one log line that names the setting
  // key but not its value.
  EXPECT_EQ(danma_hidden_value(DanmaHidden::KeepliveSaltTest, buffer), 0u);
  platform::setLogSink(previous);
  EXPECT_STREQ(buffer, "");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("keeplive_salt_test"), std::string::npos);
  EXPECT_EQ(lines[0].find(longValue), std::string::npos) << "the value is never logged";
  EXPECT_EQ(danma_hidden_value(DanmaHidden::SignSaltTest, buffer), 32u);
}

// After a reset the defaults apply; each of the seven must be non-empty and within the
// 32-character limit.
TEST(DanmaHidden, EveryDefaultIsPresentAndShortEnough) {
  platform::Settings::resetForTests();
  char buffer[256];
  for (DanmaHidden which :
       {DanmaHidden::SignSaltProduction, DanmaHidden::SignSaltTest,
        DanmaHidden::KeepliveSaltProduction, DanmaHidden::KeepliveSaltTest,
        DanmaHidden::LoginSaltProduction, DanmaHidden::LoginSaltTest,
        DanmaHidden::SignatureHashKey}) {
    const size_t length = danma_hidden_value(which, buffer);
    EXPECT_GT(length, 0u) << int(which);
    EXPECT_LE(length, 32u) << int(which);
  }
}

}  // namespace
