// mendwell: the desktop window that repairs the game client installed in its folder.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CMendwellApp.h"
#include "NoDisplay.h"
#include "app/Program.h"
#include "app/ProgramHelp.h"

namespace {

const char* kExitStatus = R"(Exit status:
  0    the repair succeeded (the leave with 取消修复 and 是 after the success text)
  255  (-1) every failure and every other cancel, a folder chooser closed without a
       folder, or no display to open the window on
  2    the command line could not be used (nothing else happened)

Without a folder the window repairs the client installed in its own folder; installed
under /usr (a package), it asks for the installation folder first.
)";

}  // namespace

int main(int argc, char** argv) {
  mendwell::PrepareProcess();
  CLI::App cli{
      "Repairs an installed game client in a window: fetches the metainfo, checks every "
      "file, keeps what the repair changes in an undo journal, downloads the missing pieces "
      "and trims over-long files."};
  cli.footer(std::string(kExitStatus) + "\n" + mendwell::InstallationFilesHelp());
  cli.set_version_flag("--version", std::string("mendwell ") + mendwell::ProgramVersion());
  std::string installDir;
  // The check runs while parsing, so a folder that does not exist ends with status 2 before any
  // installation is touched.
  cli.add_option("--install-dir", installDir,
                 "the installation to repair (default: the folder of this program; installed "
                 "under /usr, the window asks for it)")
      ->check(CLI::ExistingDirectory);
  std::string folder;
  cli.add_option("folder", folder, "the installation to repair, as with --install-dir")
      ->check(CLI::ExistingDirectory);
  // For the documentation's pictures (scripts/screenshot), not for players: left out of
  // --help.
  std::string screenshot;
  int screenshotDelay = 5;
  // The range check below applies only to a value given on the command line. The default 0 lies
  // outside 1 to 99 and so means that no percentage was asked for, which selects the plain delay.
  int screenshotProgress = 0;
  int screenshotTab = 0;
  const std::string hidden;
  cli.add_option("--screenshot", screenshot,
                 "save a PNG of the expanded window to this file and exit")
      ->group(hidden);
  // The upper limit also keeps the later conversion to milliseconds within an int: 3600 becomes
  // 3600000.
  cli.add_option("--screenshot-delay", screenshotDelay,
                 "seconds before the screenshot; with --screenshot-progress, the longest wait")
      ->check(CLI::Range(0, 3600))
      ->group(hidden);
  cli.add_option("--screenshot-progress", screenshotProgress,
                 "take the screenshot once the download has reached this percent (1-99)")
      ->check(CLI::Range(1, 99))
      ->group(hidden);
  cli.add_option("--screenshot-tab", screenshotTab,
                 "the information page in the screenshot: 0 torrent, 1 download, 2 files, 3 log")
      ->check(CLI::Range(0, 3))
      ->group(hidden);
  std::string pagesFile;
  cli.add_option("--pages-file", pagesFile,
                 "write the pages' rows, as the list views show them, once the repair succeeded")
      ->group(hidden);
  try {
    cli.parse(argc, argv);
    // Thrown inside the try so that naming the folder twice is reported and ends like any other
    // parse error.
    if (!installDir.empty() && !folder.empty())
      throw CLI::ValidationError("folder", "name the installation once: --install-dir or a folder");
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version as parse errors too, and exit prints their text and
    // returns 0. Its various codes for real errors all become 2.
    return cli.exit(error) == 0 ? 0 : 2;
  }
  // The two ways of naming the folder become one here. If neither was used installDir stays empty,
  // which the choice of askForInstallation below relies on.
  if (installDir.empty()) installDir = folder;

  mendwell::UseInstallation(installDir);
  // Has to come before the application object, whose construction is where Qt fails without a
  // display.
  mendwell::gui::LeaveWithoutDisplay("mendwell");

  // A count of 1 leaves Qt only the program name. Qt needs the count for as long as the
  // application lives, so it is a variable declared before app.
  int qtArgc = 1;  // the options above are ours; Qt takes its settings from the environment
  mendwell::gui::CMendwellApp app(qtArgc, argv);
  // Reached only if construction succeeded; from here fatal messages are no longer reported as a
  // missing display.
  mendwell::gui::DisplayFound();
  mendwell::gui::AppOptions options;
  // A folder named on the command line always wins: the question is considered only without one.
  options.askForInstallation = installDir.empty() && mendwell::InstalledWithoutClient();
  options.picture.path = QString::fromStdString(screenshot);
  // Seconds to milliseconds: the default 5 becomes 5000.
  options.picture.delayMs = screenshotDelay * 1000;
  options.picture.downloadPercent = screenshotProgress;
  options.picture.tab = screenshotTab;
  options.pagesFile = QString::fromStdString(pagesFile);
  app.InitInstance(options);
}
