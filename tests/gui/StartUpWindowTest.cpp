// The window during a start-up whose metainfo server takes the connection and never
// answers: it paints, and Esc or the close box ends the process with 255 through the
// exit question, without waiting for the download to give up. The window runs in a fresh
// copy of this binary, since that end is the end of the process.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "PaintCounter.h"
#include "MainWindow.h"
#include "app/CMendwellDlg.h"
#include "config/RepairConfig.h"
#include "support/FreePort.h"
#include "support/RecordingFrontend.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSharedFolderVariable = "MENDWELL_GUI_START_UP_FOLDER";
constexpr const char* kPaintedMark = "the window paints while the metainfo server is silent";

// The child: the program's start-up against a silent server, then the cancel command
// given the way the case says, answered Yes.
[[noreturn]] void CancelDuringSilentStartUp(const fs::path& root, bool byEscape) {
  SilentServer silent;
  const fs::path install = root / "install";
  WriteFile(install / "qn_mw_cfg.xml", "<root><torrentURL>" + silent.Url("/client.torrent") +
                                           "</torrentURL><torrentSavename>client.torrent"
                                           "</torrentSavename></root>");
  SetInstallDirOverride(install.string());
  auto* frontend = new RecordingFrontend((root / "record.txt").string());
  frontend->ScriptAnswers({ui::MessageAnswer::Yes});
  auto* dialog = new CMendwellDlg(*frontend);
  dialog->engine.session.settings.listenPort = FreePortRange(11);
  dialog->engine.session.settings.bindToInterface = "127.0.0.1";
  auto* window = new gui::MainWindow(*dialog);
  PaintCounter paints(window);
  window->show();
  dialog->BeginStartUp();  // as the program does

  if (!QTest::qWaitFor([&] { return silent.Connections() > 0; }, 60000)) std::_Exit(3);
  const int before = paints.Count();
  window->update();
  if (!QTest::qWaitFor([&] { return paints.Count() > before; }, 30000)) std::_Exit(4);
  std::fprintf(stderr, "%s\n", kPaintedMark);
  std::fflush(stderr);
  if (byEscape) {
    QTest::keyClick(window, Qt::Key_Escape);
  } else {
    window->close();  // what the close box sends
  }
  QTest::qWait(60000);
  std::_Exit(5);
}

class StartUpWindowTest : public testing::TestWithParam<bool> {};

TEST_P(StartUpWindowTest, PaintsAndEndsWith255OnCancel) {
  const bool byEscape = GetParam();
  std::unique_ptr<TempDir> temp;
  fs::path root;
  if (const char* shared = std::getenv(kSharedFolderVariable)) {
    root = shared;
  } else {
    temp = std::make_unique<TempDir>();
    root = temp->Path();
    setenv(kSharedFolderVariable, root.c_str(), 1);
  }
  EXPECT_EXIT(CancelDuringSilentStartUp(root, byEscape), testing::ExitedWithCode(255),
              kPaintedMark);
  unsetenv(kSharedFolderVariable);

  ASSERT_TRUE(temp);
  const FrontendRecord seen = RecordingFrontend::ReadRecord((root / "record.txt").string());
  // The exit question, answered Yes, and nothing of a failed download.
  ASSERT_EQ(seen.boxes.size(), 1u);
  EXPECT_EQ(seen.boxes[0].text, "您确定退出修复吗？");
  EXPECT_TRUE(seen.boxes[0].owned);
  EXPECT_TRUE(seen.reasons.empty());
  EXPECT_EQ(seen.exitCode, -1);
  EXPECT_FALSE(fs::exists(root / "install" / "client.torrent"));
}

INSTANTIATE_TEST_SUITE_P(Cancel, StartUpWindowTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Escape" : "CloseBox");
                         });

}  // namespace
}  // namespace mendwell::test
