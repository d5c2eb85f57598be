// Ends of the process in the refresh pass and the monitor, each in a child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "repair/refresh/ProgressMonitor.h"
#include "repair/refresh/RefreshPass.h"
#include "support/RecordingFrontend.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingFrontend;
using test::WriteFile;

// Appends every text the control takes to a file, one line each.
void RecordTexts(ui::StaticText& text, const std::string& path) {
  text.SetListener([&text, path] {
    text.TakeChanged();
    std::ofstream(path, std::ios::app) << text.Text() << '\n';
  });
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class IntegrationEndTest : public ::testing::Test {
 protected:
  // A damaged a.pak whose bytes step 3 kept in the journal; then repaired.
  void SetUp() override {
    install = dir.Path() / "game";
    const test::Client client{{"data/a.pak", test::PatternBytes(5000, 1)}};
    test::LayOut(install, client);
    test::FlipByte(install / "data" / "a.pak", 10);
    damaged = ReadFile(install / "data" / "a.pak");
    RecordingFrontend frontend;
    RepairState step3(frontend);
    step3.engine.SetInstallDir(install.string());
    ASSERT_TRUE(step3.backups.PrepareBackupFolder());
    plan = MakeJournalPlan(install.string(), test::VerdictOf(install, client, 4096), {});
    ASSERT_EQ(step3.backups.Seal(plan).status, JournalWriteStatus::Sealed);
    test::LayOut(install, client);
  }
  // Runs a "seeding" pass after the hand-over, with a file list whose second file
  // is missing, so that the integration fails with -1.
  void RunFailingIntegration() {
    RecordingFrontend frontend(dir.Join("record.txt"));
    RepairState state(frontend);
    RecordTexts(state.controls.statusText, dir.Join("status.txt"));
    state.engine.SetInstallDir(install.string());
    state.repairFiles =
        CatalogOfList({{0, FileEntry{(install / "data" / "a.pak").string(), 5000, 0, 1.0f}},
                       {1, FileEntry{(install / "missing.pak").string(), 10, 0, 1.0f}}});
    if (!test::HandOverWith(state.backups, plan)) std::_Exit(9);
    PassFigures figures;
    figures.state = TorrentState::Seeding;
    figures.progress = 1.0f;
    RunMonitorPass(state, figures);
    std::_Exit(7);  // not reached
  }

  test::TempDir dir;
  fs::path install;
  std::string damaged;
  JournalPlan plan;
};

TEST_F(IntegrationEndTest, FailureRestoresClearsAndEnds) {
  EXPECT_EXIT(RunFailingIntegration(), ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(Lines(dir.Join("status.txt")),
            (std::vector<std::string>{"【5/5】 整合修复数据......", "数据整合失败，错误码：-1"}));
  const test::FrontendRecord record = RecordingFrontend::ReadRecord(dir.Join("record.txt"));
  // The status line tells the failure; the one box, that everything is as before.
  ASSERT_EQ(record.boxes.size(), 1u);
  EXPECT_EQ(record.boxes[0].kind, ui::MessageKind::Restored);
  EXPECT_EQ(record.boxes[0].text, kRestoredText);
  EXPECT_EQ(record.boxes[0].buttons, ui::MessageButtons::Ok);
  EXPECT_TRUE(record.boxes[0].owned);
  EXPECT_EQ(record.exitCode, -1);
  EXPECT_EQ(ReadFile(install / "data" / "a.pak"), damaged);
  EXPECT_FALSE(fs::exists(install / "zq5backup"));  // the journal went, then its folder
}

TEST_F(IntegrationEndTest, FailedRestoreKeepsTheBackupsAndSaysSo) {
  fs::remove(install / "data" / "a.pak");
  fs::create_directory(install / "data" / "a.pak");  // cannot be written back
  EXPECT_EXIT(RunFailingIntegration(), ::testing::ExitedWithCode(255), "");
  const test::FrontendRecord record = RecordingFrontend::ReadRecord(dir.Join("record.txt"));
  ASSERT_EQ(record.boxes.size(), 1u);
  EXPECT_EQ(record.boxes[0].text, kRestoreFailedText);
  EXPECT_EQ(record.boxes[0].caption, ui::kWindowTitle);
  EXPECT_FALSE(record.boxes[0].owned);
  EXPECT_EQ(record.boxes[0].buttons, ui::MessageButtons::Ok);
  EXPECT_EQ(InspectJournal(install.string()), JournalState::Sealed);
}

TEST(MonitorEndTest, StopMessageEndsWithZero) {
  test::TempDir dir;
  const std::string record = dir.Join("record.txt");
  EXPECT_EXIT(
      {
        RecordingFrontend frontend(record);
        RepairState state(frontend);
        state.monitorQueue.Post(5);  // discarded by the first look into the queue
        state.monitorQueue.Post(6);  // another message: handled, the loop goes on
        state.monitorQueue.Post(kMonitorStopMessage);
        ProgressMonitor(state);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(RecordingFrontend::ReadRecord(record).exitCode, 0);
}

TEST(MonitorEndTest, StopAndExitWithoutATorrentEndsWithMinusOne) {
  test::TempDir dir;
  const std::string record = dir.Join("record.txt");
  EXPECT_EXIT(
      {
        RecordingFrontend frontend(record);
        RepairState state(frontend);
        state.StopAndExit();
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_EQ(RecordingFrontend::ReadRecord(record).exitCode, -1);
}

}  // namespace
}  // namespace mendwell
