// Tests of the decimal conversion.
#include <gtest/gtest.h>

#include <climits>

#include "common/Decimal.h"

// Checks the conversion of text to a 32-bit number: leading blanks and one sign are taken, digits
// are read up to the first other character, and no digits give 0. FieldToInt must give the same
// values as DecimalToInt, and numbers out of range stop at the nearest limit.
TEST(DecimalToInt, FollowsTheConversionRule) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"  \t 12", 12},
      {"25x", 25},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"+-3", 0},
      {"100abc", 100},
      {"007", 7},
      {" -0", 0},
      {"1 2", 1},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::DecimalToInt(c.text), c.value) << c.text;
    EXPECT_EQ(common::FieldToInt(c.text), c.value) << c.text;
  }
}

// The texts lie on both sides of nine and ten digits, and '/' and ':' are the characters just
// before '0' and after '9'.
TEST(FieldToInt, AgreesWithTheConversionAroundItsFastCase) {
  for (const char* text : {"0", "9", "123456789", "999999999", "1234567890", "4294967296", "12a",
                           "1:2", "/", " 7", "-3", "+0", "1.5", "00000000012"})
    EXPECT_EQ(common::FieldToInt(text), common::DecimalToInt(text)) << text;
}

TEST(DecimalToInt, SaturatesBeyondThirtyTwoBits) {
  EXPECT_EQ(common::DecimalToInt("2147483648"), INT32_MAX);
  EXPECT_EQ(common::DecimalToInt("99999999999"), INT32_MAX);
  EXPECT_EQ(common::DecimalToInt("-2147483649"), INT32_MIN);
  EXPECT_EQ(common::DecimalToInt("-99999999999999999999999999"), INT32_MIN);
  EXPECT_EQ(common::DecimalToInt(std::string(5000, '9')), INT32_MAX);
}
