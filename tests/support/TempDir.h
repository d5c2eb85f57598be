// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

namespace mendwell::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path; }
  // The folder as a string, without a trailing separator.
  std::string Str() const { return path.string(); }
  // path / relative, as a string.
  std::string Join(const std::string& relative) const { return (path / relative).string(); }

 private:
  std::filesystem::path path;
};

// Writes bytes to a file, creating its folders.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& file);

}  // namespace mendwell::test
