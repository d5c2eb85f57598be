// The lines of a check report for a person, the same wherever they are shown: one line per
// problem file (--check-only, and a repair's log when its check has found the damage), the
// names of the problems and of what stands at a path, and the check's summary line.
#pragma once

#include <string>

#include "repair/report/CheckReport.h"

namespace mendwell {

// "damaged", "missing", "short", "over-long".
const char* ProblemName(FileProblem problem);
// "file", "nothing", "link", "not-a-file".
const char* FoundName(FoundAtPath found);

// "damaged    data/a.pak: 16384 of 65536 bytes in bad pieces", and the like.
std::string ProblemLine(const ProblemFile& file);
// "Summary: <dir> matches the metainfo: ..." or "... does not match the metainfo: ...".
std::string SummaryLine(const CheckReport& report, const std::string& installDir);

}  // namespace mendwell
