/*
 * Turns the ranges of a request into a plan of inclusive byte spans. Each spec is first resolved
 * against the size on its own; the survivors are then sorted and merged in one pass, and the count
 * of merged parts decides between serving them and serving everything.
 */
#include "publish/ByteRanges.h"

#include <algorithm>
#include <optional>

namespace mendwell::publish {

namespace {

// The bytes one spec asks for within the size; nothing when it asks for none of them.
std::optional<ByteRange> Satisfiable(ssize_t first, ssize_t last, std::uint64_t size) {
  if (size == 0) return std::nullopt;
  if (first < 0) {
    // A suffix: the last `last` bytes ("-0" and "-" ask for none).
    if (last <= 0) return std::nullopt;
    const auto count = static_cast<std::uint64_t>(last);
    // With size 1000, a suffix of 200 gives 800 to 999, and one of 5000 gives 0 to 999 instead of
    // wrapping below zero.
    return ByteRange{count >= size ? 0 : size - count, size - 1};
  }
  const auto start = static_cast<std::uint64_t>(first);
  if (start >= size) return std::nullopt;
  if (last >= 0 && static_cast<std::uint64_t>(last) < start) return std::nullopt;
  const std::uint64_t end = last < 0 || static_cast<std::uint64_t>(last) >= size
                                ? size - 1
                                : static_cast<std::uint64_t>(last);
  return ByteRange{start, end};
}

}  // namespace

RangePlan PlanByteRanges(const httplib::Ranges& requested, std::uint64_t size) {
  RangePlan plan;
  if (requested.empty()) return plan;
  std::vector<ByteRange> ranges;
  for (const auto& [first, last] : requested)
    if (auto range = Satisfiable(first, last, size)) ranges.push_back(*range);
  if (ranges.empty()) {
    plan.kind = RangePlan::Kind::kUnsatisfiable;
    return plan;
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
  for (const ByteRange& range : ranges) {
    // After sorting, a range can touch just the latest part. The + 1 also joins neighbours: 0-99
    // and 100-199 become 0-199.
    if (!plan.parts.empty() && range.first <= plan.parts.back().last + 1)
      plan.parts.back().last = std::max(plan.parts.back().last, range.last);
    else
      plan.parts.push_back(range);
  }
  // The kind is still kWhole here, so dropping the parts is enough.
  if (plan.parts.size() > kMaxRangeParts) {
    plan.parts.clear();
    return plan;
  }
  plan.kind = RangePlan::Kind::kParts;
  return plan;
}

}  // namespace mendwell::publish
