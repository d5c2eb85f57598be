// Caps of the repair's transfers: the configuration's downloadRateLimit and uploadRateLimit,
// which mendwell-cli's --max-download-rate and --max-upload-rate override.
#pragma once

#include <climits>
#include <optional>
#include <string_view>

namespace mendwell::ui {

struct RateLimits {
  int downloadRateLimit = 0;  // KiB/s; 0: no cap
  int uploadRateLimit = 0;    // KiB/s; 0: no cap
  bool Any() const { return downloadRateLimit > 0 || uploadRateLimit > 0; }
};

// The highest cap in KiB/s: the library takes bytes per second as a 32-bit int.
inline constexpr int kMaxRateLimit = INT_MAX / 1024;

// A cap's text: a whole number of KiB/s, or of KiB/s with the suffix K or of MiB/s with the
// suffix M (either case), white space around it allowed; 0 is no cap. Nothing for any other
// text, or for a cap above kMaxRateLimit.
std::optional<int> ParseRateLimit(std::string_view text);

// A cap in KiB/s as the library's bytes per second (0 stays 0: no cap).
int RateLimitBytes(int kibPerSecond);

}  // namespace mendwell::ui
