// What a repair would do, decided from the check before anything changes: the bytes it
// downloads, the bytes the undo journal keeps, the free space its rule needs and what the
// volume has, and whether it could start. --check-only reports it; the worker puts the same
// line on the log page when step 3 begins.
#pragma once

#include <cstdint>
#include <string>

#include "engine/CheckVerdict.h"
#include "repair/journal/JournalPlan.h"
#include "repair/report/CheckReport.h"

namespace mendwell {

// The first reason the repair would stop before it changes anything.
enum class PlanRefusal : uint8_t {
  None,
  NotAFile,  // a folder or other non-file stands where a file must be (the check stops it)
  NoSpace,   // the free space is not greater than the needed space (step 3 stops it)
};

struct RepairPlan {
  int64_t downloadBytes = 0;  // bytes of the files that lie in bad pieces: fetched anew
  int64_t journalBytes = 0;   // installed bytes the undo journal keeps
  uint64_t neededSpace = 0;   // NeededJournalSpace of the journal plan
  uint64_t freeSpace = 0;     // what the installation's volume has
  PlanRefusal refusal = PlanRefusal::None;

  bool CanStart() const { return refusal == PlanRefusal::None; }
};

// The plan from the check's report, the journal plan MakeJournalPlan made of the same
// verdict, and the volume's free space.
RepairPlan MakeRepairPlan(const CheckReport& report, const JournalPlan& journal,
                          uint64_t freeSpace);
// The same, with the report made here from the verdict.
RepairPlan MakeRepairPlan(const CheckVerdict& verdict, const JournalPlan& journal,
                          uint64_t freeSpace);

// "修复计划：下载N字节（M MiB），撤销日志保存…；需要可用空间…，磁盘上可用…；可以开始修复",
// or the reason it could not start in place of the last part.
std::string RepairPlanText(const RepairPlan& plan);

// A byte count for the log page: "N字节（M MiB）".
std::string ByteFigure(uint64_t bytes);

}  // namespace mendwell
