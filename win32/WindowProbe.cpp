/*
 * Watches a running repair from a timer and writes the shown texts to a file, or the window's
 * pixels to a PNG, when their conditions hold. ArmProbes fills the one Probe record and starts the
 * timer; each tick enters Poll, which reads the dialog's models and decides what is due. The pages
 * are written in a single tick, while a picture needs at least two: one to arrange the window, a
 * later one to copy it. Between ticks the progress is kept in pagesWritten and pictureArranged.
 */
#include "WindowProbe.h"

#include <cstdio>
#include <memory>

#include "PngFile.h"
#include "Wide.h"

namespace mendwell::win32 {
namespace {

constexpr UINT kPollMs = 100;
// After the window has been expanded and drawn, the picture waits this long for the
// display to show it.
constexpr DWORD kSettleMs = 500;

// Holds window and frontend by reference, so both must outlive the timer; the options are a copy.
struct Probe {
  MainDialog& window;
  WindowSource source;
  Win32Frontend& frontend;
  ProbeOptions options;
  DWORD started = GetTickCount();
  bool pagesWritten = false;
  DWORD pictureArranged = 0;  // when the window was made ready for the picture; 0: not yet
};
Probe* probe = nullptr;  // one per process, alive until it ends

// All three must hold at once, so a bar already far along in another phase does not count.
bool DownloadHasCome(const WindowSource& source, int percent) {
  return source.progress.CurrentPhase() == ui::Phase::Download &&
         source.controls.progressBar.Pos() >= percent * (ui::kProgressScale / 100) &&
         source.controls.fileInfoPage.listCtrl.RowCount() > 0;
}

bool WritePages(const Probe& p) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(p.options.pages.c_str(), L"wb"), &std::fclose);
  if (!file) return false;
  for (const std::wstring& text : p.window.StatusTexts())
    std::fputs(("status\t" + Utf8(text) + "\n").c_str(), file.get());
  for (int tab = 0; tab < 4; ++tab) {
    for (const auto& row : p.window.Page(tab).ShownRows()) {
      std::string line = std::to_string(tab);
      for (const std::wstring& cell : row) line += "\t" + Utf8(cell);
      line += "\n";
      std::fputs(line.c_str(), file.get());
    }
  }
  // The closing drops fclose's result, so a failure to write out the buffered rest shows only
  // here.
  return std::fflush(file.get()) == 0;
}

bool CapturePicture(HWND window, const std::wstring& path) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // From the window's own surface, frame included: what it drew, whatever display the
  // desktop of the session is on.
  HDC screen = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool saved = false;
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // GDI may still hold the copy in its batch; the pixels are read directly from memory next, so
    // it must be carried out first.
    GdiFlush();
    // At 32 bits a pixel the rows have no padding, so width * height * 4 bytes cover the whole
    // picture.
    const auto* pixels = static_cast<const uint8_t*>(bits);
    saved =
        WritePng(path, width, height,
                 std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(width) * height * 4));
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  return saved;
}

[[noreturn]] void EndWithMessage(Probe& p, const char* message, int code) {
  std::fprintf(stderr, "mendwell: %s\n", message);
  p.frontend.EndProcess(code);
}

// Called again on each tick once the window is arranged. The box check comes first every time, so
// a box that opens during the settling time also ends the process with 1.
void TakePicture(Probe& p) {
  if (p.frontend.BoxOpen()) EndWithMessage(p, "no screenshot, a message box is open", 1);
  if (!p.pictureArranged) {
    // What the player's keys made of the window, before the picture arranges it.
    std::fprintf(stderr, "mendwell: before the picture: details %s, page %d, focus on %d\n",
                 p.source.controls.detailsCollapsed.load() ? "hidden" : "shown",
                 p.source.controls.currentPage.load(), GetDlgCtrlID(GetFocus()));
    if (p.source.controls.detailsCollapsed.load()) p.source.details();
    if (p.options.tab != p.source.controls.currentPage.load()) {
      p.source.controls.infoTabs.SetCurSel(p.options.tab);
      p.source.tabSelChange(p.options.tab);
    }
    p.window.Renders().RenderChanged();
    RedrawWindow(p.window.Window(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    p.pictureArranged = GetTickCount();
    return;
  }
  // The unsigned difference survives the tick counter's wrap: arranged at 0xFFFFFF00 and now at
  // 0x100 gives 512 ms, which is enough.
  if (GetTickCount() - p.pictureArranged < kSettleMs) return;
  p.window.Renders().RenderChanged();
  RedrawWindow(p.window.Window(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Where the picture stands: the tests compare it with the monitor's work area.
  RECT outer{}, area = WorkAreaOf(p.window.Window());
  GetWindowRect(p.window.Window(), &outer);
  std::fprintf(stderr, "mendwell: picture %ldx%ld in a work area of %ldx%ld, %d dpi, scale %.3f\n",
               outer.right - outer.left, outer.bottom - outer.top, area.right - area.left,
               area.bottom - area.top, DpiOf(p.window.Window()), p.window.Fit().scale);
  std::fflush(stderr);
  const bool saved = CapturePicture(p.window.Window(), p.options.picture);
  if (!saved) EndWithMessage(p, "cannot write the screenshot", 1);
  p.frontend.EndProcess(0);
}

void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD) {
  Probe& p = *probe;
  if (!p.options.pages.empty() && !p.pagesWritten &&
      p.source.progress.CurrentPhase() == ui::Phase::Succeeded) {
    p.window.Renders().RenderChanged();  // the lists as the last pass left them
    // Set before the writing, so a file that cannot be written is reported once and not on every
    // tick.
    p.pagesWritten = true;
    if (!WritePages(p)) std::fprintf(stderr, "mendwell: cannot write the pages' rows\n");
  }
  if (p.options.picture.empty()) return;
  // Once arranged, the picture no longer depends on the delay or the download's state.
  if (p.pictureArranged) return TakePicture(p);
  const DWORD waited = GetTickCount() - p.started;
  if (p.options.downloadPercent <= 0) {
    if (waited >= static_cast<DWORD>(p.options.delayMs)) TakePicture(p);
    return;
  }
  if (p.frontend.BoxOpen() || DownloadHasCome(p.source, p.options.downloadPercent))
    return TakePicture(p);
  if (waited >= static_cast<DWORD>(p.options.delayMs))
    EndWithMessage(p, "no screenshot, the download did not come that far in time", 1);
}

}  // namespace

void ArmProbes(MainDialog& window, WindowSource source, Win32Frontend& frontend,
               const ProbeOptions& options) {
  if (options.picture.empty() && options.pages.empty()) return;
  // The timer's callback gets no pointer of ours, so Poll finds the record through this global,
  // which must be set before the timer starts.
  probe = new Probe{window, std::move(source), frontend, options};
  if (!options.pages.empty()) window.KeepStatusTexts();
  SetTimer(window.Window(), 0x4d57, kPollMs, &Poll);
}

}  // namespace mendwell::win32
