// Waiting for a source: said once, after a grace period, and taken back when one connects.
#include "repair/transfer/SourceWatch.h"

#include <gtest/gtest.h>

#include <optional>

#include "repair/transfer/TransferModel.h"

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

// From the last byte to the wait shown, with a pass every 100 ms as the refresh makes them:
// the transfer's arrival window and the grace together take 5 s, and the pass that sees it.
TEST(SourceWatchTest, TheWaitIsShownWithinFiveSecondsOfTheLastByte) {
  TransferModel model;
  SourceWatch watch;
  EngineSnapshot snapshot;
  snapshot.live = true;
  const auto t0 = TransferModel::Clock::now();
  const auto lastByte = 2000ms;
  std::optional<std::chrono::milliseconds> shownAt;
  for (auto at = 0ms; at <= 20000ms && !shownAt; at += 100ms) {
    if (at <= lastByte) snapshot.payloadDownloaded += 16384;
    model.Update(snapshot, false, t0 + at);
    if (watch.Update(!model.Arriving(), t0 + at) == Change::Lost) shownAt = at;
  }
  ASSERT_TRUE(shownAt);
  const auto pass = 100ms;
  EXPECT_LE(*shownAt - lastByte, 5000ms + pass);
  EXPECT_GE(*shownAt - lastByte, SourceWatch::kGrace);  // a short gap is no news
}

// A download cap's limiter gives a large request its quota seconds apart: while it holds
// a source back there is no wait for one, however long the gap between two bursts.
TEST(SourceWatchTest, NoWaitWhileTheCapHoldsASourceBack) {
  TransferModel model;
  SourceWatch watch;
  EngineSnapshot snapshot;
  snapshot.live = true;
  const auto t0 = TransferModel::Clock::now();
  for (auto at = 0ms; at <= 40000ms; at += 100ms) {
    const bool held = at < 30000ms;  // then the source goes for good
    if (held && at % 10000ms == 5000ms) snapshot.payloadDownloaded += 10 << 20;  // each 10 s
    model.Update(snapshot, false, t0 + at, [held] { return TransferModel::HeldBack{held, false}; });
    const Change change = watch.Update(!model.Arriving(), t0 + at);
    SCOPED_TRACE(std::to_string(at.count()) + " ms");
    if (at < 30000ms + SourceWatch::kGrace) EXPECT_FALSE(watch.Waiting());
    if (at == 30000ms + SourceWatch::kGrace) EXPECT_EQ(change, Change::Lost);
  }
  EXPECT_TRUE(watch.Waiting());
}

}  // namespace
}  // namespace mendwell
