/*
 * Converts dialog units and 96-DPI lengths to device pixels, and works out how far a window must
 * shrink to fit its monitor. FrameSize and WorkAreaOf give what a caller needs for the available
 * client size; FitWindow turns that into one scale, to be used alike for the dialog units, the
 * font and the margins. Functions that older systems lack are looked up at run time, with an older
 * call as the fallback.
 */
#include "DialogLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mendwell::win32 {
namespace {

constexpr int kFontPoints = 8;

// GetDpiForWindow and AdjustWindowRectExForDpi come with Windows 10; older systems have one
// DPI for every monitor.
template <class Function>
Function User32Function(const char* name) {
  // The result is null when the system lacks the function, so callers must test it before the
  // call.
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

DialogUnits DialogUnits::OfFont(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE letters{};
  const wchar_t* kLetters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  GetTextExtentPoint32W(dc, kLetters, 52, &letters);
  // The caller's font has to leave the device context before the release, since a font still
  // selected cannot be deleted.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Rounds the average width to the nearest pixel: 312 pixels for the 52 letters give 312 / 26 =
  // 12, then 13 / 2 = 6. The lower bound of 1 keeps a failed measurement from collapsing the
  // layout to nothing.
  return DialogUnits(std::max(1, static_cast<int>((letters.cx / 26 + 1) / 2)),
                     std::max(1, static_cast<int>(metrics.tmHeight)));
}

int DialogUnits::X(int units) const {
  // Rounded once, after scaling: 50 units at base 6 and scale 1 are 75 pixels.
  return static_cast<int>(std::lround(static_cast<double>(units) * baseX * scale / 4));
}

int DialogUnits::Y(int units) const {
  return static_cast<int>(std::lround(static_cast<double>(units) * baseY * scale / 8));
}

// Width and height are converted on their own, not as differences of edges, so controls of equal
// size in units stay equal in pixels wherever they stand.
RECT DialogUnits::Rect(const UnitRect& place) const {
  const int left = X(place.x), top = Y(place.y);
  return RECT{left, top, left + X(place.width), top + Y(place.height)};
}

HFONT CreateDialogFont(int dpi, double scale) {
  LOGFONTW font{};
  const int pixels = MulDiv(kFontPoints, dpi, 72);
  // At 96 DPI 8 points are 11 pixels; a scale of 0.9 makes that 9.9, rounded down to 9. The minus
  // sign asks for character height rather than cell height, and 0 would mean a default size. The
  // caller owns the font.
  font.lfHeight = -std::max(1, static_cast<int>(std::floor(pixels * scale)));
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(font.lfFaceName, L"MS Shell Dlg", LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

int DpiOf(HWND window) {
  // Tests take the window to another DPI without touching the session's setting, which
  // every program of the session shares (MENDWELL_TEST_DPI, 96 to 480).
  static const int testDpi = [] {
    const wchar_t* value = _wgetenv(L"MENDWELL_TEST_DPI");
    const int dpi = value ? _wtoi(value) : 0;
    // Evaluated once, at the first call. Text that is no number reads as 0 and, like a value out
    // of range, leaves the real DPI in use.
    return dpi >= 96 && dpi <= 480 ? dpi : 0;
  }();
  if (testDpi) return testDpi;
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (window && getDpiForWindow) {
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

SIZE FrameSize(DWORD style, DWORD exStyle, int dpi) {
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
  // An empty client rectangle grows outwards to the frame alone, so its width and height are the
  // frame's totals of both sides.
  RECT rect{0, 0, 0, 0};
  if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  // If the monitor cannot be queried, the primary monitor's work area is used.
  if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

int Pixels(int pixels96, int dpi, double scale) {
  return static_cast<int>(std::lround(pixels96 * scale * dpi / USER_DEFAULT_SCREEN_DPI));
}

// Wanted 1000x900, available 800x600, slack 200: the width gives scale 0.8 and height 720; the 120
// too many are within 200 * 0.8, so the pages lose 120. With slack 100 only 80 could go, so the
// scale becomes 600 / (900 - 100) = 0.75: client 750x600, pages cut by 75.
WindowFit FitWindow(SIZE wanted, SIZE available, int pagesSlack) {
  if (wanted.cx <= 0 || wanted.cy <= 0 || available.cx <= 0 || available.cy <= 0)
    return {1, 0, wanted};
  double scale = std::min(1.0, static_cast<double>(available.cx) / wanted.cx);
  const double height = wanted.cy * scale;
  if (height - available.cy > pagesSlack * scale) {
    // Even with the pages at their least height the layout is too tall.
    scale = static_cast<double>(available.cy) / std::max(1L, wanted.cy - pagesSlack);
  }
  WindowFit fit;
  fit.scale = scale;
  const int width =
      std::min(static_cast<int>(available.cx), static_cast<int>(std::floor(wanted.cx * scale)));
  const int fullHeight = static_cast<int>(std::lround(wanted.cy * scale));
  fit.pagesCut = std::max(0, fullHeight - static_cast<int>(available.cy));
  fit.client = SIZE{width, fullHeight - fit.pagesCut};
  return fit;
}

}  // namespace mendwell::win32
