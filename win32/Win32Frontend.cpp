#include "Win32Frontend.h"

#include <cstdio>
#include <cstdlib>

#include "Wide.h"

namespace mendwell::win32 {
namespace {

// The hook that names the buttons of a box about to show, on the thread that shows it.
thread_local HHOOK buttonHook = nullptr;

LRESULT CALLBACK NameButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    auto box = reinterpret_cast<HWND>(wParam);
    const std::wstring yes = Wide(ui::AnswerText(ui::MessageAnswer::Yes)) + L"(&Y)";
    const std::wstring no = Wide(ui::AnswerText(ui::MessageAnswer::No)) + L"(&N)";
    const std::wstring ok = Wide(ui::AnswerText(ui::MessageAnswer::Ok));
    if (HWND button = GetDlgItem(box, IDYES)) SetWindowTextW(button, yes.c_str());
    if (HWND button = GetDlgItem(box, IDNO)) SetWindowTextW(button, no.c_str());
    if (HWND button = GetDlgItem(box, IDOK)) SetWindowTextW(button, ok.c_str());
    HHOOK hook = buttonHook;
    buttonHook = nullptr;
    UnhookWindowsHookEx(hook);
    return 0;
  }
  return CallNextHookEx(buttonHook, code, wParam, lParam);
}

}  // namespace

void Win32Frontend::ReportReason(const std::string& line) {
  std::lock_guard lock(reasonsMutex);
  reasons.push_back(line);
}

std::wstring Win32Frontend::TakeReasons() {
  std::lock_guard lock(reasonsMutex);
  std::wstring lines;
  for (const std::string& line : reasons) {
    if (!lines.empty()) lines += L"\n";
    lines += ShownText(line);
  }
  reasons.clear();
  return lines;
}

ui::MessageAnswer Win32Frontend::ShowMessage(const ui::MessageBox& box) {
  HWND owner = box.Owned() ? mainWindow.load() : nullptr;
  if (!owner || GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId())
    return ShowBox(box, owner);
  // An owned box belongs to the window's thread; this thread waits for its answer.
  BoxRequest request{&box};
  SendMessageW(owner, kShowBoxMessage, 0, reinterpret_cast<LPARAM>(&request));
  return request.answer;
}

ui::MessageAnswer Win32Frontend::ShowBox(const ui::MessageBox& box, HWND owner) {
  std::wstring text = ShownText(box.text);
  if (box.kind == ui::MessageKind::Failure) {
    // The reason in full sight under the text: the box's 确定 ends the program.
    if (const std::wstring why = TakeReasons(); !why.empty()) text += L"\n\n" + why;
  }
  UINT style = MB_SETFOREGROUND;
  if (box.Buttons() == ui::MessageButtons::YesNo)
    style |= MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1;
  else
    style |= MB_OK | (box.kind == ui::MessageKind::Restored ? MB_ICONINFORMATION : MB_ICONWARNING);
  const std::wstring caption = Wide(box.caption);
  boxesShown.fetch_add(1);
  boxesOpen.fetch_add(1);
  buttonHook = SetWindowsHookExW(WH_CBT, &NameButtons, nullptr, GetCurrentThreadId());
  const int pressed = MessageBoxW(owner, text.c_str(), caption.c_str(), style);
  if (buttonHook) {
    UnhookWindowsHookEx(buttonHook);
    buttonHook = nullptr;
  }
  boxesOpen.fetch_sub(1);
  if (box.Buttons() == ui::MessageButtons::Ok) return ui::MessageAnswer::Ok;
  return pressed == IDYES ? ui::MessageAnswer::Yes : ui::MessageAnswer::No;
}

void Win32Frontend::EndProcess(int exitCode) {
  std::fflush(nullptr);
  // At once: no destructor runs while the repair threads may still use what it destroys.
  std::_Exit(exitCode);
}

}  // namespace mendwell::win32
