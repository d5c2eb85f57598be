/*
 * Reads a cap's text into KiB/s and turns KiB/s into bytes per second, refusing text whose figure
 * would not fit an int.
 */
#include "ui/RateLimits.h"

#include <charconv>
#include <cstdint>

namespace mendwell::ui {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<int> ParseRateLimit(std::string_view text) {
  text = Trimmed(text);
  int64_t factor = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
    text.remove_suffix(1);
  } else if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) {
    factor = 1024;
    text.remove_suffix(1);
  }
  // Digits alone: no sign, no fraction, no space between the number and its suffix.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so 12x is refused because end falls
  // short.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Compared before multiplying: with kMaxRateLimit 2097151, 2047M gives 2096128 and 2048M is
  // refused.
  if (value > kMaxRateLimit / factor) return std::nullopt;
  return static_cast<int>(value * factor);
}

// Needs at most kMaxRateLimit, or the product overflows.
int RateLimitBytes(int kibPerSecond) { return kibPerSecond > 0 ? kibPerSecond * 1024 : 0; }

}  // namespace mendwell::ui
