/*
 * Works out what a repair would download, save and need in free space, whether it may start, and
 * the text that says so. The figures come from a check report and a journal plan, and a single
 * refusal is kept even when several apply.
 */
#include "repair/report/RepairPlan.h"

#include <algorithm>

#include "repair/journal/JournalPlan.h"
#include "repair/report/CheckReport.h"

namespace mendwell {

RepairPlan MakeRepairPlan(const CheckReport& report, const JournalPlan& journal,
                          uint64_t freeSpace) {
  RepairPlan plan;
  plan.downloadBytes = report.badBytes;
  plan.journalBytes = journal.journalBytes;
  plan.neededSpace = NeededJournalSpace(journal);
  plan.freeSpace = freeSpace;
  const bool notAFile =
      std::any_of(report.problems.begin(), report.problems.end(),
                  [](const ProblemFile& file) { return file.found == FoundAtPath::NotAFile; });
  // A non-file in a file's place is tested first, so it hides a lack of space. Links and missing
  // files do not refuse the repair.
  if (notAFile)
    plan.refusal = PlanRefusal::NotAFile;
  else if (!HasBackupSpace(freeSpace, plan.neededSpace))
    plan.refusal = PlanRefusal::NoSpace;
  return plan;
}

RepairPlan MakeRepairPlan(const CheckVerdict& verdict, const JournalPlan& journal,
                          uint64_t freeSpace) {
  // The temporary report lasts until this call returns, which is enough because the plan takes
  // only figures from it, no path views.
  return MakeRepairPlan(MakeCheckReport(verdict), journal, freeSpace);
}

std::string RepairPlanText(const RepairPlan& plan) {
  std::string text = "修复计划：下载" + ByteFigure(static_cast<uint64_t>(plan.downloadBytes)) +
                     "，撤销日志保存" + ByteFigure(static_cast<uint64_t>(plan.journalBytes)) +
                     "；需要可用空间" + ByteFigure(plan.neededSpace) + "，磁盘上可用" +
                     ByteFigure(plan.freeSpace) + "；";
  switch (plan.refusal) {
    case PlanRefusal::None:
      return text + "可以开始修复";
    case PlanRefusal::NotAFile:
      return text + "有文件的位置被文件夹或其他非文件占用，无法开始修复";
    case PlanRefusal::NoSpace:
      return text + "可用空间不足，无法开始修复";
  }
  return text;
}

std::string ByteFigure(uint64_t bytes) {
  // The shift divides by 1,048,576 and drops the rest: 1,572,864 bytes show as 1 MiB and anything
  // smaller than one MiB as 0, so the exact count stands beside it.
  return std::to_string(bytes) + "字节（" + std::to_string(bytes >> 20) + " MiB）";
}

}  // namespace mendwell
