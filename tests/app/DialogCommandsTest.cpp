/*
 * Calls the dialog's command handlers directly and checks what they leave in its controls and in
 * the state reached through StateOf. Except for the last test, everything runs in the test process
 * on a dialog that never goes through OnInitDialog, so no repair is started. The last test does
 * call OnInitDialog, which is expected to end the process, so it runs in a child and is judged by
 * its exit code and the record file it leaves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/RepairConfig.h"
#include "support/DialogState.h"
#include "support/RecordingFrontend.h"
#include "support/TempDir.h"
#include "support/ExitCodes.h"

namespace mendwell {
namespace {

using test::RecordingFrontend;

TEST(DialogCommandsTest, FreshDialog) {
  // Declared before the dialog here and in the tests below: locals are destroyed in reverse order,
  // so the frontend outlives the dialog built on it.
  RecordingFrontend frontend;
  CMendwellDlg dlg(frontend);
  EXPECT_EQ(StateOf(dlg).repairFiles, nullptr);
  EXPECT_TRUE(StateOf(dlg).backups.FolderPath().empty());
  EXPECT_EQ(StateOf(dlg).backups.BackedUpFiles(), 0);
  EXPECT_EQ(dlg.progress.CurrentPhase(), ui::Phase::StartUp);
  EXPECT_EQ(StateOf(dlg).LastState(), "");
  EXPECT_FALSE(StateOf(dlg).minimized.load());
  EXPECT_EQ(StateOf(dlg).backups.Stage(), RepairStage::Planned);
  EXPECT_EQ(StateOf(dlg).stateLabels.size(), 8u);
  EXPECT_EQ(StateOf(dlg).StateLabel("checking"), "检测中");
  EXPECT_EQ(StateOf(dlg).StateLabel("downloading"), "数据下载中");
  EXPECT_EQ(StateOf(dlg).StateLabel("seeding"), "做种中");
  EXPECT_EQ(StateOf(dlg).StateLabel("paused"), "");
  EXPECT_EQ(dlg.controls.window.Title(), ui::kWindowTitle);
  EXPECT_EQ(dlg.controls.window.Width(), 662);
  EXPECT_EQ(dlg.controls.window.Height(), 172);
  EXPECT_EQ(dlg.controls.pauseButton.Text(), "暂停修复");
  EXPECT_FALSE(dlg.controls.pauseButton.IsEnabled());
  EXPECT_EQ(dlg.controls.cancelButton.Text(), "取消修复");
  EXPECT_EQ(dlg.controls.detailsButton.Text(), " 详细信息");
}

// Two presses make a full cycle, 172 to 535 and back to 172, with the collapsed flag changing
// along with the height.
TEST(DialogCommandsTest, DetailsToggleTheWindowSize) {
  RecordingFrontend frontend;
  CMendwellDlg dlg(frontend);
  dlg.OnDetails();
  EXPECT_EQ(dlg.controls.window.Width(), 662);
  EXPECT_EQ(dlg.controls.window.Height(), 535);
  EXPECT_FALSE(dlg.controls.detailsCollapsed.load());
  dlg.OnDetails();
  EXPECT_EQ(dlg.controls.window.Height(), 172);
  EXPECT_TRUE(dlg.controls.detailsCollapsed.load());
}

TEST(DialogCommandsTest, TabsShowExactlyTheSelectedPage) {
  RecordingFrontend frontend;
  CMendwellDlg dlg(frontend);
  dlg.SetupInfoTabs();
  EXPECT_EQ(dlg.controls.infoTabs.Items(),
            (std::vector<std::string>{"种子信息", "下载信息", "文件信息", "日志信息"}));
  EXPECT_EQ(dlg.controls.pages[0], &dlg.controls.torrentInfoPage);
  EXPECT_EQ(dlg.controls.pages[1], &dlg.controls.downInfoPage);
  EXPECT_EQ(dlg.controls.pages[2], &dlg.controls.fileInfoPage);
  EXPECT_EQ(dlg.controls.pages[3], &dlg.controls.msgInfoPage);
  EXPECT_EQ(dlg.controls.fileInfoPage.listCtrl.Columns().size(), 4u);
  // Collects the index of every visible page, so comparing with a one-element list proves both
  // that the right page is shown and that the other three are hidden.
  auto visible = [&] {
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i)
      if (dlg.controls.pages[i]->shown.IsVisible()) shown.push_back(i);
    return shown;
  };
  EXPECT_EQ(visible(), std::vector<int>{0});
  EXPECT_EQ(dlg.controls.currentPage.load(), 0);
  // The repeated 2 selects the page already shown, which must not hide it. For 9 and -1 no
  // particular page is demanded, only that a single page stays visible and is the one currentPage
  // names.
  for (int selection : {2, 2, 3, 0, 1, 3, 9, -1}) {
    dlg.OnTabSelChange(selection);
    const int expected = dlg.controls.currentPage.load();
    if (selection >= 0 && selection < 4) EXPECT_EQ(expected, selection);
    EXPECT_EQ(visible(), std::vector<int>{expected});
  }
}

TEST(DialogCommandsTest, PauseButtonAlternates) {
  RecordingFrontend frontend;
  CMendwellDlg dlg(frontend);
  // The flag belongs to the configuration, not to this dialog, so another test could have left it
  // set; clearing it makes the first press a pause.
  GetRepairConfig().paused.store(false);
  dlg.OnPauseResume();
  // The button names what the next press will do, so it offers to resume while the repair is
  // paused.
  EXPECT_EQ(dlg.controls.pauseButton.Text(), "恢复修复");
  EXPECT_TRUE(GetRepairConfig().paused.load());
  dlg.OnPauseResume();
  EXPECT_EQ(dlg.controls.pauseButton.Text(), "暂停修复");
  EXPECT_FALSE(GetRepairConfig().paused.load());
}

TEST(DialogCommandsTest, MinimizeSetsTheFlag) {
  RecordingFrontend frontend;
  CMendwellDlg dlg(frontend);
  dlg.OnMinimize(true);
  EXPECT_TRUE(StateOf(dlg).minimized.load());
  dlg.OnMinimize(false);
  EXPECT_FALSE(StateOf(dlg).minimized.load());
}

TEST(DialogCommandsTest, FailedMetainfoDownloadEndsBeforeAnyThread) {
#ifdef _WIN32
  GTEST_SKIP() << "reads what the death test's child recorded: without fork the child runs the "
                  "test again from its start, in a temporary folder of its own";
#endif
  test::TempDir dir;
  // A port nobody listens on: bind nothing, use the discard range on loopback.
  test::WriteFile(dir.Path() / "qn_mw_cfg.xml",
                  "<root><torrentURL>http://127.0.0.1:9/none.torrent</torrentURL>"
                  "<torrentSavename>game.torrent</torrentSavename></root>");
  const std::string record = dir.Join("record.txt");
  // The install directory override is made in the child and so does not reach other tests. Should
  // OnInitDialog return, the child ends with 7 and the exit code check fails.
  EXPECT_EXIT(
      {
        SetInstallDirOverride(dir.Str());
        RecordingFrontend frontend(record);
        CMendwellDlg dlg(frontend);
        dlg.OnInitDialog();
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(mendwell::test::kFailureExitCode), "");
  const test::FrontendRecord seen = RecordingFrontend::ReadRecord(record);
  // Stops the test here when the count is wrong, since the lines below index the first box.
  ASSERT_EQ(seen.boxes.size(), 1u);
  EXPECT_EQ(seen.boxes[0].text, "连接BT服务器下载.torrent文件失败！\r\n");
  EXPECT_EQ(seen.boxes[0].caption, ui::kWindowTitle);
  EXPECT_FALSE(seen.boxes[0].owned);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "game.torrent"));
}

}  // namespace
}  // namespace mendwell
