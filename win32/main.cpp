// mendwell.exe: the Windows window that repairs the game client installed in its folder.
// First: the window part of <windows.h> (Win32Api.h) before the core brings it without.
#include "Win32Api.h"

#include <commctrl.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogSource.h"
#include "MainDialog.h"
#include "Wide.h"
#include "Win32Frontend.h"
#include "WindowProbe.h"
#include "app/Program.h"
#include "app/ProgramHelp.h"

namespace {

const char* kExitStatus = R"(Exit status:
  0    the repair succeeded (the leave with 取消修复 and 是 after the success text)
  -1   every failure and every other cancel
  2    the command line could not be used (nothing else happened)

Without a folder the window repairs the client installed in its own folder.
)";

// The command line as UTF-8, whatever the system's code page.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(mendwell::win32::Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

// A window program has no console of its own: help, version and command-line errors go to
// the console it was started from, if any.
void UseParentConsole() {
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    SetConsoleOutputCP(CP_UTF8);
  }
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(mendwell::win32::Wide(path)), error);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  mendwell::PrepareProcess();
  if (GetStdHandle(STD_OUTPUT_HANDLE) == nullptr) UseParentConsole();
  CLI::App cli{
      "Repairs an installed game client in a window: fetches the metainfo, checks every "
      "file, keeps what the repair changes in an undo journal, downloads the missing pieces "
      "and trims over-long files."};
  cli.footer(std::string(kExitStatus) + "\n" + mendwell::InstallationFilesHelp());
  cli.set_version_flag("--version", std::string("mendwell ") + mendwell::ProgramVersion());
  std::string installDir, folder;
  cli.add_option("--install-dir", installDir,
                 "the installation to repair (default: the folder of this program)");
  cli.add_option("folder", folder, "the installation to repair, as with --install-dir");
  // For the documentation's pictures and the tests, not for players: left out of --help.
  const std::string hidden;
  std::string screenshot, pages;
  mendwell::win32::ProbeOptions probes;
  int delaySeconds = 5;
  cli.add_option("--screenshot", screenshot, "save a PNG of the expanded window and exit")
      ->group(hidden);
  cli.add_option("--screenshot-delay", delaySeconds,
                 "seconds before the screenshot; with --screenshot-progress, the longest wait")
      ->check(CLI::Range(0, 3600))
      ->group(hidden);
  cli.add_option("--screenshot-progress", probes.downloadPercent,
                 "take the screenshot once the download has reached this percent (1-99)")
      ->check(CLI::Range(1, 99))
      ->group(hidden);
  cli.add_option("--screenshot-tab", probes.tab,
                 "the information page in the screenshot: 0 torrent, 1 download, 2 files, 3 log")
      ->check(CLI::Range(0, 3))
      ->group(hidden);
  cli.add_option("--pages-file", pages,
                 "write the pages' rows, as the list views show them, once the repair succeeded")
      ->group(hidden);
  std::vector<std::string> arguments = Arguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  try {
    cli.parse(static_cast<int>(argv.size()), argv.data());
    if (!installDir.empty() && !folder.empty())
      throw CLI::ValidationError("folder", "name the installation once: --install-dir or a folder");
    if (installDir.empty()) installDir = folder;
    if (!installDir.empty() && !IsFolder(installDir))
      throw CLI::ValidationError("--install-dir", "no such folder: " + installDir);
  } catch (const CLI::ParseError& error) {
    return cli.exit(error) == 0 ? 0 : 2;
  }
  probes.picture = mendwell::win32::Wide(screenshot);
  probes.pages = mendwell::win32::Wide(pages);
  probes.delayMs = delaySeconds * 1000;

  mendwell::UseInstallation(installDir);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  mendwell::win32::Win32Frontend frontend;
  // Lives until the process ends: the repair threads use it to the last moment.
  auto* dialog = new mendwell::CMendwellDlg(frontend);
  dialog->ApplyEnvironmentHook();
  auto* window = new mendwell::win32::MainDialog(mendwell::win32::SourceOf(*dialog), frontend);
  if (!window->Create()) {
    std::fprintf(stderr, "mendwell: the window cannot be created (error %lu)\n", GetLastError());
    frontend.EndProcess(-1);
  }
  frontend.SetMainWindow(window->Window());
  mendwell::win32::ArmProbes(*window, mendwell::win32::SourceOf(*dialog), frontend, probes);
  // Beside the message loop: the window paints and answers from its first moment.
  dialog->BeginStartUp();
  const int code = window->Run();
  // Nothing quits the loop; should it end anyway, leave without destroying what the repair
  // threads still use.
  frontend.EndProcess(code);
}
