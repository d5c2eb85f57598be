// The texts of a check of the installation (--check-only): the names of the failures and
// of the plan's refusals, and the message of a failure; the lines of the report itself are
// the repair's own (repair/CheckReportLines.h).
#pragma once

#include <string>

#include "app/CheckCommand.h"
#include "repair/CheckReportLines.h"
#include "ui/RepairProgress.h"

namespace mendwell {

// The failure's kind as the repair's records name it (ui::FailureKindName).
ui::FailureKind FailureKindOf(InstallCheckFailure::Kind kind);
// "not-a-file", "no-space"; "" for none.
const char* RefusalName(PlanRefusal refusal);

// Why the check gave no report, in the words the repair uses where it has them.
std::string FailureText(const InstallCheckFailure& failure, const std::string& installDir,
                        const std::string& torrentUrl);

}  // namespace mendwell
