// The Windows answer to what the repair asks of a front end. Questions (Yes and No) and the
// news of a restore are owned by the main window and shown on its thread, the asking thread
// waiting for the answer; a failure's box has no owner and is shown on the thread that
// failed, which then ends the process: no repair thread waits on the window but for a
// question. The buttons say 是, 否 and 确定 whatever the system's language.
#pragma once

#include "Win32Api.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ui/Frontend.h"

namespace mendwell::win32 {

// The main window's message that shows an owned box: lParam points to a BoxRequest.
inline constexpr UINT kShowBoxMessage = WM_APP + 2;

struct BoxRequest {
  const ui::MessageBox* box;
  ui::MessageAnswer answer = ui::MessageAnswer::No;
};

class Win32Frontend final : public ui::Frontend {
 public:
  // The owner of owned boxes; until it is set they have no owner.
  void SetMainWindow(HWND window) { mainWindow.store(window); }

  ui::MessageAnswer ShowMessage(const ui::MessageBox& box) override;
  // Kept for the next failure box, which shows it below its text.
  void ReportReason(const std::string& line) override;
  [[noreturn]] void EndProcess(int exitCode) override;

  // Shows the box now, on this thread, owned by owner (or none).
  ui::MessageAnswer ShowBox(const ui::MessageBox& box, HWND owner);
  // Boxes shown so far (tests, pictures).
  int BoxesShown() const { return boxesShown.load(); }
  // True while a box is open.
  bool BoxOpen() const { return boxesOpen.load() > 0; }

 private:
  std::wstring TakeReasons();

  std::atomic<HWND> mainWindow{nullptr};
  std::atomic<int> boxesShown{0};
  std::atomic<int> boxesOpen{0};
  std::mutex reasonsMutex;
  std::vector<std::string> reasons;  // guarded by reasonsMutex
};

}  // namespace mendwell::win32
