// The transfer a player sees, pass by pass: a rate only while bytes move, a time left only
// once they have been arriving without a break, totals that never drop, unknowns unknown.
#include "repair/TransferModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "repair/RefreshRules.h"

namespace mendwell {
namespace {

using namespace std::chrono_literals;

// One pass: what the library reports then, and what the model must show.
struct Pass {
  std::chrono::milliseconds at;
  int64_t received;   // the library's payload counter
  float libraryRate;  // its smoothed rate
  bool paused;
  float shownRate;
  bool timeLeft;       // a time left is given
  int64_t downloaded;  // the repair's total
};

struct Story {
  std::string name;
  std::vector<Pass> passes;
};
void PrintTo(const Story& story, std::ostream* out) { *out << story.name; }

class TransferModelTest : public ::testing::TestWithParam<Story> {};

TEST_P(TransferModelTest, ShowsWhatReallyMoves) {
  TransferModel model;
  const auto t0 = TransferModel::Clock::now();
  for (const Pass& pass : GetParam().passes) {
    EngineSnapshot s;
    s.live = true;
    s.payloadDownloaded = pass.received;
    s.downloadRate = pass.libraryRate;
    s.totalDone = 1000;
    const ui::TransferFigures shown = model.Update(s, pass.paused, t0 + pass.at);
    SCOPED_TRACE(std::to_string(pass.at.count()) + " ms");
    EXPECT_EQ(shown.downloadRate, pass.shownRate);
    EXPECT_EQ(shown.minutesLeft.has_value(), pass.timeLeft);
    EXPECT_EQ(shown.bytesDownloaded, pass.downloaded);
    EXPECT_EQ(shown.paused, pass.paused);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stories, TransferModelTest,
    ::testing::Values(
        // The library's rate is still 0 while the first pieces come: no time left yet; once
        // bytes have come for 3 s without a break, a time is given.
        Story{"RampUp",
              {{0ms, 0, 0, false, 0, false, 0},
               {200ms, 16384, 0, false, 0, false, 16384},
               {1200ms, 65536, 50000, false, 50000, false, 65536},
               {3000ms, 131072, 60000, false, 60000, false, 131072},
               {3400ms, 150000, 60000, false, 60000, true, 150000}}},
        // The only source goes: the library's rate decays for tens of seconds, but after a
        // second without a byte the rate shown is 0 and no time is given.
        Story{"SourceGone",
              {{0ms, 1000, 500000, false, 500000, false, 1000},
               {4000ms, 900000, 522000, false, 522000, true, 900000},
               {4900ms, 900000, 400000, false, 400000, true, 900000},
               {5100ms, 900000, 300000, false, 0, false, 900000},
               {25000ms, 900000, 9400, false, 0, false, 900000}}},
        // Paused: nothing arrives, whatever the library's rate says; the totals stay.
        Story{"Paused",
              {{0ms, 5000, 1000000, false, 1000000, false, 5000},
               {200ms, 6000, 1100000, true, 0, false, 6000},
               {4000ms, 6000, 1121500, true, 0, false, 6000}}},
        // The library's counter starts again at a resume (step 5 pauses and resumes): the
        // repair's total goes on from where it was and never drops.
        Story{"CounterStartsAgain",
              {{0ms, 21000000, 0, false, 0, false, 21000000},
               {200ms, 0, 0, false, 0, false, 21000000},
               {400ms, 0, 0, false, 0, false, 21000000},
               {600ms, 500, 0, false, 0, false, 21000500}}}),
    [](const ::testing::TestParamInfo<Story>& info) { return info.param.name; });

TEST(TransferModelFiguresTest, UnknownsStayUnknownAndTheRestIsTheLibrarys) {
  TransferModel model;
  EngineSnapshot s;
  s.live = true;
  s.distributedCopies = -1;  // the library's "unknown"
  s.numPeers = 3;
  s.numSeeds = 1;
  s.numConnections = 5;
  s.failedBytes = 262144;
  ui::TransferFigures shown = model.Update(s, false, TransferModel::Clock::now());
  EXPECT_FALSE(shown.distributedCopies.has_value());
  EXPECT_EQ(shown.peers, 3);
  EXPECT_EQ(shown.seeds, 1);
  EXPECT_EQ(shown.connections, 5);
  EXPECT_EQ(shown.failedBytes, 262144);
  s.distributedCopies = 2.5f;
  shown = model.Update(s, false, TransferModel::Clock::now());
  EXPECT_EQ(shown.distributedCopies, 2.5f);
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
