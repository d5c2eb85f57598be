// The key=value lines of a file, such as the ready file of mendwell-publish serve.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace mendwell::test {

inline std::map<std::string, std::string> ReadKeyValues(const std::filesystem::path& file) {
  std::map<std::string, std::string> values;
  std::istringstream lines(ReadFile(file));
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

}  // namespace mendwell::test
