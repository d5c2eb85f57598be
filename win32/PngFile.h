// Writes 32-bit pixels (BGRA, rows from the top) as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mendwell::win32 {

bool WritePng(const std::wstring& path, int width, int height, const std::vector<uint8_t>& bgra);

}  // namespace mendwell::win32
