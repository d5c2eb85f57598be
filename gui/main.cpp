// mendwell: the desktop window that repairs the game client installed in its folder.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CMendwellApp.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  mendwell::BoundHeapArenas();
  CLI::App cli{"Repairs the game client installed in this program's folder."};
  cli.footer(mendwell::kLoopbackHookHelp);
  cli.set_version_flag("--version", std::string("mendwell ") + mendwell::ProgramVersion());
  std::string installDir;
  cli.add_option("--install-dir", installDir,
                 "the installation to repair (default: the folder of this program)")
      ->check(CLI::ExistingDirectory);
  std::string screenshot;
  int screenshotDelay = 5;
  int screenshotProgress = 0;
  int screenshotTab = 0;
  cli.add_option("--screenshot", screenshot,
                 "save a PNG of the expanded window to this file and exit");
  cli.add_option("--screenshot-delay", screenshotDelay,
                 "seconds before the screenshot; with --screenshot-progress, the longest wait")
      ->check(CLI::Range(0, 3600));
  cli.add_option("--screenshot-progress", screenshotProgress,
                 "take the screenshot once the download has reached this percent (1-99)")
      ->check(CLI::Range(1, 99));
  cli.add_option("--screenshot-tab", screenshotTab,
                 "the information page in the screenshot: 0 torrent, 1 download, 2 files, 3 log")
      ->check(CLI::Range(0, 3));
  CLI11_PARSE(cli, argc, argv);

  mendwell::UseInstallation(installDir);

  int qtArgc = 1;  // the options above are ours; Qt takes its settings from the environment
  mendwell::gui::CMendwellApp app(qtArgc, argv);
  mendwell::gui::AppOptions options;
  options.picture.path = QString::fromStdString(screenshot);
  options.picture.delayMs = screenshotDelay * 1000;
  options.picture.downloadPercent = screenshotProgress;
  options.picture.tab = screenshotTab;
  app.InitInstance(options);
}
