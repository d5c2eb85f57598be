// When damaged data ends a repair: a piece that keeps failing, or no good byte for a while
// after damaged data; never a plain lack of sources, never time the user paused.
#include "repair/transfer/BadDataWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mendwell {
namespace {

using namespace std::chrono_literals;

// One pass of the refresh: the pieces that failed since the last, the verified bytes then.
struct Pass {
  std::chrono::seconds at;
  std::vector<int> failed;
  int64_t bytesDone;
  bool paused;
  bool givenUp;
};

struct Story {
  std::string name;
  std::vector<Pass> passes;
};

void PrintTo(const Story& story, std::ostream* out) { *out << story.name; }

class BadDataWatchTest : public ::testing::TestWithParam<Story> {};

TEST_P(BadDataWatchTest, GivesUpOnlyWhenTheDownloadCannotProgress) {
  BadDataWatch watch;
  watch.SetLimits({3, 120s});
  const auto t0 = BadDataWatch::Clock::now();
  for (const Pass& pass : GetParam().passes) {
    for (int piece : pass.failed) watch.NoteFailure(piece, t0 + pass.at);
    watch.NoteProgress(pass.bytesDone, pass.paused, t0 + pass.at);
    EXPECT_EQ(watch.GivenUp(t0 + pass.at), pass.givenUp) << pass.at.count() << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stories, BadDataWatchTest,
    ::testing::Values(
        // No source for ten minutes, no damaged data: the repair waits.
        Story{"PlainLackOfSources", {{0s, {}, 100, false, false}, {600s, {}, 100, false, false}}},
        // One piece fails as often as the limit, good bytes arriving all the while.
        Story{"OnePieceKeepsFailing",
              {{0s, {7}, 100, false, false},
               {10s, {7, 8}, 200, false, false},
               {20s, {7}, 300, false, true}}},
        // Failures spread over pieces never reach the per-piece limit.
        Story{"DifferentPiecesWithGoodBytes",
              {{0s, {1, 2}, 100, false, false},
               {10s, {3, 4}, 200, false, false},
               {20s, {5, 6}, 300, false, false}}},
        // Damaged data, then nothing good: given up once no good byte came for the stall.
        Story{"NoGoodByteAfterDamagedData",
              {{0s, {}, 100, false, false},
               {5s, {9}, 100, false, false},
               {119s, {}, 100, false, false},
               {120s, {}, 100, false, true}}},
        // A good byte after the damage disarms the stall: a later lack of sources waits.
        Story{"GoodBytesAfterTheDamage",
              {{0s, {9}, 100, false, false},
               {30s, {}, 200, false, false},
               {600s, {}, 200, false, false}}},
        // Time paused by the user does not count, and the wait starts again at the resume.
        Story{"PausedTimeDoesNotCount",
              {{0s, {9}, 100, false, false},
               {60s, {}, 100, true, false},
               {900s, {}, 100, true, false},
               {901s, {}, 100, false, false},
               {1020s, {}, 100, false, false},
               {1021s, {}, 100, false, true}}}),
    [](const ::testing::TestParamInfo<Story>& info) { return info.param.name; });

}  // namespace
}  // namespace mendwell
