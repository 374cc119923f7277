/*
 * Pins the behaviour of the zv string additions with table-driven gtest cases: MD5 hex digests,
 * integer detection, mail-address matching for one domain, special-character detection, emptiness
 * and containment, and rounded versus truncated number texts. Each table pairs an input with its
 * expected answer and streams the input on failure, so a broken row names itself.
 */
#include <gtest/gtest.h>

#include "foundation/strings/zv_string_additions.h"

namespace zv {
namespace {

TEST(ZVStringAdditionsTest, Md5DigestsTheBytesBeforeTheFirstNul) {
  EXPECT_EQ(md5String(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5String("123456"), "e10adc3949ba59abbe56e057f20f883e");
  // Multibyte UTF-8 text must hash the same whether it is passed as a literal or as a std::string.
  EXPECT_EQ(md5String("岚舟"), md5String(std::string("岚舟")));
  // The explicit length 11 keeps the embedded NUL and the tail in the std::string; the expected
  // digest is the one for "123456", so hashing stops at the first NUL.
  EXPECT_EQ(md5String(std::string("123456\0tail", 11)), "e10adc3949ba59abbe56e057f20f883e");
}

TEST(ZVStringAdditionsTest, PureIntegers) {
  struct Case { const char* text; bool want; };
  const Case cases[] = {{"12345", true},  {" 42 \n", true}, {"-7", true},     {"+7", true},
                        {"\t123\r\n", true}, {"12 34", false}, {"12a", false},  {"", false},
                        {"-", false},     {"+ 1", false},   {"1.5", false},   {"　88　", true},
                        {"99999999999999999999", true}, {"abc", false}};
  for (const auto& c : cases) EXPECT_EQ(isPureInt(c.text), c.want) << '"' << c.text << '"';
}

TEST(ZVStringAdditionsTest, QQMailAddresses) {
  struct Case { const char* text; bool want; };
  // The domain matches only in all-lower or all-upper case, so "QQ.com" and "qq.com" pass but
  // "Qq.com" fails. A "vip" subdomain is accepted. The local part may hold dots, underscores,
  // percent, plus and minus, but not a space or a second @.
  const Case cases[] = {{"12345@qq.com", true},      {"a.b_c%d+e-f@QQ.com", true}, {"name@qq.vip.com", true},
                        {"name@QQ.vip.com", true},   {"a@.com", false},            {"a@xcom", false},
                        {"a@qqxcom", false},         {"a@qq.comx", false},         {"@qq.com", false},
                        {"a b@qq.com", false},       {"a@b@qq.com", false},        {"a@Qq.com", false},
                        {"a@163.com", false},        {"", false}};
  for (const auto& c : cases) EXPECT_EQ(isQQMailAddress(c.text), c.want) << c.text;
}

TEST(ZVStringAdditionsTest, SpecialCharacters) {
  struct Case { const char* text; bool want; };
  // A true result means a special character was found. The empty string, spaces, underscores, "〇",
  // accented Latin, full-width punctuation and a lone invalid byte all count as special. ASCII
  // letters, digits and the CJK characters "一" and "龥" do not.
  const Case cases[] = {{"", true},          {"a b", true},  {"a_b", true},        {"主播abc123", false},
                        {"ABCxyz09", false}, {"龥", false},  {"一", false},        {"〇", true},
                        {"é", true},         {"！", true},   {"\xff", true}};
  for (const auto& c : cases) EXPECT_EQ(isContainSpecialCharacter(c.text), c.want) << c.text;
}

TEST(ZVStringAdditionsTest, EmptinessAndContainment) {
  // A null C string and an empty optional both count as empty, as does text made only of ASCII
  // whitespace and the full-width space.
  EXPECT_TRUE(isEmpty(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(isEmpty(std::optional<std::string>()));
  EXPECT_TRUE(isEmpty(" \t\r\n　"));
  EXPECT_FALSE(isEmpty(" x "));
  EXPECT_FALSE(isEmpty(std::string("弹幕")));
  EXPECT_TRUE(stringContantString("岚舟直播伴侣", "直播"));
  EXPECT_FALSE(stringContantString("abc", "abd"));
  // An empty needle is reported as not contained.
  EXPECT_FALSE(stringContantString("abc", ""));
}

TEST(ZVStringAdditionsTest, RoundedNumberTexts) {
  struct Case { double value; int digits; const char* want; };
  // Trailing zeros are dropped after rounding. For example, 0.999 at two digits rounds to 1.00 and
  // prints "1", and 7.6 with zero digits prints "8".
  const Case cases[] = {{1.50, 2, "1.5"}, {2.0, 2, "2"},     {0.999, 2, "1"},  {10, 1, "10"},
                        {3.14159, 2, "3.14"}, {1.05, 2, "1.05"}, {100, 2, "100"}, {7.6, 0, "8"},
                        {-2.50, 2, "-2.5"}, {0, 3, "0"},       {1234.5678, 3, "1234.568"}};
  for (const auto& c : cases) EXPECT_EQ(stringForDouble(c.value, c.digits), c.want) << c.value << " " << c.digits;
}

TEST(ZVStringAdditionsTest, TruncatedNumberTexts) {
  struct Case { double value; int digits; const char* want; };
  // Digits past the limit are cut, not rounded: 0.999 at two digits gives "0.99". The value -0.001
  // cuts to zero and prints without a sign, and 1e21 prints in full with no exponent.
  const Case cases[] = {{3.149, 2, "3.14"}, {3.14, 2, "3.14"}, {2.0, 2, "2"},   {-3.149, 2, "-3.14"},
                        {0.5, 0, "0"},      {0.999, 2, "0.99"}, {-0.001, 2, "0"}, {1e21, 1, "1000000000000000000000"},
                        {1.10, 3, "1.1"}};
  for (const auto& c : cases) EXPECT_EQ(stringNotRoundingForDouble(c.value, c.digits), c.want) << c.value;
}

}  // namespace
}  // namespace zv
