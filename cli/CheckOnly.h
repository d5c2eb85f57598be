// mendwell-cli --check-only: checks the installation against the metainfo and reports
// damaged, missing, short and over-long files, changing nothing.
#pragma once

#include <functional>
#include <string>

#include "cli/Console.h"

namespace mendwell::cli {

// Exit codes of --check-only.
inline constexpr int kCheckMatches = 0;
inline constexpr int kCheckDiffers = 1;
inline constexpr int kCheckFailed = 255;

// Takes the installation lock, checks installDir against the metainfo at torrentUrl and
// prints the report: one line per problem file, the repair's plan line and a summary line,
// or with json one JSON object on stdout. A failure's message goes to stderr (and into the JSON
// object).
int RunCheckOnly(Console& console, const std::string& installDir, const std::string& torrentUrl,
                 bool json, const std::function<bool()>& stop);

}  // namespace mendwell::cli
