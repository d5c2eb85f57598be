// mendwell: the desktop window that repairs the game client installed in its folder.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

#include "CMendwellApp.h"
#include "config/RepairConfig.h"

int main(int argc, char** argv) {
  CLI::App cli{"Repairs the game client installed in this program's folder."};
  cli.set_version_flag("--version", std::string("mendwell ") + MENDWELL_VERSION);
  std::string installDir;
  cli.add_option("--install-dir", installDir,
                 "the installation to repair (default: the folder of this program)")
      ->check(CLI::ExistingDirectory);
  std::string screenshot;
  int screenshotDelay = 5;
  cli.add_option("--screenshot", screenshot,
                 "save a PNG of the expanded window to this file after the delay and exit");
  cli.add_option("--screenshot-delay", screenshotDelay, "seconds before the screenshot")
      ->check(CLI::Range(0, 3600));
  CLI11_PARSE(cli, argc, argv);

  if (!installDir.empty()) {
    std::filesystem::path dir = std::filesystem::absolute(installDir).lexically_normal();
    std::string text = dir.string();
    while (text.size() > 1 && text.back() == static_cast<char>(dir.preferred_separator)) {
      text.pop_back();
    }
    mendwell::SetInstallDirOverride(text);
  }

  int qtArgc = 1;  // the options above are ours; Qt takes its settings from the environment
  mendwell::gui::CMendwellApp app(qtArgc, argv);
  mendwell::gui::AppOptions options;
  options.screenshotPath = QString::fromStdString(screenshot);
  options.screenshotDelayMs = screenshotDelay * 1000;
  app.InitInstance(options);
}
