// The JSON object of a check of the installation (--check-only --json); docs/json.md
// describes its fields.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "app/CheckCommand.h"

namespace mendwell::cli {

// Keys in the order docs/json.md lists them.
nlohmann::ordered_json CheckOutcomeJson(const InstallCheckOutcome& outcome,
                                        const std::string& installDir,
                                        const std::string& torrentUrl);

// One line of JSON; bytes that are not UTF-8 (a path in another code page) become U+FFFD.
std::string JsonLine(const nlohmann::ordered_json& value);

}  // namespace mendwell::cli
