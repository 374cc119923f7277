/*
 * Tests the query signer. danma_sign_query sorts the parameters by key, joins them as key=value
 * after a prefix, and appends auth: the MD5 of that query, a salt chosen by mode and any sorted
 * sign-only pairs. The fixture installs known salts through the settings and resets them
 * afterwards, so expected digests can be rebuilt here with OpenSSL. Lower-level tests cover the
 * pair sorting and joining helpers and the byte-level core, including who owns the allocated pairs
 * and output.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "crypto_test_util.h"
#include "platform/base/settings.h"
#include "protocol/danma_sign.h"

using platform::Json;

namespace {

// Uses OpenSSL rather than the code under test, so the expected values come from an independent
// MD5.
std::string md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  return crypto_test::toHex(digest, length);
}

class DanmaSignTest : public ::testing::Test {
 protected:
  // The salts patched here are the ones modes 1 and 2 pick up; TearDown restores the defaults so
  // other tests see them unchanged.
  void SetUp() override {
    platform::Settings::patchForTests(
        {{"protocol", {{"sign_salt_production", "prodSALT"}, {"sign_salt_test", "testSALT"}}}});
  }
  void TearDown() override { platform::Settings::resetForTests(); }
};

// Body pairs enter only the digest, after the salt and each prefixed with '&'; the returned query
// does not contain them. Mode 1 picks the production salt and mode 2 the test salt.
TEST_F(DanmaSignTest, SignsTheSortedQueryWithSaltAndSignOnlyPairs) {
  const Json params = {{"time", "1450000020"}, {"aid", "x"}, {"client_sys", "ios"}};
  const Json body = {{"title", "hello"}, {"notice", "n"}};
  const std::string query = "my_room?aid=x&client_sys=ios&time=1450000020";

  EXPECT_EQ(danma_sign_query("my_room?", params, &body, 1),
            query + "&auth=" + md5Hex(query + "prodSALT" + "&notice=n&title=hello"));
  EXPECT_EQ(danma_sign_query("my_room?", params, &body, 2),
            query + "&auth=" + md5Hex(query + "testSALT" + "&notice=n&title=hello"));
}

TEST_F(DanmaSignTest, EmptyOrMissingSignOnlyAddsNothingToTheDigest) {
  const Json params = {{"aid", "x"}};
  const std::string expected = "a?aid=x&auth=" + md5Hex("a?aid=xprodSALT");
  const Json empty = Json::object();
  EXPECT_EQ(danma_sign_query("a?", params, nullptr, 1), expected);
  EXPECT_EQ(danma_sign_query("a?", params, &empty, 1), expected);
}

// Modes 0, 3 and -1 hash the query alone, with nothing appended after it.
TEST_F(DanmaSignTest, OtherModesSignWithAnEmptySalt) {
  const Json params = {{"aid", "x"}};
  for (int mode : {0, 3, -1}) {
    EXPECT_EQ(danma_sign_query("a?", params, nullptr, mode), "a?aid=x&auth=" + md5Hex("a?aid=x"))
        << "mode " << mode;
  }
}

// Each expected query is also hashed with the production salt, so ordering and rendering are
// checked in both the URL and the digest.
TEST_F(DanmaSignTest, OrderAndRenderingOfValues) {
  const struct {
    Json params;
    std::string query;
  } cases[] = {
      // Insertion order does not matter; byte order puts upper case first.
      {{{"b", "2"}, {"a", "1"}, {"B", "3"}}, "q?B=3&a=1&b=2"},
      {{{"a", "1"}, {"B", "3"}, {"b", "2"}}, "q?B=3&a=1&b=2"},
      // Values are signed raw: no escaping of "&", "=", spaces or non-ASCII text.
      {{{"msg", "a&b=c d"}, {"name", "岚舟"}}, "q?msg=a&b=c d&name=岚舟"},
      // Numbers and booleans as "%@" renders them.
      {{{"n", 42}, {"neg", -7}, {"f", 0.5}, {"g", 2.0}, {"t", true}, {"u", false}},
       "q?f=0.5&g=2&n=42&neg=-7&t=1&u=0"},
      // A key that is a prefix of another sorts first.
      {{{"ab", "2"}, {"a", "1"}}, "q?a=1&ab=2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(danma_sign_query("q?", c.params, nullptr, 1),
              c.query + "&auth=" + md5Hex(c.query + "prodSALT"))
        << c.params.dump();
  }
}

// With no pairs the prefix is followed directly by "&auth=", and a null Json value behaves like an
// empty object.
TEST_F(DanmaSignTest, EmptyParametersKeepThePrefixWhole) {
  EXPECT_EQ(danma_sign_query("my_room?", Json::object(), nullptr, 1),
            "my_room?&auth=" + md5Hex("my_room?prodSALT"));
  EXPECT_EQ(danma_sign_query("my_room?", Json(), nullptr, 1),
            "my_room?&auth=" + md5Hex("my_room?prodSALT"));
}

// An array in either the parameters or the sign-only argument makes the whole result empty rather
// than partly signed.
TEST_F(DanmaSignTest, ParametersThatAreNoDictionaryGiveTheEmptyText) {
  const Json list = Json::array({1, 2});
  EXPECT_EQ(danma_sign_query("q?", list, nullptr, 1), "");
  EXPECT_EQ(danma_sign_query("q?", Json{{"a", "1"}}, &list, 1), "");
}

// Equal keys keep their input order in both directions: with -1 the keys run c, b, a, yet "first"
// still comes before "second".
TEST(DanmaPairs, SortIsStableAndHonoursTheDirection) {
  char k1[] = "b", k2[] = "a", k3[] = "b", k4[] = "c";
  char v1[] = "first", v2[] = "x", v3[] = "second", v4[] = "y";
  DanmaPair pairs[] = {{k1, v1}, {k2, v2}, {k3, v3}, {k4, v4}};
  danma_sort_pairs(pairs, 4, 1);
  std::vector<std::string> order;
  for (const auto& p : pairs) order.push_back(std::string(p.key) + p.value);
  EXPECT_EQ(order, (std::vector<std::string>{"ax", "bfirst", "bsecond", "cy"}));

  danma_sort_pairs(pairs, 4, -1);
  order.clear();
  for (const auto& p : pairs) order.push_back(std::string(p.key) + p.value);
  EXPECT_EQ(order, (std::vector<std::string>{"cy", "bfirst", "bsecond", "ax"}));
}

// A zero count leaves the buffer as it was, and the ASSERT uses danma_joined_length to check that
// the buffer has room before joining. An empty value yields "b=" with no trailing '&'.
TEST(DanmaPairs, JoinAppendsToTheBufferAndLeavesItAloneWithoutPairs) {
  char k1[] = "a", v1[] = "1", k2[] = "b", v2[] = "";
  DanmaPair pairs[] = {{k1, v1}, {k2, v2}};
  char buffer[64] = "pre?";
  danma_join_pairs(buffer, pairs, 0);
  EXPECT_STREQ(buffer, "pre?");
  ASSERT_LE(std::strlen(buffer) + danma_joined_length(pairs, 2) + 1, sizeof(buffer));
  danma_join_pairs(buffer, pairs, 2);
  EXPECT_STREQ(buffer, "pre?a=1&b=");
}

// danma_dict_to_pairs allocates pairs that the caller frees with danma_free_pairs, and
// danma_sign_params returns a malloc'd string that is freed with std::free. Signing sorts the
// caller's array in place, so pairs[0] is "a" afterwards. A null prefix returns -1 and sets output
// to null; a null dictionary succeeds with null pairs and a zero count.
TEST_F(DanmaSignTest, ByteLevelCoreSortsInPlaceAndRefusesMissingArguments) {
  DanmaPair* pairs = nullptr;
  size_t count = 0;
  const Json params = {{"z", "1"}, {"a", "2"}};
  ASSERT_EQ(danma_dict_to_pairs(&params, &pairs, &count), 0);
  ASSERT_EQ(count, 2u);
  char* output = nullptr;
  ASSERT_EQ(danma_sign_params(pairs, count, nullptr, 0, "p?", &output, 1), 0);
  EXPECT_STREQ(pairs[0].key, "a");
  EXPECT_EQ(std::string(output), "p?a=2&z=1&auth=" + md5Hex("p?a=2&z=1prodSALT"));
  std::free(output);
  EXPECT_EQ(danma_sign_params(pairs, count, nullptr, 0, nullptr, &output, 1), -1);
  EXPECT_EQ(output, nullptr);
  danma_free_pairs(pairs, count);

  ASSERT_EQ(danma_dict_to_pairs(nullptr, &pairs, &count), 0);
  EXPECT_EQ(pairs, nullptr);
  EXPECT_EQ(count, 0u);
}

}  // namespace
