// The ending table: what every ending plans from its stage, cause and an inherited
// journal, and that the life cycle allows every settlement a plan can lead to.
#include "repair/ending/RepairEnding.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace mendwell {
namespace {

using ui::Phase;
constexpr RepairStage kStages[] = {RepairStage::Planned, RepairStage::Sealed,
                                   RepairStage::HandedOver, RepairStage::Integrated};
constexpr EndingCause kCauses[] = {EndingCause::Cancel, EndingCause::Failure, EndingCause::Stop};

struct Row {
  RepairStage stage;
  EndingCause cause;
  bool inherited;
  int exitCode;
  std::optional<Phase> phase;
  Settlement settlement;
  bool ask;
  bool tell;
};

TEST(EndingPlanTest, EveryEndingAsTheTableSays) {
  using S = RepairStage;
  using C = EndingCause;
  const std::vector<Row> rows = {
      // Before the hand-over nothing changed: nothing is asked or put back.
      {S::Planned, C::Cancel, false, -1, Phase::Cancelled, Settlement::Cleared, false, false},
      {S::Planned, C::Failure, false, -1, Phase::Failed, Settlement::Cleared, false, false},
      {S::Planned, C::Stop, false, 0, std::nullopt, Settlement::Cleared, false, false},
      {S::Sealed, C::Cancel, false, -1, Phase::Cancelled, Settlement::Cleared, false, false},
      {S::Sealed, C::Failure, false, -1, Phase::Failed, Settlement::Cleared, false, false},
      // A journal an earlier unfinished repair left stays: it is the way back.
      {S::Sealed, C::Cancel, true, -1, Phase::Cancelled, Settlement::Kept, false, false},
      {S::Sealed, C::Failure, true, -1, Phase::Failed, Settlement::Kept, false, false},
      // After it a person chooses, a failure restores, the stop leaves the journal.
      {S::HandedOver, C::Cancel, false, -1, Phase::Cancelled, Settlement::Kept, true, true},
      {S::HandedOver, C::Failure, false, -1, Phase::Failed, Settlement::Restored, false, true},
      {S::HandedOver, C::Failure, true, -1, Phase::Failed, Settlement::Restored, false, true},
      {S::HandedOver, C::Stop, false, 0, std::nullopt, Settlement::Kept, false, false},
      // Once integrated the repair has succeeded, whatever ends the process.
      {S::Integrated, C::Cancel, false, 0, Phase::Succeeded, Settlement::Cleared, false, false},
      {S::Integrated, C::Failure, false, 0, Phase::Succeeded, Settlement::Cleared, false, false},
      {S::Integrated, C::Stop, false, 0, Phase::Succeeded, Settlement::Cleared, false, false},
  };
  for (const Row& row : rows) {
    const EndingPlan plan = PlanEnding(row.stage, row.cause, row.inherited);
    SCOPED_TRACE(std::string(StageName(row.stage)) + " cause " +
                 std::to_string(static_cast<int>(row.cause)) + (row.inherited ? " inherited" : ""));
    EXPECT_EQ(plan.exitCode, row.exitCode);
    EXPECT_EQ(plan.phase, row.phase);
    EXPECT_EQ(plan.settlement, row.settlement);
    EXPECT_EQ(plan.askRestore, row.ask);
    EXPECT_EQ(plan.tellRestore, row.tell);
  }
}

// Whatever an ending plans, and whatever the player answers or the restore comes to, the
// life cycle's table allows it: the backup store never meets a settlement it refuses.
TEST(EndingPlanTest, TheLifeCycleAllowsEverySettlementAPlanLeadsTo) {
  for (const RepairStage stage : kStages)
    for (const EndingCause cause : kCauses)
      for (const bool inherited : {false, true}) {
        if (stage == RepairStage::Planned && inherited) continue;  // only a sealed one is
        const EndingPlan plan = PlanEnding(stage, cause, inherited);
        std::vector<Settlement> reachable = {plan.settlement};
        if (plan.askRestore) reachable = {Settlement::Restored, Settlement::Kept};
        // A failed replay keeps the journal.
        if (plan.settlement == Settlement::Restored) reachable.push_back(Settlement::Kept);
        for (const Settlement how : reachable)
          EXPECT_TRUE(RepairLifecycle::MaySettle(stage, how, inherited))
              << StageName(stage) << " " << SettlementName(how) << " cause "
              << static_cast<int>(cause) << (inherited ? " inherited" : "");
      }
}

TEST(RepairLifecycleTest, MovesForwardUntilTheEndingAndSettlesOnce) {
  RepairLifecycle lifecycle;
  EXPECT_FALSE(lifecycle.Move(RepairStage::HandedOver));  // no step is skipped
  EXPECT_TRUE(lifecycle.Move(RepairStage::Sealed));
  EXPECT_FALSE(lifecycle.Move(RepairStage::Planned));          // nor taken back
  EXPECT_FALSE(lifecycle.Settle(Settlement::Cleared, false));  // no ending yet
  EXPECT_EQ(lifecycle.HowSettled(), Settlement::Open);
  EXPECT_TRUE(lifecycle.BeginEnding());
  EXPECT_FALSE(lifecycle.BeginEnding());
  EXPECT_EQ(lifecycle.HowSettled(), Settlement::Pending);
  EXPECT_FALSE(lifecycle.Move(RepairStage::HandedOver));  // the stage is frozen
  EXPECT_EQ(lifecycle.Stage(), RepairStage::Sealed);
  EXPECT_FALSE(lifecycle.Settle(Settlement::Restored, false));  // nothing to put back
  EXPECT_FALSE(lifecycle.Settle(Settlement::Cleared, true));    // an earlier repair's journal
  EXPECT_FALSE(lifecycle.Settle(Settlement::Pending, false));
  EXPECT_TRUE(lifecycle.Settle(Settlement::Cleared, false));
  EXPECT_TRUE(lifecycle.Settled());
  EXPECT_FALSE(lifecycle.Settle(Settlement::Kept, false));  // once
  EXPECT_EQ(lifecycle.HowSettled(), Settlement::Cleared);
}

TEST(RepairLifecycleTest, ATableOfWhatEachStageMaySettleAs) {
  struct Case {
    RepairStage stage;
    bool cleared, restored, kept;
  } cases[] = {
      {RepairStage::Planned, true, false, false},
      {RepairStage::Sealed, true, false, true},
      {RepairStage::HandedOver, false, true, true},
      {RepairStage::Integrated, true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RepairLifecycle::MaySettle(c.stage, Settlement::Cleared, false), c.cleared)
        << StageName(c.stage);
    EXPECT_EQ(RepairLifecycle::MaySettle(c.stage, Settlement::Restored, false), c.restored)
        << StageName(c.stage);
    EXPECT_EQ(RepairLifecycle::MaySettle(c.stage, Settlement::Kept, false), c.kept)
        << StageName(c.stage);
    EXPECT_FALSE(RepairLifecycle::MaySettle(c.stage, Settlement::Open, false));
    EXPECT_FALSE(RepairLifecycle::MaySettle(c.stage, Settlement::Pending, false));
  }
}

}  // namespace
}  // namespace mendwell
