// The mendwell executable takes its documentation picture during a real repair on loopback:
// once the download runs and the progress bar has come far enough, and not later.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "ProgramRun.h"
#include "support/ClientFolder.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;

ProgramRun RunWindow(const std::string& arguments) {
  return RunShellCommand("MENDWELL_TEST_LISTEN_PORT=" + std::to_string(FreePortRange(11)) +
                         " QT_QPA_PLATFORM=offscreen timeout -s KILL 400 '" MENDWELL_BINARY_DIR
                         "/gui/mendwell' " +
                         arguments);
}

TEST(ProgramScreenshotTest, PicturesTheExpandedWindowWhileTheRepairDownloads) {
  TempDir temp;
  const fs::path correct = temp.Path() / "correct";
  const fs::path install = temp.Path() / "install";
  WriteClientFolder(correct, DefaultClientLayout());
  CopyFolder(correct, install);
  fs::remove(install / "data/maps/c.map");  // 500 kB of 1.3 MB: the bar starts below 70 %
  FlipByte(install / "data/a.pak", 1000);
  SwarmOptions slow;
  slow.uploadRateLimit = 32 * 1024;  // the missing half takes about 20 s
  TestSwarm swarm(correct, slow);
  WriteFile(install / "qn_mw_cfg.xml",
            "<root><infoRefreshInt>100</infoRefreshInt><torrentURL>" + swarm.MetainfoUrl() +
                "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");

  const fs::path picture = temp.Path() / "window.png";
  const ProgramRun run =
      RunWindow("--install-dir '" + install.string() + "' --screenshot '" + picture.string() +
                "' --screenshot-progress 70 --screenshot-tab 2"
                " --screenshot-delay 300");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const QImage image(QString::fromStdString(picture.string()));
  // The client area of the expanded window: 662 x 535 with the frame, 172 high collapsed.
  EXPECT_GT(image.width(), 640);
  EXPECT_GT(image.height(), 500);
  // Taken mid-download: the removed file is not whole yet.
  EXPECT_NE(FileSha1(install / "data/maps/c.map"), FileSha1(correct / "data/maps/c.map"));
  // The damaged file was backed up before the download began.
  EXPECT_TRUE(fs::exists(install / "zq5backup"));
}

TEST(ProgramScreenshotTest, GivesUpWithoutAPictureWhenTheDownloadDoesNotComeFarInTime) {
  TempDir temp;
  const fs::path correct = temp.Path() / "correct";
  const fs::path install = temp.Path() / "install";
  WriteClientFolder(correct, DefaultClientLayout());
  CopyFolder(correct, install);
  fs::remove(install / "data/maps/c.map");
  SwarmOptions none;
  none.seeder = false;  // nobody uploads: the bar stays where the check left it
  TestSwarm swarm(correct, none);
  WriteFile(install / "qn_mw_cfg.xml",
            "<root><infoRefreshInt>100</infoRefreshInt><torrentURL>" + swarm.MetainfoUrl() +
                "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");

  const fs::path picture = temp.Path() / "window.png";
  const ProgramRun run =
      RunWindow("--install-dir '" + install.string() + "' --screenshot '" + picture.string() +
                "' --screenshot-progress 90 --screenshot-delay 15");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("no screenshot"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
}  // namespace mendwell::test
