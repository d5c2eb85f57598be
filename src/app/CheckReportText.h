// The texts of a check of the installation (--check-only): the names of the problems, one
// line per problem file, the summary line and the message of a failure.
#pragma once

#include <string>

#include "app/CheckCommand.h"

namespace mendwell {

// "locked", "fetch", "metainfo", "file", "interrupted".
const char* FailureKindName(InstallCheckFailure::Kind kind);
// "damaged", "missing", "short", "over-long".
const char* ProblemName(FileProblem problem);
// "file", "nothing", "link", "not-a-file".
const char* FoundName(FoundAtPath found);
// "not-a-file", "no-space"; "" for none.
const char* RefusalName(PlanRefusal refusal);

// "damaged    data/a.pak: 16384 of 65536 bytes in bad pieces", and the like.
std::string ProblemLine(const ProblemFile& file);
// "Summary: <dir> matches the metainfo: ..." or "... does not match the metainfo: ...".
std::string SummaryLine(const CheckReport& report, const std::string& installDir);
// Why the check gave no report, in the words the repair uses where it has them.
std::string FailureText(const InstallCheckFailure& failure, const std::string& installDir,
                        const std::string& torrentUrl);

}  // namespace mendwell
