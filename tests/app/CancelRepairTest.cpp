// The cancel command's table, each row in a child process that ends with its exit code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/CMendwellDlg.h"
#include "repair/JournalFixture.h"
#include "repair/RefreshProgress.h"
#include "support/RecordingFrontend.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RecordingFrontend;
using test::WriteFile;
using ui::MessageAnswer;
using ui::MessageButtons;

constexpr int kReturned = 7;  // the child's code when the command returned

struct Box {
  std::string text;
  bool owned;
  MessageButtons buttons;
};

struct CancelCase {
  std::string title;
  std::string lastState;  // what the latest refresh saw: it decides nothing
  bool backupsTaken;      // step 3 has run
  bool downloadResumed;   // the worker resumed the download
  std::vector<MessageAnswer> answers;
  bool restoreFails;
  int exitCode;
  std::vector<Box> boxes;
  bool installedRestored;
  bool journalRemains;
  bool successShown = false;  // a refresh showed the success text
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.title; }

// Step 3 on the damaged installation: the journal keeps the bytes the download will change.
void KeepDamagedBytes(const fs::path& install, const test::Client& client) {
  RecordingFrontend frontend;
  RepairState step3(frontend);
  step3.engine.SetInstallDir(install.string());
  ASSERT_TRUE(step3.backups.PrepareBackupFolder());
  const auto plan = MakeJournalPlan(install.string(), test::VerdictOf(install, client, 4096), {});
  ASSERT_EQ(step3.backups.KeepBackups(plan, {}).status, JournalWriteStatus::Sealed);
}

class CancelRepairTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelRepairTest, Row) {
  const CancelCase& c = GetParam();
  test::TempDir dir;
  const fs::path install = dir.Path() / "game";
  const std::string record = dir.Join("record.txt");
  // Two damaged files of one name; step 3 keeps their bytes, then the download repairs them.
  const test::Client client{{"data/a.pak", test::PatternBytes(5000, 1)},
                            {"maps/a.pak", test::PatternBytes(5000, 2)}};
  test::LayOut(install, client);
  test::FlipByte(install / "data" / "a.pak", 10);
  test::FlipByte(install / "maps" / "a.pak", 10);
  const std::string damaged = ReadFile(install / "data" / "a.pak");
  if (c.backupsTaken) {
    ASSERT_NO_FATAL_FAILURE(KeepDamagedBytes(install, client));
  }
  test::LayOut(install, client);
  if (c.restoreFails) {  // a folder stands where maps/a.pak must be written back
    fs::remove(install / "maps" / "a.pak");
    fs::create_directory(install / "maps" / "a.pak");
  }

  EXPECT_EXIT(
      {
        RecordingFrontend frontend(record);
        frontend.ScriptAnswers(c.answers);
        CMendwellDlg dlg(frontend);
        dlg.engine.SetInstallDir(install.string());
        if (c.backupsTaken && !dlg.backups.PrepareBackupFolder()) std::_Exit(kReturned + 1);
        if (c.downloadResumed && !dlg.backups.HandOver([] {})) std::_Exit(kReturned + 2);
        dlg.SetLastState(c.lastState);
        if (c.successShown) dlg.progress.EnterPhase(ui::Phase::Succeeded);
        dlg.OnCancelRepair();
        std::_Exit(kReturned);
      },
      ::testing::ExitedWithCode(c.exitCode), "");

  const test::FrontendRecord seen = RecordingFrontend::ReadRecord(record);
  ASSERT_EQ(seen.boxes.size(), c.boxes.size());
  for (size_t i = 0; i < c.boxes.size(); ++i) {
    EXPECT_EQ(seen.boxes[i].text, c.boxes[i].text) << i;
    EXPECT_EQ(seen.boxes[i].owned, c.boxes[i].owned) << i;
    EXPECT_EQ(seen.boxes[i].buttons, c.boxes[i].buttons) << i;
    EXPECT_EQ(seen.boxes[i].caption, kWindowTitle) << i;
  }
  if (c.exitCode == 255 || c.exitCode == 0) {
    EXPECT_EQ(seen.exitCode, c.exitCode == 0 ? 0 : -1);
  }
  EXPECT_EQ(ReadFile(install / "data" / "a.pak"),
            c.installedRestored ? damaged : client[0].bytes);
  EXPECT_EQ(fs::exists(test::JournalFile(install)), c.journalRemains);
}

const Box kConfirmBox{kConfirmExitText, true, MessageButtons::YesNo};
const Box kAskBox{kAskRestoreText, true, MessageButtons::YesNo};
const Box kFailedBox{kRestoreFailedText, false, MessageButtons::Ok};

// title, last state, backups taken, download resumed, answers, restore fails, exit code,
// boxes, installation restored, journal remains, success shown.
INSTANTIATE_TEST_SUITE_P(
    Table, CancelRepairTest,
    ::testing::Values(
        CancelCase{"NoToTheFirstQuestion", "downloading", true, true, {MessageAnswer::No}, false,
                   kReturned, {kConfirmBox}, false, true},
        CancelCase{"DuringTheCheck", "checking", false, false, {MessageAnswer::Yes}, false, 255,
                   {kConfirmBox}, false, false},
        CancelCase{"AfterTheJournalBeforeTheDownload", "connecting", true, false,
                   {MessageAnswer::Yes}, false, 255, {kConfirmBox}, false, false},
        // The download was resumed a moment ago; no refresh has seen it yet.
        CancelCase{"RightAfterTheDownloadResumed", "connecting", true, true,
                   {MessageAnswer::Yes, MessageAnswer::Yes}, false, 255,
                   {kConfirmBox, kAskBox}, true, false},
        // The leave the success text asks for: a repaired client ends with 0.
        CancelCase{"AfterTheSuccessText", "seeding", true, true, {MessageAnswer::Yes}, false, 0,
                   {kConfirmBox}, false, false, true},
        CancelCase{"DownloadingRestore", "downloading", true, true,
                   {MessageAnswer::Yes, MessageAnswer::Yes}, false, 255, {kConfirmBox, kAskBox},
                   true, false},
        CancelCase{"DownloadingKeep", "downloading", true, true,
                   {MessageAnswer::Yes, MessageAnswer::No}, false, 255, {kConfirmBox, kAskBox},
                   false, true},
        // Every other file is put back; the journal stays for a second try.
        CancelCase{"DownloadingRestoreFails", "downloading", true, true,
                   {MessageAnswer::Yes, MessageAnswer::Yes}, true, 255,
                   {kConfirmBox, kAskBox, kFailedBox}, true, true}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.title; });

// The child's part: a pass that shows the success stays until the cancel has begun.
[[noreturn]] void CancelWhileAPassShowsTheSuccess(const fs::path& install,
                                                  const std::string& record) {
  RecordingFrontend frontend(record);
  frontend.ScriptAnswers({MessageAnswer::Yes});
  CMendwellDlg dlg(frontend);
  dlg.engine.SetInstallDir(install.string());
  if (!dlg.backups.PrepareBackupFolder()) std::_Exit(kReturned + 1);
  if (!dlg.backups.HandOver([] {})) std::_Exit(kReturned + 2);
  dlg.repairFileList[0] = FileEntry{(install / "data" / "a.pak").string(), 5000, 0, 1.0f};

  std::atomic<bool> successShown{false};
  dlg.controls.statusText.SetListener([&] {
    dlg.controls.statusText.TakeChanged();  // every text reaches the listener
    if (dlg.controls.statusText.Text() != kRepairSucceededText) return;
    successShown.store(true);
    // The pass stays here until the cancel has begun, and a while longer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!dlg.ending.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  std::thread pass([&dlg] {
    PassFigures figures;
    figures.state = "seeding";
    figures.progress = 1.0f;
    ApplyPass(dlg, figures);
  });
  while (!successShown.load()) std::this_thread::yield();
  dlg.OnCancelRepair();
  pass.join();
  std::_Exit(kReturned);
}

// The cancel is confirmed while a refresh pass is between its success text and the end of
// the pass: the repair is done and shown as such, so the cancel must end with 0 and clear
// the journal, not take the repair for one still downloading.
TEST(CancelDuringAPassTest, CancelAfterTheSuccessTextOfAPassInFlightEndsWithZero) {
  test::TempDir dir;
  const fs::path install = dir.Path() / "game";
  const std::string record = dir.Join("record.txt");
  const test::Client client{{"data/a.pak", test::PatternBytes(5000, 1)}};
  test::LayOut(install, client);
  test::FlipByte(install / "data" / "a.pak", 10);
  ASSERT_NO_FATAL_FAILURE(KeepDamagedBytes(install, client));
  test::LayOut(install, client);  // what the download wrote

  EXPECT_EXIT(CancelWhileAPassShowsTheSuccess(install, record), ::testing::ExitedWithCode(0), "");

  const test::FrontendRecord seen = RecordingFrontend::ReadRecord(record);
  ASSERT_EQ(seen.boxes.size(), 1u);  // the exit question, no restore question
  EXPECT_EQ(seen.boxes[0].text, kConfirmExitText);
  EXPECT_EQ(seen.exitCode, 0);
  EXPECT_EQ(ReadFile(install / "data" / "a.pak"), client[0].bytes);
  EXPECT_FALSE(fs::exists(test::JournalFile(install)));
}

}  // namespace
}  // namespace mendwell
