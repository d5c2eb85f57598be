// FloatText writes what a default-formatted output stream writes, cut after the first
// character behind the decimal point: checked against a real stream over ordinary page
// values and a million float bit patterns (NaN, infinities, subnormals included).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/NumberText.h"

namespace mendwell {
namespace {

// Gives the reference text. A stream's default format keeps six significant digits, and the
// classic locale fixes the point as '.', whatever the global locale is. 12.34567 is written as
// "12.3457", the point stands at index 2, and the text is cut to four characters: "12.3".
std::string StreamText(float value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  stream << value;
  std::string text = stream.str().substr(0, 20);
  const size_t point = text.find('.');
  // Texts without a point ("inf", "nan", "1e-05") stay whole, and "0.5" already ends one digit
  // after the point. An exponent behind a point is cut off with the digits: "1.2e+06" becomes
  // "1.2".
  if (point != std::string::npos && point + 2 < text.size()) text.resize(point + 2);
  return text;
}

TEST(FloatTextStreamTest, SameTextAsAStreamForEveryKindOfValue) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1.0f,
                               10.0f,
                               12.34567f,
                               0.0009765625f,
                               1.2e6f,
                               999999.5f,
                               100000.0f,
                               1e-5f,
                               -42.25f,
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  for (int i = 0; i <= 10000; ++i) values.push_back(static_cast<float>(i) / 100.0f);  // percents
  // The fixed seed gives the same bit patterns in each run, so a mismatch can be reproduced.
  std::mt19937 random(20261213);
  for (int i = 0; i < 1000000; ++i) {
    const uint32_t bits = random();
    float value;
    // Copying the bytes keeps the pattern as drawn; a cast would convert the integer's value
    // instead.
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  int mismatches = 0;
  for (float value : values) {
    const std::string expected = StreamText(value);
    const std::string actual = FloatText(value);
    // Texts are compared, not floats, so NaN can match too. The counter rises only on a
    // difference, and the first ten are printed.
    if (actual != expected && ++mismatches <= 10)
      ADD_FAILURE() << std::hexfloat << value << ": " << actual << " instead of " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace mendwell
