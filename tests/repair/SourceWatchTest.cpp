// Waiting for a source: said once, after a grace period, and taken back when one connects.
#include "repair/SourceWatch.h"

#include <gtest/gtest.h>

namespace mendwell {
namespace {

using namespace std::chrono_literals;
using Change = SourceWatch::Change;

TEST(SourceWatchTest, SaysOnceAfterTheGraceAndTakesItBack) {
  SourceWatch watch;
  const auto t0 = SourceWatch::Clock::now();
  struct Step {
    bool starved;
    std::chrono::milliseconds at;
    Change change;
    bool waiting;
  } steps[] = {
      {false, 0ms, Change::None, false},     {true, 100ms, Change::None, false},
      {true, 4000ms, Change::None, false},   {false, 4100ms, Change::None, false},  // a gap
      {true, 4200ms, Change::None, false},   {true, 8100ms, Change::None, false},
      {true, 8300ms, Change::Lost, true},    {true, 20000ms, Change::None, true},  // once
      {false, 20100ms, Change::Back, false}, {false, 30000ms, Change::None, false},
      {true, 30100ms, Change::None, false},  {true, 34200ms, Change::Lost, true},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(watch.Update(step.starved, t0 + step.at), step.change) << step.at.count();
    EXPECT_EQ(watch.Waiting(), step.waiting) << step.at.count();
  }
}

}  // namespace
}  // namespace mendwell
