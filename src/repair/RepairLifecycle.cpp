#include "repair/RepairLifecycle.h"

namespace mendwell {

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

bool RepairLifecycle::MayMove(RepairStage from, RepairStage next) {
  return static_cast<int>(next) == static_cast<int>(from) + 1;
}

bool RepairLifecycle::MaySettle(RepairStage stage, Settlement how) {
  switch (how) {
    case Settlement::None:
      return false;
    case Settlement::Cleared:  // nothing changed yet, or nothing to undo any more
      return stage != RepairStage::HandedOver;
    case Settlement::Restored:  // only a changed installation has something to put back
      return stage == RepairStage::HandedOver;
    case Settlement::Kept:  // a success has no journal left to keep
      return stage != RepairStage::Integrated;
  }
  return false;
}

bool RepairLifecycle::Move(RepairStage next) {
  if (EndingBegun() || HowSettled() != Settlement::None || !MayMove(Stage(), next)) return false;
  stage.store(next);
  return true;
}

bool RepairLifecycle::Settle(Settlement how) {
  if (!EndingBegun() || HowSettled() != Settlement::None || !MaySettle(Stage(), how)) return false;
  settlement.store(how);
  return true;
}

}  // namespace mendwell
