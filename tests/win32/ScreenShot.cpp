// screen-shot.exe FILE: a PNG of the whole screen as Windows programs see it (under wine:
// the X display), for looking at a test's window and its message boxes.
#include "Win32Api.h"

#include <shellapi.h>

#include <cstdint>
#include <vector>

#include "PngFile.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 2) return 2;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const uint8_t*>(bits);
  const bool saved = mendwell::win32::WritePng(
      argv[1], width, height, std::vector<uint8_t>(pixels, pixels + size_t(width) * height * 4));
  return saved ? 0 : 1;
}
