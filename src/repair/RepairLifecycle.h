// The repair's life cycle: what the repair has done to the installation, and so what
// every ending may do with it. One value, moved only through Move and Settle, each
// checked against the table in RepairLifecycle.cpp; the backup store moves it under its
// lock, any thread may read it.
//
//   Planned --seal--> Sealed --hand over--> HandedOver --integrate--> Integrated
//      then, once, at the end of the process: Settled as Cleared, Restored or Kept
//
// Planned     the check runs, the journal is planned or written: nothing of the
//             installation has changed.
// Sealed      the journal is durable; nothing of the installation has changed yet.
// HandedOver  links replaced, read-only bits lifted, the download may write: only the
//             journal brings the installation back.
// Integrated  every file is right: the repair has succeeded and its journal is gone.
//
// Once an ending has begun, the stage moves no further; only the settlement follows.
#pragma once

#include <atomic>
#include <cstdint>

namespace mendwell {

enum class RepairStage : uint8_t { Planned, Sealed, HandedOver, Integrated };
enum class Settlement : uint8_t {
  None,      // not settled yet
  Cleared,   // the journal is deleted (or was never written)
  Restored,  // the journal was replayed: the installation is as it was, the journal gone
  Kept,      // the journal stays for a later rollback
};

const char* StageName(RepairStage stage);

class RepairLifecycle {
 public:
  RepairStage Stage() const { return stage.load(); }
  Settlement HowSettled() const { return settlement.load(); }
  bool EndingBegun() const { return ending.load(); }
  // The repair has succeeded: every file was right, whatever ends the process now.
  bool Succeeded() const { return Stage() == RepairStage::Integrated; }

  // Marks the ending; true for the call that began it, false for every later one.
  bool BeginEnding() { return !ending.exchange(true); }
  // One step forward, while no ending has begun; false (and no move) otherwise.
  bool Move(RepairStage next);
  // Once, after the ending began, with a settlement the stage allows; false otherwise.
  bool Settle(Settlement how);

  // The table: may the stage move to next, may a stage be settled as how.
  static bool MayMove(RepairStage from, RepairStage next);
  static bool MaySettle(RepairStage stage, Settlement how);

 private:
  std::atomic<RepairStage> stage{RepairStage::Planned};
  std::atomic<Settlement> settlement{Settlement::None};
  std::atomic<bool> ending{false};
};

}  // namespace mendwell
