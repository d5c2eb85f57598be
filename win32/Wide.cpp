#include "Wide.h"

#include "Win32Api.h"

#include <algorithm>

namespace mendwell::win32 {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring ShownText(const std::string& utf8) {
  std::wstring shown = Wide(utf8);
  std::erase(shown, L'\r');
  while (!shown.empty() && shown.back() == L'\n') shown.pop_back();
  return shown;
}

std::wstring CellText(const std::string& utf8) {
  std::wstring cell = ShownText(utf8);
  std::replace(cell.begin(), cell.end(), L'\n', L' ');
  return cell;
}

}  // namespace mendwell::win32
