/*
 * Pins the exact texts FloatText and IntText give for chosen numbers. Each case pairs a value with
 * its expected text, and one parameterized body per function compares the two. The float cases
 * follow six significant digits and then a cut, not a rounding, one character after the point.
 */
#include "engine/NumberText.h"

#include <gtest/gtest.h>

#include <limits>

namespace mendwell {
namespace {

struct FloatCase {
  float value;
  const char* expected;
};

class FloatTextTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatTextTest, CutsOneCharacterAfterThePoint) {
  EXPECT_EQ(FloatText(GetParam().value), GetParam().expected) << GetParam().value;
}

// 123456.7 rounds to the six digits "123457" and has no point left to cut at. 1234567 needs an
// exponent, "1.23457e+06", and the cut drops it, leaving "1.2".
INSTANTIATE_TEST_SUITE_P(Cases, FloatTextTest,
                         ::testing::Values(FloatCase{12.34567f, "12.3"}, FloatCase{10.0f, "10"},
                                           FloatCase{0.0009765625f, "0.0"},
                                           FloatCase{1.2e6f, "1.2"},  // written as 1.2e+06
                                           FloatCase{2861.0229f, "2861.0"},
                                           FloatCase{1536.0f, "1536"}, FloatCase{34.13f, "34.1"},
                                           FloatCase{12.5f, "12.5"}, FloatCase{0.0f, "0"},
                                           FloatCase{-12.34f, "-12.3"},
                                           FloatCase{123456.7f, "123457"},
                                           FloatCase{1234567.0f, "1.2"}, FloatCase{1e-5f, "1e-05"},
                                           FloatCase{0.5f, "0.5"}));

struct IntCase {
  int32_t value;
  const char* expected;
};

class IntTextTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntTextTest, WritesDecimalDigits) {
  EXPECT_EQ(IntText(GetParam().value), GetParam().expected);
}

// The smallest int32_t has no positive counterpart in its type, so negating it before writing the
// digits would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntTextTest,
    ::testing::Values(IntCase{0, "0"}, IntCase{7, "7"}, IntCase{-7, "-7"}, IntCase{1536, "1536"},
                      IntCase{-204800, "-204800"},
                      IntCase{std::numeric_limits<int32_t>::max(), "2147483647"},
                      IntCase{std::numeric_limits<int32_t>::min(), "-2147483648"}));

}  // namespace
}  // namespace mendwell
