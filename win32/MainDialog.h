// The main window: dialog template 102 with its controls at their template places in dialog
// units of the monitor's DPI, rendering the control models of the main dialog and telling it
// the user's commands. The keyboard is the dialog manager's: Tab and Shift-Tab walk the
// controls in template order, arrows move within a group, Space presses the focused button,
// Enter the default one (暂停修复 while it is enabled), Esc and the close box are 取消修复.
#pragma once

#include "Win32Api.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "DialogLayout.h"
#include "ListPage.h"
#include "RenderQueue.h"
#include "Win32Frontend.h"
#include "WindowSource.h"
#include "gui/CommandThread.h"

namespace mendwell::win32 {

class MainDialog {
 public:
  // The source's models and the frontend must outlive the window.
  MainDialog(WindowSource source, Win32Frontend& frontend);
  ~MainDialog();
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  // Creates the window from its template and shows it.
  HWND Create();
  HWND Window() const { return window; }
  // The message loop with the dialog's keyboard. Returns only when the loop is quit.
  int Run();

  // The layout now: its scale and the client size.
  const WindowFit& Fit() const { return placedFit; }
  const DialogUnits& Units() const { return units; }
  ListPage& Page(int tab) const { return *pages.at(static_cast<size_t>(tab)); }
  RenderQueue& Renders() const { return *renders; }
  bool CancelRunning() const { return cancelCommand.Running(); }
  // From now on the window keeps every text its status line shows, in order (for the tests'
  // record of a repair; a player's window keeps none).
  void KeepStatusTexts() { keepStatusTexts = true; }
  const std::vector<std::wstring>& StatusTexts() const { return statusTexts; }

 private:
  static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void OnCommand(int id);
  void Bind();
  void RenderWindow();
  void RenderCaption();
  void RenderProgressBar();
  void RenderButton(const ui::PushButton& model, int id);
  void RenderTabs();
  // Sizes the window to the model at the monitor's DPI within its work area, shrinking the
  // layout when it does not fit, and keeps the whole window on the monitor.
  void ApplyWindowSize();
  // Places every control at its template place in the units of fit.
  void Layout(const WindowFit& fit);
  // Where the pages lie, in the dialog's coordinates: the tab control's display area.
  RECT PageRect() const;
  void ShowPage(const ui::CInfoPage& model, ListPage& page);
  void RunCancel();

  WindowSource source;
  Win32Frontend& frontend;
  HWND window = nullptr;
  int dpi = USER_DEFAULT_SCREEN_DPI;
  DialogUnits baseUnits;
  DialogUnits units;
  WindowFit placedFit;
  int placedDpi = 0;
  HFONT font = nullptr;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  std::unique_ptr<RenderQueue> renders;
  std::array<std::unique_ptr<ListPage>, 4> pages;
  bool minimizedShown = false;
  bool keepStatusTexts = false;
  std::vector<std::wstring> statusTexts;
  // Last, so that a running command is waited for before anything it uses goes.
  gui::CommandThread cancelCommand;
};

}  // namespace mendwell::win32
