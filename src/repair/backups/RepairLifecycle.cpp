/*
 * Guards the two atomic values of the life cycle: the stage may only take single steps in the
 * enum's order, and a settlement must match a row of a table. Callers move the stage, then begin
 * the ending, then settle; a call out of that order returns false and changes nothing. Move and
 * Settle check first and store afterwards, so they rely on the backup store's lock, while
 * beginning the ending is one atomic exchange.
 */
#include "repair/backups/RepairLifecycle.h"

namespace mendwell {

namespace {

struct SettleRule {
  RepairStage stage;
  Settlement how;
  bool ownJournalOnly = false;  // not for a journal an earlier unfinished repair left
};

// Every settlement an ending may reach, by the stage it began at (RepairLifecycle.h).
constexpr SettleRule kSettleRules[] = {
    {RepairStage::Planned, Settlement::Cleared}, {RepairStage::Sealed, Settlement::Cleared, true},
    {RepairStage::Sealed, Settlement::Kept},     {RepairStage::HandedOver, Settlement::Restored},
    {RepairStage::HandedOver, Settlement::Kept}, {RepairStage::Integrated, Settlement::Cleared},
    {RepairStage::Integrated, Settlement::Kept},
};

}  // namespace

const char* StageName(RepairStage stage) {
  switch (stage) {
    case RepairStage::Planned:
      return "planned";
    case RepairStage::Sealed:
      return "sealed";
    case RepairStage::HandedOver:
      return "handed-over";
    case RepairStage::Integrated:
      return "integrated";
  }
  return "";
}

const char* SettlementName(Settlement how) {
  switch (how) {
    case Settlement::Open:
      return "open";
    case Settlement::Pending:
      return "pending";
    case Settlement::Cleared:
      return "cleared";
    case Settlement::Restored:
      return "restored";
    case Settlement::Kept:
      return "kept";
  }
  return "";
}

bool RepairLifecycle::MayMove(RepairStage from, RepairStage next) {
  // Relies on the declaration order of RepairStage: Planned (0) to Sealed (1) passes, while
  // Planned to HandedOver (2), a step back or staying put fails.
  return static_cast<int>(next) == static_cast<int>(from) + 1;
}

bool RepairLifecycle::MaySettle(RepairStage stage, Settlement how, bool journalInherited) {
  // For Sealed with an inherited journal the Cleared row is skipped, so only Kept passes. Open and
  // Pending stand in no row and are refused at every stage.
  for (const SettleRule& rule : kSettleRules)
    if (rule.stage == stage && rule.how == how && !(rule.ownJournalOnly && journalInherited))
      return true;
  return false;
}

bool RepairLifecycle::IsSettled(Settlement how) {
  return how != Settlement::Open && how != Settlement::Pending;
}

bool RepairLifecycle::Move(RepairStage next) {
  if (EndingBegun() || !MayMove(Stage(), next)) return false;
  stage.store(next);
  return true;
}

bool RepairLifecycle::BeginEnding() {
  Settlement open = Settlement::Open;
  // A failed exchange writes the current value into the local only; settlement keeps what the
  // first ending put there.
  return settlement.compare_exchange_strong(open, Settlement::Pending);
}

bool RepairLifecycle::Settle(Settlement how, bool journalInherited) {
  if (HowSettled() != Settlement::Pending || !MaySettle(Stage(), how, journalInherited))
    return false;
  settlement.store(how);
  return true;
}

}  // namespace mendwell
