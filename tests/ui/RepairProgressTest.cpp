/*
 * Checks how RepairProgress orders phases, notifies its listener and measures time, then how
 * RepairSummaryText words a ProgressState. The progress tests drive the object through its setters
 * and read the outcome from CurrentPhase or a Get snapshot. The summary test fills the state by
 * hand, so it needs no running repair.
 */
#include "ui/RepairProgress.h"

#include <gtest/gtest.h>

#include <thread>

#include "repair/log/RepairSummary.h"

namespace mendwell::ui {
namespace {

TEST(RepairProgressTest, PhasesMoveForwardAndAFinalOneStays) {
  // Success is the one final phase that can still change here: a later failure replaces it, a
  // later cancel does not.
  struct Case {
    const char* name;
    std::vector<Phase> entered;
    Phase expected;
  } cases[] = {
      {"the steps in order", {Phase::Snapshot, Phase::Check, Phase::Backup}, Phase::Backup},
      {"a cancel after the success leaves the success",
       {Phase::Download, Phase::Succeeded, Phase::Cancelled},
       Phase::Succeeded},
      {"a failure after the success counts", {Phase::Succeeded, Phase::Failed}, Phase::Failed},
      {"nothing follows a cancel", {Phase::Check, Phase::Cancelled, Phase::Download}, Phase::Cancelled},
      {"nothing follows a failure", {Phase::Failed, Phase::Succeeded}, Phase::Failed},
  };
  for (const Case& c : cases) {
    // Each case gets a new object, since a final phase would carry over into the next.
    RepairProgress progress;
    for (Phase phase : c.entered) progress.EnterPhase(phase);
    EXPECT_EQ(progress.CurrentPhase(), c.expected) << c.name;
  }
}

TEST(RepairProgressTest, ChangesReachTheListenerOnlyWhenSomethingChanged) {
  RepairProgress progress;
  int calls = 0;
  progress.SetListener([&] {
    progress.TakeChanged();
    ++calls;
  });
  progress.EnterPhase(Phase::Check);
  progress.EnterPhase(Phase::Check);
  // Entering Check again is no change, so the second call stays silent.
  EXPECT_EQ(calls, 1);
  TransferFigures figures;
  figures.bytesDone = 10;
  figures.bytesTotal = 100;
  progress.SetTransfer(figures);
  progress.SetTransfer(figures);
  progress.SetDamaged(3);
  progress.SetDamaged(3);
  // One call each for the phase, the transfer and the damaged count; the repeats add none.
  EXPECT_EQ(calls, 3);
  const ProgressState state = progress.Get();
  EXPECT_EQ(state.transfer, figures);
  EXPECT_EQ(state.files.damaged, 3);
  // A count that was never set has no value, which differs from a count of 0.
  EXPECT_FALSE(state.files.repaired.has_value());
}

TEST(RepairProgressTest, TimesPerPhaseAddUpAndStopAtTheEnd) {
  RepairProgress progress;
  progress.EnterPhase(Phase::Check);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  progress.EnterPhase(Phase::Download);
  const ProgressState running = progress.Get();
  // sleep_for waits at least the given 30 ms, so Check has a firm lower bound.
  EXPECT_GE(running.phaseSeconds[size_t(Phase::Check)], 0.03);
  progress.EnterPhase(Phase::Succeeded);
  const ProgressState ended = progress.Get();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const ProgressState later = progress.Get();
  // Exact equality holds only if the total is frozen at the end, despite the 20 ms sleep in
  // between.
  EXPECT_EQ(later.seconds, ended.seconds);  // the clock stops with the repair
  double sum = 0;
  for (double seconds : ended.phaseSeconds) sum += seconds;
  // Adding the phases in floating point may round, hence the tiny tolerance.
  EXPECT_NEAR(sum, ended.seconds, 1e-9);
}

TEST(RepairProgressTest, NamesOfThePhases) {
  EXPECT_STREQ(PhaseName(Phase::StartUp), "start-up");
  EXPECT_STREQ(PhaseName(Phase::Integration), "integration");
  EXPECT_STREQ(PhaseName(Phase::Cancelled), "cancelled");
  EXPECT_FALSE(IsFinal(Phase::Download));
  EXPECT_TRUE(IsFinal(Phase::Failed));
}

TEST(RepairSummaryTextTest, CountsFromTheStateAndDashesForWhatIsUnknown) {
  ProgressState state;
  state.phase = Phase::Succeeded;
  state.files.checked = 12;
  state.files.damaged = 3;
  state.files.backedUp = 3;
  state.files.repaired = 3;
  state.transfer.bytesDownloaded = 4718592;
  state.seconds = 6.24;
  // 4718592 bytes / 1048576 is 4.5 MB, and 6.24 seconds is shown with one decimal as 6.2.
  EXPECT_EQ(RepairSummaryText(state),
            "修复结束：成功；检测文件12个，损坏3个，备份3个，修复3个；下载4.5MB；用时6.2秒");
  ProgressState early;
  early.phase = Phase::Cancelled;
  early.files.checked = 12;
  // Only the checked count was set: the other counts become dashes, while bytes and seconds print
  // as zero.
  EXPECT_EQ(RepairSummaryText(early),
            "修复结束：已取消；检测文件12个，损坏-个，备份-个，修复-个；下载0.0MB；用时0.0秒");
}

}  // namespace
}  // namespace mendwell::ui
