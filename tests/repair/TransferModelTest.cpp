// The transfer a player sees, pass by pass: the rate of the bytes that really arrive,
// bursts and all; 0 while paused or when nothing moves; a time left once bytes arrive
// steadily, never 0 while bytes are missing; totals that never drop; unknowns unknown.
#include "repair/transfer/TransferModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/PageBuilders.h"
#include "repair/refresh/RefreshRules.h"

namespace mendwell {
namespace {

using namespace std::chrono_literals;
using Clock = TransferModel::Clock;

// A transfer of `total` bytes as the library reports it at passes every `pace`: the bytes
// that arrived up to each pass, and whether a source waits for the download cap then.
struct Transfer {
  std::chrono::milliseconds pace = 200ms;
  int64_t total = 100 << 20;
  std::function<int64_t(std::chrono::milliseconds)> arrivedBy;  // pieces' bytes by then
  std::function<bool(std::chrono::milliseconds)> heldBack = [](auto) { return false; };
};

struct Seen {
  std::chrono::milliseconds at;
  ui::TransferFigures shown;
  bool arriving;
};

// Runs the model pass by pass until `until`; the bytes done follow the bytes arrived.
std::vector<Seen> RunPasses(const Transfer& transfer, std::chrono::milliseconds until) {
  TransferModel model;
  const auto t0 = Clock::now();
  std::vector<Seen> seen;
  auto catalog = std::make_shared<TorrentCatalog>();
  catalog->totalSize = transfer.total;
  for (auto at = 0ms; at <= until; at += transfer.pace) {
    EngineSnapshot s;
    s.live = true;
    s.catalog = catalog;
    s.payloadDownloaded = std::min(transfer.arrivedBy(at), transfer.total);
    s.totalDone = s.payloadDownloaded;
    s.downloadRate = 1;  // the library's smoothed rate plays no part
    const bool held = transfer.heldBack(at);
    const ui::TransferFigures shown = model.Update(s, false, t0 + at, [held] {
      return TransferModel::HeldBack{held, false};
    });
    seen.push_back({at, shown, model.Arriving()});
  }
  return seen;
}

// A seeder held to `limit` bytes a second whose limiter sends once a second: most of the
// second's bytes at one moment, the rest 400 ms later (as a publisher's upload limit does),
// from `start` on.
Transfer LimitedSeeder(int64_t limit, std::chrono::milliseconds start) {
  Transfer t;
  t.arrivedBy = [=](std::chrono::milliseconds at) -> int64_t {
    if (at < start) return 0;
    const int64_t cycles = (at - start) / 1000ms;
    const auto inCycle = (at - start) % 1000ms;
    return cycles * limit + (inCycle >= 0ms ? limit * 93 / 100 : 0) +
           (inCycle >= 400ms ? limit * 7 / 100 : 0);
  };
  return t;
}

TEST(TransferModelTest, ARateLimitedSeedersRateWithinAFifthFromThreeSecondsOn) {
  constexpr int64_t kLimit = 3000000;
  for (const auto start : {1000ms, 1100ms, 1350ms, 1500ms}) {  // every phase against the passes
    SCOPED_TRACE("first byte at " + std::to_string(start.count()) + " ms");
    for (const Seen& pass : RunPasses(LimitedSeeder(kLimit, start), 20000ms)) {
      SCOPED_TRACE(std::to_string(pass.at.count()) + " ms");
      if (pass.at < start) {
        EXPECT_EQ(pass.shown.downloadRate, 0);
        EXPECT_FALSE(pass.shown.minutesLeft);
        continue;
      }
      EXPECT_GT(pass.shown.downloadRate, 0);  // bytes arrive: never 0
      if (pass.at - start >= 3000ms) {
        EXPECT_NEAR(pass.shown.downloadRate, kLimit, kLimit / 5);
        ASSERT_TRUE(pass.shown.minutesLeft);  // steady for 3 s: a time is given
        const double missing = static_cast<double>(pass.shown.bytesTotal - pass.shown.bytesDone);
        EXPECT_NEAR(*pass.shown.minutesLeft * 60, missing / kLimit, missing / kLimit / 5 + 0.01);
      }
    }
  }
}

TEST(TransferModelTest, AnUnlimitedTransferAtEveryPassAndAtItsFirst) {
  Transfer t;
  t.arrivedBy = [](std::chrono::milliseconds at) -> int64_t {
    return at < 400ms ? 0 : (at - 400ms).count() * 5000 + 5000 * 100;  // 5 MB/s from ~300 ms
  };
  const auto seen = RunPasses(t, 5000ms);
  // The first pass that sees bytes takes them over the time since the pass before.
  EXPECT_EQ(seen[2].shown.downloadRate, 500000 / 0.2f);
  for (size_t i = 3; i < seen.size(); ++i) EXPECT_FLOAT_EQ(seen[i].shown.downloadRate, 5e6f);
  EXPECT_FALSE(seen[16].shown.minutesLeft);  // 3.2 s: moving for 2.8 s
  EXPECT_TRUE(seen[17].shown.minutesLeft);   // 3.4 s: for 3 s
}

TEST(TransferModelTest, NothingMovingIsZeroAndTheTimeLeftGoes) {
  Transfer t;  // 1 MB a pass until 5 s, then nothing: the only source went
  t.arrivedBy = [](std::chrono::milliseconds at) -> int64_t {
    return std::min(at, 5000ms).count() / 200 * 1000000;
  };
  for (const Seen& pass : RunPasses(t, 10000ms)) {
    SCOPED_TRACE(std::to_string(pass.at.count()) + " ms");
    const bool moving = pass.at > 0ms && pass.at <= 5000ms + TransferModel::kArrivalWindow;
    EXPECT_EQ(pass.shown.downloadRate > 0, moving);
    EXPECT_EQ(pass.arriving, moving);
    if (moving && pass.at >= 200ms) EXPECT_FLOAT_EQ(pass.shown.downloadRate, 5e6f);
    if (!moving) EXPECT_FALSE(pass.shown.minutesLeft);
  }
}

// The download cap's limiter hands a large request its quota in bursts up to ten seconds
// apart: between them the source is held back, not gone, and the rate is what the bursts
// come to.
TEST(TransferModelTest, ACapsBurstsSecondsApartKeepTheirAverageAndNoWait) {
  Transfer t;
  t.arrivedBy = [](std::chrono::milliseconds at) -> int64_t {
    return at < 500ms ? 0 : (1 + (at - 500ms) / 7000ms) * (7 << 20);  // 1 MiB/s in 7 s bursts
  };
  t.heldBack = [](std::chrono::milliseconds at) { return at >= 100ms; };
  for (const Seen& pass : RunPasses(t, 40000ms)) {
    SCOPED_TRACE(std::to_string(pass.at.count()) + " ms");
    EXPECT_EQ(pass.arriving, pass.at >= 100ms);  // a source sends: no wait for one
    if (pass.at >= 7500ms) {
      EXPECT_NEAR(pass.shown.downloadRate, 1 << 20, 1 << 14);
      EXPECT_TRUE(pass.shown.minutesLeft);
    }
  }
}

TEST(TransferModelTest, PausedNothingMovesAndTheTotalsStay) {
  TransferModel model;
  const auto t0 = Clock::now();
  EngineSnapshot s;
  s.live = true;
  s.payloadDownloaded = 5000;
  model.Update(s, false, t0);
  s.payloadDownloaded = 6000;
  model.Update(s, false, t0 + 200ms);
  s.payloadDownloaded = 7000;
  bool asked = false;
  const ui::TransferFigures paused = model.Update(s, true, t0 + 400ms, [&] {
    asked = true;
    return TransferModel::HeldBack{true, true};
  });
  EXPECT_EQ(paused.downloadRate, 0);
  EXPECT_EQ(paused.uploadRate, 0);
  EXPECT_FALSE(paused.minutesLeft);
  EXPECT_TRUE(paused.paused);
  EXPECT_EQ(paused.bytesDownloaded, 7000);
  EXPECT_FALSE(model.Arriving());
  EXPECT_FALSE(asked);  // a paused download holds nothing back
}

TEST(TransferModelTest, TheLibrarysCounterStartsAgainAndTheTotalGoesOn) {
  // Step 5 pauses and resumes: the library's counter starts again from 0.
  TransferModel model;
  const auto t0 = Clock::now();
  const std::pair<int64_t, int64_t> passes[] = {
      {21000000, 21000000}, {0, 21000000}, {0, 21000000}, {500, 21000500}};
  auto at = 0ms;
  for (const auto& [library, total] : passes) {
    EngineSnapshot s;
    s.live = true;
    s.payloadDownloaded = library;
    EXPECT_EQ(model.Update(s, false, t0 + at).bytesDownloaded, total) << at.count();
    at += 200ms;
  }
  EngineSnapshot gone;  // the torrent removed: its figures read 0, the total stays
  EXPECT_EQ(model.Update(gone, false, t0 + at).bytesDownloaded, 21000500);
}

TEST(TransferModelTest, UploadsHaveTheirOwnRate) {
  TransferModel model;
  const auto t0 = Clock::now();
  for (int pass = 0; pass <= 20; ++pass) {
    EngineSnapshot s;
    s.live = true;
    s.payloadUploaded = pass * 20000;  // 100 KB/s
    const ui::TransferFigures shown = model.Update(s, false, t0 + pass * 200ms);
    if (pass > 0) EXPECT_FLOAT_EQ(shown.uploadRate, 100000) << pass;
    EXPECT_EQ(shown.downloadRate, 0);
    EXPECT_EQ(shown.bytesUploaded, pass * 20000);
  }
}

TEST(TransferModelTest, UnknownsStayUnknownAndTheRestIsTheLibrarys) {
  TransferModel model;
  EngineSnapshot s;
  s.live = true;
  s.distributedCopies = -1;  // unknown
  s.numPeers = 3;
  s.numSeeds = 1;
  s.numConnections = 5;
  s.failedBytes = 262144;
  ui::TransferFigures shown = model.Update(s, false, Clock::now());
  EXPECT_FALSE(shown.distributedCopies.has_value());
  EXPECT_EQ(shown.peers, 3);
  EXPECT_EQ(shown.seeds, 1);
  EXPECT_EQ(shown.connections, 5);
  EXPECT_EQ(shown.failedBytes, 262144);
  s.distributedCopies = 0;  // known: no peer holds a piece
  shown = model.Update(s, false, Clock::now());
  EXPECT_EQ(shown.distributedCopies, 0.0f);
}

// The last seconds of a download at 3 MB/s: the time left counts down in seconds and
// never reads 0 while a byte is missing.
TEST(TransferModelTest, TheTimeLeftIsNeverZeroWhileBytesAreMissing) {
  constexpr int64_t kLimit = 3000000;
  Transfer t = LimitedSeeder(kLimit, 200ms);
  t.total = 40000000;
  std::optional<std::string> last;
  for (const Seen& pass : RunPasses(t, 20000ms)) {
    if (!pass.shown.minutesLeft) continue;
    const std::string text = TimeLeftText(pass.shown.minutesLeft);
    const bool missing = pass.shown.bytesDone < pass.shown.bytesTotal;
    SCOPED_TRACE(std::to_string(pass.at.count()) + " ms: " + text);
    EXPECT_EQ(text == "0秒", !missing);
    EXPECT_EQ(text.find("分钟") == std::string::npos, *pass.shown.minutesLeft < 1);
    last = text;
  }
  EXPECT_EQ(last, "0秒");
}

TEST(TimeLeftTextTest, SecondsUnderAMinuteAndMinutesWithOneDecimalAbove) {
  const std::pair<std::optional<float>, std::string> cases[] = {
      {std::nullopt, "-"},   {0.0f, "0秒"},           {1e-6f, "1秒"},  // the last bytes: never "0"
      {0.06f, "4秒"},  // 3.6 s, which one decimal of minutes cut to "0.0"
      {0.5f, "30秒"},        {59.5f / 60, "60秒"},    {1.0f, "1分钟"}, {2048.0f / 60, "34.1分钟"},
      {928.4f, "928.4分钟"}, {1.2e6f, "1200000分钟"},  // not "1.2", where the number text turns to
                                                       // its exponent form
  };
  for (const auto& [minutes, text] : cases)
    EXPECT_EQ(TimeLeftText(minutes), text) << (minutes ? *minutes : -1);
}

TEST(RefreshRulesTest, PiecesAFileSpans) {
  struct Case {
    int64_t offset, size, pieceLength, pieces;
  } cases[] = {
      {0, 0, 16384, 0},           {0, 1, 16384, 1},     {0, 16384, 16384, 1},
      {0, 16385, 16384, 2},       {16383, 2, 16384, 2}, {100000, 300000, 65536, 6},
      {5LL << 30, 1, 1 << 20, 1}, {0, 1000, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PiecesSpanned(c.offset, c.size, c.pieceLength), c.pieces)
        << c.offset << " + " << c.size << " in pieces of " << c.pieceLength;
}

}  // namespace
}  // namespace mendwell
