// A driver of the Windows window without the repair core: the window renders control models
// that a script thread writes as a repair would (the start-up's busy bar, the steps, the
// download line, the pages' rows), and its commands act on them. It checks the window where
// the core does not run; the real window runs the real repair (mendwell.exe).
// Usage: window-driver.exe [--screenshot FILE [--tab N] [--delay MS]] [--rows N]
#include "Win32Api.h"

#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "MainDialog.h"
#include "Wide.h"
#include "Win32Frontend.h"
#include "WindowProbe.h"
#include "repair/RepairTexts.h"
#include "ui/WindowControls.h"
#include "ui/WindowTexts.h"

namespace {

using namespace mendwell;

// What the script thread and the window share: Script writes the controls and the progress while
// the window and its commands read and change the same objects. One instance lives for the whole
// process.
struct Driven {
  ui::WindowControls controls;
  ui::RepairProgress progress;
};

// Runs on its own thread and never returns. It goes through the start-up text, the Snapshot phase
// and the filled pages once, then stays in the Download loop until the process ends.
void Script(Driven& d, int files) {
  d.controls.statusText.SetText(kCheckStarting);
  // For this second no phase has been entered yet, so the start-up state stays on screen long
  // enough to be seen.
  Sleep(1000);
  d.progress.EnterPhase(ui::Phase::Snapshot);
  d.controls.stateCaption.SetText("检测中");
  d.controls.statusText.SetText(kStepTexts[0]);
  d.controls.torrentInfoPage.listCtrl.Update([](std::vector<ui::ListRow>& rows) {
    const char* labels[] = {"保存路径", "文件数量", "种子创建者", "种子块大小",
                            "种子名字", "种子注释", "种子总尺寸"};
    for (const char* label : labels) rows.push_back({{label, "值\r\n"}, 0, {}});
  });
  d.controls.fileInfoPage.listCtrl.Update([files](std::vector<ui::ListRow>& rows) {
    // The modulos only vary the text: row 100 reads pack100.pak, 3.5, 9 and 0. The fourth cell
    // starts at 0 and is the one the download loop rewrites.
    for (int i = 0; i < files; ++i)
      rows.push_back({{"Z:\\client\\data\\pack" + std::to_string(i) + ".pak",
                       std::to_string(i % 97) + ".5", std::to_string(i % 13), "0"},
                      i,
                      {}});
  });
  d.progress.EnterPhase(ui::Phase::Download);
  d.controls.stateCaption.SetText("数据下载中");
  d.controls.pauseButton.Enable(true);
  for (int step = 0;; ++step) {
    // The modulo keeps the position below kProgressScale. Step 10 gives 370 if the scale is larger
    // than that, and the status line then shows 3/100MB [3%].
    const int pos = (step * 37) % ui::kProgressScale;
    d.controls.progressBar.SetPos(pos);
    d.controls.statusText.SetText("下载：" + std::to_string(step % 900) + ".5KB/S\t上传：0KB/S\t" +
                                  std::to_string(pos / 100) + "/100MB [" +
                                  std::to_string(pos / 100) + "%]\t剩余时间：1.2分钟");
    d.controls.fileInfoPage.listCtrl.Update([step](std::vector<ui::ListRow>& rows) {
      // With --rows 0 the list is empty, and the modulo below would divide by zero. With 1000
      // rows, step 1005 writes 96 into row 5.
      if (!rows.empty())
        rows[static_cast<size_t>(step) % rows.size()].cells[3] = std::to_string(step % 101);
    });
    d.controls.msgInfoPage.listCtrl.Update([step](std::vector<ui::ListRow>& rows) {
      // The newest message goes on top, so each step moves all the older rows down by one.
      rows.insert(
          rows.begin(),
          ui::ListRow{
              {"2027-01-04 22:00:00", "下载引擎：第" + std::to_string(step) + "行"}, 0, {}});
    });
    Sleep(20);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  win32::ProbeOptions probes;
  int files = 1000;
  // Options come in pairs of name and value. A last name without a value ends the loop unread, and
  // an unknown name is passed over with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::wstring option = argv[i];
    if (option == L"--screenshot") probes.picture = argv[i + 1];
    if (option == L"--tab") probes.tab = _wtoi(argv[i + 1]);
    if (option == L"--delay") probes.delayMs = _wtoi(argv[i + 1]);
    // _wtoi gives 0 for text that is no number, so such a value leaves the file list empty.
    if (option == L"--rows") files = _wtoi(argv[i + 1]);
  }
  INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);

  // Never deleted: the detached thread and the commands below keep this raw pointer until the
  // process ends.
  auto* d = new Driven;
  win32::Win32Frontend frontend;
  d->controls.window.Resize(ui::kWindowWidth, ui::kCollapsedHeight);
  for (int tab = 0; tab < 4; ++tab) {
    d->controls.infoTabs.InsertItem(tab, ui::kTabTexts[tab]);
    d->controls.pages[static_cast<size_t>(tab)]->OnInitDialog();
    d->controls.pages[static_cast<size_t>(tab)]->shown.Show(tab == 0);
  }
  d->controls.progressBar.SetRange(0, ui::kProgressScale);
  auto tabSelChange = [d](int selection) {
    // The old page has to be hidden while currentPage still names it. Choosing the current tab
    // again hides and then shows the same page, so it stays visible.
    d->controls.pages[static_cast<size_t>(d->controls.currentPage.load())]->shown.Show(false);
    d->controls.currentPage.store(selection);
    d->controls.pages[static_cast<size_t>(selection)]->shown.Show(true);
  };
  win32::WindowSource source{
      d->controls,
      d->progress,
      [d, &frontend] {
        // Any answer but Yes leaves the window running.
        ui::MessageBox box{ui::MessageKind::ConfirmExit, kConfirmExitText, ui::kWindowTitle};
        if (frontend.ShowMessage(box) == ui::MessageAnswer::Yes) frontend.EndProcess(-1);
      },
      [d] {
        // The button's own text is the only record of the paused state. Script does not look at
        // it, so the numbers go on moving while the button offers to resume.
        const bool paused = d->controls.pauseButton.Text() == ui::kResumeText;
        d->controls.pauseButton.SetText(paused ? ui::kPauseText : ui::kResumeText);
      },
      [d] {
        std::atomic<bool>& collapsed = d->controls.detailsCollapsed;
        // exchange returns the value from before the click: true means the details were collapsed,
        // so false is stored and the window grows to kExpandedHeight.
        const bool was = collapsed.exchange(!collapsed.load());
        d->controls.window.Resize(ui::kWindowWidth,
                                  was ? ui::kExpandedHeight : ui::kCollapsedHeight);
      },
      tabSelChange,
      [d](int column) { d->controls.fileInfoPage.OnColumnClickFileList(column); },
      [](bool) {},
  };
  auto* window = new win32::MainDialog(source, frontend);
  window->Create();
  frontend.SetMainWindow(window->Window());
  win32::ArmProbes(*window, source, frontend, probes);
  // Started last, so the setup above has the models to itself. Detached because Script never
  // returns: a join would wait forever, and destroying a joinable std::thread terminates the
  // program.
  std::thread([d, files] { Script(*d, files); }).detach();
  frontend.EndProcess(window->Run());
}
