/*
 * Checks the loose readings of platform::Value: intValue, doubleValue, boolValue and stringValue
 * each take strings, numbers, booleans, null and containers and give a value of their type.
 * member() reads an object's key. Each test runs a table of cases and prints the value's dump when
 * one fails.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/base/value.h"

namespace platform {
namespace {

TEST(ValueTest, IntegerReadings) {
  struct Case { Value v; int64_t want; };
  // Strings may have leading spaces and a sign and are read up to the first non-digit; without
  // digits the result is 0. Floating values drop their fraction toward zero, and anything past
  // int64 clamps: "99999999999999999999" and 1e30 give the maximum.
  const Case cases[] = {
      {Value("12abc"), 12},  {Value("  -7 "), -7},  {Value("+3"), 3},   {Value("abc"), 0},
      {Value(""), 0},        {Value("-"), 0},       {Value(42), 42},    {Value(3.99), 3},
      {Value(-3.99), -3},    {Value(true), 1},      {Value(), 0},       {Value::array({1}), 0},
      {Value("99999999999999999999"), std::numeric_limits<int64_t>::max()},
      {Value("-99999999999999999999"), std::numeric_limits<int64_t>::min()},
      {Value("-9223372036854775808"), std::numeric_limits<int64_t>::min()},
      {Value(1e30), std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(intValue(c.v), c.want) << c.v.dump();
}

TEST(ValueTest, FloatingReadings) {
  struct Case { Value v; double want; };
  // The longest leading number is taken: "1.5e2x" gives 150, and "1e", with no exponent digits,
  // gives 1.
  const Case cases[] = {
      {Value("1.5e2x"), 150.0}, {Value(" -0.25"), -0.25}, {Value(".5"), 0.5}, {Value("x1"), 0.0},
      {Value("1e"), 1.0},       {Value(7), 7.0},          {Value(false), 0.0}, {Value(), 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(doubleValue(c.v), c.want) << c.v.dump();
}

TEST(ValueTest, FlagReadings) {
  struct Case { Value v; bool want; };
  // Words such as YES, yes, true and T read as true, and NO and false as false. Digit strings
  // count by their value, so "007" is true and "000" false. Numbers are true when nonzero, so 0.5
  // is true.
  const Case cases[] = {
      {Value("YES"), true}, {Value("yes"), true}, {Value("true"), true}, {Value("T"), true},
      {Value("1"), true},   {Value("007"), true}, {Value(" +9"), true},  {Value("NO"), false},
      {Value("0"), false},  {Value("false"), false}, {Value(""), false}, {Value("000"), false},
      {Value(2), true},     {Value(0), false},    {Value(0.5), true},    {Value(true), true},
      {Value(), false},     {Value::object(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(boolValue(c.v), c.want) << c.v.dump();
}

TEST(ValueTest, TextReadings) {
  struct Case { Value v; std::string want; };
  // A whole double prints without a fraction (2.0 gives "2"), true gives "1", and an array comes
  // back as compact JSON.
  const Case cases[] = {
      {Value("abc"), "abc"}, {Value(123), "123"}, {Value(-5), "-5"}, {Value(1.5), "1.5"},
      {Value(2.0), "2"},     {Value(true), "1"},  {Value(), ""},     {Value::array({1, "a"}), "[1,\"a\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(stringValue(c.v), c.want) << c.v.dump();
}

// A missing key and a non-object both give null rather than an error.
TEST(ValueTest, MemberOfNonObjectsIsNull) {
  Value obj = {{"a", 1}};
  EXPECT_EQ(member(obj, "a"), 1);
  EXPECT_TRUE(member(obj, "b").is_null());
  EXPECT_TRUE(member(Value("x"), "a").is_null());
}

}  // namespace
}  // namespace platform
