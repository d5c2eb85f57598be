// The byte ranges of a request checked against the size of what is served, as standard servers
// do: a range that starts past the end (or asks for the last 0 bytes) cannot be satisfied, an end
// past the end is cut to it, overlapping and adjacent ranges are merged, and a request that still
// has too many parts gets the whole content instead.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace mendwell::publish {

// More parts than this, after merging, and the whole content is served.
inline constexpr std::size_t kMaxRangeParts = 16;

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  bool operator==(const ByteRange&) const = default;
};

struct RangePlan {
  enum class Kind { kWhole, kParts, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  std::vector<ByteRange> parts;  // for kParts: ascending, disjoint, not adjacent
};

// `requested` as the HTTP library parses "bytes=..." specs: (first, last) with -1 where a number
// is missing ("500-" is (500, -1), the suffix "-500" is (-1, 500)). No ranges: the whole content.
RangePlan PlanByteRanges(const httplib::Ranges& requested, std::uint64_t size);

}  // namespace mendwell::publish
