// The number texts shown in the window: integers and short float texts.
#pragma once

#include <cstdint>
#include <string>

namespace mendwell {

// Decimal text of a 32-bit signed integer.
std::string IntText(int32_t value);
// A float as a default-formatted stream writes it, cut one character after the
// decimal point: 12.34567 -> "12.3", 10 -> "10", 0.0009765625 -> "0.0", 1.2e+06 -> "1.2".
std::string FloatText(float value);

}  // namespace mendwell
