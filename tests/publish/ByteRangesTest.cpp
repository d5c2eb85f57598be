/*
 * Checks how a list of requested byte ranges and a content size become a plan: the whole content,
 * a list of parts, or unsatisfiable. One table covers single requests and small combinations; two
 * further tests cover the limit on the number of parts. The tests share no state, and each plan is
 * computed from its arguments alone.
 */
#include "publish/ByteRanges.h"

#include <gtest/gtest.h>

namespace mendwell::test {
namespace {

using publish::ByteRange;
using publish::kMaxRangeParts;
using publish::PlanByteRanges;
using publish::RangePlan;
using Kind = RangePlan::Kind;
using Specs = std::vector<std::pair<ssize_t, ssize_t>>;

TEST(ByteRangesTest, PlansEachRangeAgainstTheSize) {
  struct Case {
    std::string label;
    // Each pair is first and last byte, both inclusive, with -1 for an absent number. An absent
    // first makes the second a suffix length: {-1, 100} of 1000 bytes gives 900 to 999.
    Specs specs;
    std::uint64_t size;
    Kind kind;
    std::vector<ByteRange> parts;
  };
  const std::vector<Case> cases = {
      {"no range", {}, 1000, Kind::kWhole, {}},
      {"first bytes", {{0, 9}}, 1000, Kind::kParts, {{0, 9}}},
      {"open end", {{100, -1}}, 1000, Kind::kParts, {{100, 999}}},
      {"end past the end is cut", {{990, 5000}}, 1000, Kind::kParts, {{990, 999}}},
      {"suffix", {{-1, 100}}, 1000, Kind::kParts, {{900, 999}}},
      {"suffix longer than the content", {{-1, 5000}}, 1000, Kind::kParts, {{0, 999}}},
      {"last byte", {{999, 999}}, 1000, Kind::kParts, {{999, 999}}},
      {"start past the end", {{999999999, -1}}, 1000, Kind::kUnsatisfiable, {}},
      {"start at the end", {{1000, -1}}, 1000, Kind::kUnsatisfiable, {}},
      {"empty suffix", {{-1, 0}}, 1000, Kind::kUnsatisfiable, {}},
      {"no numbers", {{-1, -1}}, 1000, Kind::kUnsatisfiable, {}},
      {"any range of empty content", {{0, 0}}, 0, Kind::kUnsatisfiable, {}},
      {"huge numbers", {{0x7ffffffffffffffe, 0x7fffffffffffffff}}, 1000, Kind::kUnsatisfiable, {}},
      {"unsatisfiable ones are left out",
       {{5000, 6000}, {10, 19}, {-1, 0}},
       1000,
       Kind::kParts,
       {{10, 19}}},
      {"overlapping ones are merged",
       {{0, 99}, {50, 149}, {10, 20}},
       1000,
       Kind::kParts,
       {{0, 149}}},
      {"adjacent ones are merged", {{0, 9}, {10, 19}}, 1000, Kind::kParts, {{0, 19}}},
      {"disjoint ones stay, in order",
       {{500, 599}, {0, 9}},
       1000,
       Kind::kParts,
       {{0, 9}, {500, 599}}},
      {"a suffix overlapping a range", {{900, 949}, {-1, 80}}, 1000, Kind::kParts, {{900, 999}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const RangePlan plan = PlanByteRanges(c.specs, c.size);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.parts, c.parts);
  }
}

TEST(ByteRangesTest, ManyOverlappingRangesBecomeOnePart) {
  // The parentheses matter: they make 800 copies of one pair. The count exceeds kMaxRangeParts, so
  // this passes only if the limit applies after merging.
  const Specs specs(800, {0, 1499999});
  const RangePlan plan = PlanByteRanges(specs, 1500000);
  EXPECT_EQ(plan.kind, Kind::kParts);
  EXPECT_EQ(plan.parts, (std::vector<ByteRange>{{0, 1499999}}));
}

TEST(ByteRangesTest, TooManyDisjointPartsServeTheWholeContent) {
  Specs specs;
  // Five bytes requested, five skipped: 0-4, 10-14 and so on. Without the gaps the ranges would
  // merge and never reach the limit.
  for (std::size_t i = 0; i < kMaxRangeParts; ++i)
    specs.emplace_back(static_cast<ssize_t>(i * 10), static_cast<ssize_t>(i * 10 + 4));
  EXPECT_EQ(PlanByteRanges(specs, 1000).kind, Kind::kParts);
  EXPECT_EQ(PlanByteRanges(specs, 1000).parts.size(), kMaxRangeParts);
  // One part over the limit. It stays disjoint only while kMaxRangeParts is at most 90, since the
  // loop's ranges must end before byte 900.
  specs.emplace_back(900, 904);
  const RangePlan plan = PlanByteRanges(specs, 1000);
  EXPECT_EQ(plan.kind, Kind::kWhole);
  EXPECT_TRUE(plan.parts.empty());
}

}  // namespace
}  // namespace mendwell::test
