// Follows whether the download has a source: once it has had no peer and no web seed
// connected for a grace period, the window says it waits for one (the caption, and one
// line on the log page), until a source is connected again.
#pragma once

#include <chrono>
#include <optional>

namespace mendwell {

class SourceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // Short gaps between connections are no news: the first peers take a moment.
  static constexpr std::chrono::seconds kGrace{5};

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
