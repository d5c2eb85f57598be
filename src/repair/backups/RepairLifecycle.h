// The repair's life cycle: what the repair has done to the installation, and how its one
// ending settled the backups. Two values, moved only through Move, BeginEnding and
// Settle, each checked against the tables in RepairLifecycle.cpp; the backup store moves
// them under its lock, any thread may read them.
//
//   Planned --seal--> Sealed --hand over--> HandedOver --integrate--> Integrated
//
// Planned     the check runs, the journal is planned or written: nothing of the
//             installation has changed.
// Sealed      the journal is durable; nothing of the installation has changed yet.
// HandedOver  links replaced, read-only bits lifted, the download may write: only the
//             journal brings the installation back.
// Integrated  every file is right: the repair has succeeded and its journal is gone.
//
// The ending: once, BeginEnding (Open -> Pending) freezes the stage; then, once, Settle
// (Pending -> Cleared, Restored or Kept) as the stage allows:
//
//   stage       settled as  what it means for the backups
//   Planned     Cleared     this run's unsealed journal is gone (one left before stays)
//   Sealed      Cleared     the journal is gone: only this run's own, nothing had changed
//   Sealed      Kept        it stays: an earlier unfinished repair's only way back, or
//                           it could not be deleted
//   HandedOver  Restored    replayed: the installation is as it was, the journal gone
//   HandedOver  Kept        it stays for a later rollback (否, a failed replay, the stop)
//   Integrated  Cleared     nothing to undo: the journal is gone
//   Integrated  Kept        only a journal that could not be deleted stays
#pragma once

#include <atomic>
#include <cstdint>

namespace mendwell {

enum class RepairStage : uint8_t { Planned, Sealed, HandedOver, Integrated };

// How the backups are settled: the ending part of the life cycle.
enum class Settlement : uint8_t {
  Open,      // no ending has begun: the stage may move on
  Pending,   // the ending has begun: the stage is frozen, the backups not settled yet
  Cleared,   // the journal is deleted (or was never written)
  Restored,  // the journal was replayed: the installation is as it was, the journal gone
  Kept,      // the journal stays for a later rollback
};

const char* StageName(RepairStage stage);
const char* SettlementName(Settlement how);

class RepairLifecycle {
 public:
  RepairStage Stage() const { return stage.load(); }
  Settlement HowSettled() const { return settlement.load(); }
  bool EndingBegun() const { return HowSettled() != Settlement::Open; }
  bool Settled() const { return IsSettled(HowSettled()); }
  // The repair has succeeded: every file was right, whatever ends the process now.
  bool Succeeded() const { return Stage() == RepairStage::Integrated; }

  // One step forward, while no ending has begun; false (and no move) otherwise.
  bool Move(RepairStage next);
  // Open -> Pending; true for the call that began the ending, false for every later one.
  bool BeginEnding();
  // Pending -> how, once, when the stage allows how (journalInherited: the sealed journal
  // was left by an earlier unfinished repair); false (and no move) otherwise.
  bool Settle(Settlement how, bool journalInherited);

  // The tables: may the stage move to next; may an ending at stage settle as how.
  static bool MayMove(RepairStage from, RepairStage next);
  static bool MaySettle(RepairStage stage, Settlement how, bool journalInherited);
  static bool IsSettled(Settlement how);

 private:
  std::atomic<RepairStage> stage{RepairStage::Planned};
  std::atomic<Settlement> settlement{Settlement::Open};
};

}  // namespace mendwell
