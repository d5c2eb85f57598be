// A whole repair through the window on loopback: the real main dialog with its start-up,
// a real tracker, seeder and metainfo server, and a damaged installation. The window
// runs in a fresh copy of this binary, since the repair can only end with the process.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "MainWindow.h"
#include "ScriptedFrontend.h"
#include "config/RepairConfig.h"
#include "support/ClientFolder.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSharedFolderVariable = "MENDWELL_GUI_REPAIR_FOLDER";

[[noreturn]] void Fail(const std::string& why, const ScriptedFrontend& frontend) {
  std::fprintf(stderr, "window repair failed: %s\n", why.c_str());
  for (const AskedMessage& box : frontend.Asked()) {
    std::fprintf(stderr, "  box: %s\n", box.text.c_str());
  }
  std::fflush(nullptr);
  std::_Exit(1);
}

struct RunningWindow {
  ScriptedFrontend* frontend;
  CMendwellDlg* dialog;
  gui::MainWindow* window;
};

// The child's start: the program's start-up on the installation below root, with the
// engine on loopback ports. Everything lives until the process ends, like the program's own.
RunningWindow StartWindow(const fs::path& root) {
  SetInstallDirOverride((root / "install").string());
  auto* frontend = new ScriptedFrontend;
  frontend->Script({ui::MessageAnswer::Yes});
  auto* dialog = new CMendwellDlg(*frontend);
  StateOf(*dialog).engine.session.settings.listenPort = FreePortRange(11);
  StateOf(*dialog).engine.session.settings.bindToInterface = "127.0.0.1";
  auto* window = new gui::MainWindow(*dialog);
  window->show();
  dialog->BeginStartUp();  // beside the event loop, as the program runs it
  return {frontend, dialog, window};
}

// The child: start-up, repair, checks on the window, then the cancel that ends it all.
[[noreturn]] void RepairInWindow(const fs::path& root) {
  const RunningWindow running = StartWindow(root);
  ScriptedFrontend* frontend = running.frontend;
  gui::MainWindow* window = running.window;

  const QString success = QString::fromUtf8(kRepairSucceededText);
  if (!QTest::qWaitFor([&] { return window->StatusText()->text() == success; }, 120000)) {
    Fail("no success text; status line: " + window->StatusText()->text().toStdString(), *frontend);
  }
  const int files = static_cast<int>(DefaultClientLayout().size());
  if (window->ProgressBar()->value() != 10000) Fail("progress bar not full", *frontend);
  if (window->StateCaption()->text() != QString::fromUtf8("做种中")) {
    Fail("state caption " + window->StateCaption()->text().toStdString(), *frontend);
  }
  if (window->PauseButton()->isEnabled()) Fail("pause button enabled", *frontend);
  if (window->windowTitle() != QString::fromUtf8(ui::kWindowTitle)) Fail("title", *frontend);
  if (window->Page(0)->Model()->rowCount() != 7) Fail("torrent page rows", *frontend);
  if (window->Page(1)->Model()->rowCount() != 14) Fail("download page rows", *frontend);
  if (window->Page(2)->Model()->rowCount() != files) Fail("file page rows", *frontend);
  if (window->Page(3)->Model()->rowCount() == 0) Fail("empty log page", *frontend);
  // Each control renders on its own queued call: the file page may follow the text by a
  // render on a busy machine.
  const auto incompleteRow = [&] {
    for (int row = 0; row < files; ++row)
      if (window->Page(2)->Model()->index(row, 3).data().toString() != QStringLiteral("100"))
        return row;
    return -1;
  };
  if (!QTest::qWaitFor([&] { return incompleteRow() < 0; }, 5000))
    Fail("file row " + std::to_string(incompleteRow()) + " not complete", *frontend);
  std::fprintf(stderr, "repaired through the window\n");
  std::fflush(nullptr);
  // Yes: the backups are cleared and a repaired client ends with 0.
  QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
  QTest::qWait(60000);  // the cancel command ends the process from its own thread
  Fail("the cancel did not end the process", *frontend);
}

// The child: pauses and resumes through the window while the download runs, then
// waits for the end of the repair and leaves by cancel.
[[noreturn]] void PauseAndResumeInWindow(const fs::path& root) {
  const RunningWindow running = StartWindow(root);
  ScriptedFrontend* frontend = running.frontend;
  gui::MainWindow* window = running.window;
  QPushButton* pause = window->PauseButton();
  // The refresh enables the button exactly while the torrent downloads.
  // Reaching the seeder can take the engine a minute or more on a busy machine.
  if (!QTest::qWaitFor([&] { return pause->isEnabled(); }, 240000)) {
    Fail("pause button never enabled; status: " + window->StatusText()->text().toStdString(),
         *frontend);
  }
  QTest::mouseClick(pause, Qt::LeftButton);
  if (!GetRepairConfig().paused.load() ||
      !QTest::qWaitFor([&] { return pause->text() == QString::fromUtf8("恢复修复"); }, 30000)) {
    Fail("first press did not pause", *frontend);
  }
  const QString pausedCaption = QString::fromUtf8("暂停数据下载中...");
  if (!QTest::qWaitFor([&] { return window->StateCaption()->text() == pausedCaption; }, 60000)) {
    Fail("caption while paused: " + window->StateCaption()->text().toStdString(), *frontend);
  }
  QTest::keyClick(window, Qt::Key_Return);  // Enter presses the default button
  if (GetRepairConfig().paused.load() ||
      !QTest::qWaitFor([&] { return pause->text() == QString::fromUtf8("暂停修复"); }, 30000)) {
    Fail("second press did not resume", *frontend);
  }
  // After a resume the engine takes about a minute on loopback to reach the seeder again.
  const QString success = QString::fromUtf8(kRepairSucceededText);
  if (!QTest::qWaitFor([&] { return window->StatusText()->text() == success; }, 240000)) {
    Fail("no success text after resuming; status: " + window->StatusText()->text().toStdString(),
         *frontend);
  }
  if (pause->isEnabled()) Fail("pause button enabled while seeding", *frontend);
  std::fprintf(stderr, "paused, resumed and repaired\n");
  std::fflush(nullptr);
  QTest::keyClick(window, Qt::Key_Escape);  // Esc is the cancel command too
  QTest::qWait(60000);
  Fail("the cancel did not end the process", *frontend);
}

// The parent's part: a correct client, a damaged copy and the swarm that serves it.
struct RepairSetUp {
  explicit RepairSetUp(const SwarmOptions& options = {}) { Prepare(options); }
  TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path install = temp.Path() / "install";
  std::unique_ptr<TestSwarm> swarm;

  void Prepare(const SwarmOptions& options) {
    WriteClientFolder(correct, DefaultClientLayout());
    CopyFolder(correct, install);
    FlipByte(install / "data/a.pak", 1000);
    CutFile(install / "data/maps/c.map", 100000);
    fs::remove(install / "sound/d.snd");
    AppendBytes(install / "readme.txt", 5000);
    swarm = std::make_unique<TestSwarm>(correct, options);
    WriteRepairConfig(install, swarm->MetainfoUrl());
  }
};

TEST(WindowRepairTest, RepairsTheInstallationAndLeavesByCancel) {
  // The child (a new copy of this binary running this test) finds the parent's folder
  // through the environment and goes straight to the window.
  std::unique_ptr<RepairSetUp> setUp;
  fs::path root;
  if (const char* shared = std::getenv(kSharedFolderVariable)) {
    root = shared;
  } else {
    setUp = std::make_unique<RepairSetUp>();
    root = setUp->temp.Path();
    setenv(kSharedFolderVariable, root.c_str(), 1);
  }
  EXPECT_EXIT(RepairInWindow(root), testing::ExitedWithCode(0), "repaired through the window");
  unsetenv(kSharedFolderVariable);

  ASSERT_TRUE(setUp);
  for (const ClientFile& file : DefaultClientLayout()) {
    SCOPED_TRACE(file.path);
    EXPECT_EQ(FileSha1(setUp->install / file.path), FileSha1(setUp->correct / file.path));
  }
  EXPECT_FALSE(fs::exists(setUp->install / "tmpTorrent.torrent"));
  // The success deleted the journal, and the emptied backup folder with it.
  EXPECT_FALSE(fs::exists(setUp->install / "zq5backup"));
}

TEST(WindowRepairTest, PausesAndResumesWhileDownloading) {
  std::unique_ptr<RepairSetUp> setUp;
  fs::path root;
  if (const char* shared = std::getenv(kSharedFolderVariable)) {
    root = shared;
  } else {
    SwarmOptions slow;
    slow.uploadRateLimit = 512 * 1024;  // the download lasts long enough to press the button
    setUp = std::make_unique<RepairSetUp>(slow);
    root = setUp->temp.Path();
    setenv(kSharedFolderVariable, root.c_str(), 1);
  }
  EXPECT_EXIT(PauseAndResumeInWindow(root), testing::ExitedWithCode(0),
              "paused, resumed and repaired");
  unsetenv(kSharedFolderVariable);

  ASSERT_TRUE(setUp);
  for (const ClientFile& file : DefaultClientLayout()) {
    SCOPED_TRACE(file.path);
    EXPECT_EQ(FileSha1(setUp->install / file.path), FileSha1(setUp->correct / file.path));
  }
}

}  // namespace
}  // namespace mendwell::test
