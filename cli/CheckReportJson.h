// The JSON object of a check of the installation (--check-only --json); docs/json.md
// describes its fields.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "app/CheckView.h"
#include "ui/RepairProgress.h"

namespace mendwell::cli {

// Keys in the order docs/json.md lists them.
nlohmann::ordered_json CheckOutcomeJson(const CheckView& check);

// The "error" object of a failed check or repair: kind, message, and the HTTP status and
// libcurl code of a failed download or the file of a file's failure.
nlohmann::ordered_json FailureJson(const ui::FailureReason& failure);

// One line of JSON; bytes that are not UTF-8 (a path in another code page) become U+FFFD.
std::string JsonLine(const nlohmann::ordered_json& value);

}  // namespace mendwell::cli
