// Scratch files shared by the fuzz targets.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace mendwell::fuzz {

// A fresh folder under the temporary folder for this process; removed at exit.
inline std::string ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mendwell-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) abort();
  static std::string made;
  made = pattern;
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  return pattern;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) abort();
  if (size && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);
}

}  // namespace mendwell::fuzz
