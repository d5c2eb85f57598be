// Follows whether the download has a source: once no byte has arrived from any source (a
// peer or a web seed) for a grace period, the window says it waits for one (the caption,
// and one line on the log page), until bytes arrive again.
#pragma once

#include <chrono>
#include <optional>

namespace mendwell {

class SourceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Short gaps are no news: the first peers take a moment. With the transfer's arrival
  // window of a second, the wait is shown within 5 s of the last byte.
  static constexpr std::chrono::seconds kGrace{4};

  enum class Change { None, Lost, Back };
  // starved: downloading with no source connected. Returns what the log page should say.
  Change Update(bool starved, Clock::time_point now);
  // True while the window says it waits for a source.
  bool Waiting() const { return waiting; }

 private:
  std::optional<Clock::time_point> starvedSince;
  bool waiting = false;
};

}  // namespace mendwell
