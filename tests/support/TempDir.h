// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

#include "fs/PathText.h"

namespace mendwell::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path; }
  // The folder as a UTF-8 string, without a trailing separator.
  std::string Str() const { return Utf8Of(path); }
  // path / relative (UTF-8), as a UTF-8 string.
  std::string Join(const std::string& relative) const { return Utf8Of(path / PathOf(relative)); }

 private:
  std::filesystem::path path;
};

// Writes bytes to a file, creating its folders.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& file);

}  // namespace mendwell::test
