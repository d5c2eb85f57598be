// The cancel command's table, each row in a child process that ends with its exit code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "repair/JournalFixture.h"
#include "repair/refresh/ProgressMonitor.h"
#include "support/DialogState.h"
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

// Where the life cycle stands when the cancel comes; Planned: step 3 has not run.
struct CancelCase {
  std::string title;
  std::string lastState;  // what the latest refresh saw: it decides nothing
  RepairStage stage;
  std::vector<MessageAnswer> answers;
  bool restoreFails;
  int exitCode;
  std::vector<Box> boxes;
  bool installedRestored;
  bool journalRemains;
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.title; }

// Step 3's plan for the damaged installation: the bytes the download will change.
JournalPlan PlanFor(const fs::path& install, const test::Client& client) {
  return MakeJournalPlan(install.string(), test::VerdictOf(install, client, 4096), {});
}

// Brings the dialog's life cycle to stage as steps 3 to 5 do, with download (the bytes the
// download writes) run right after the hand-over. False when a step is refused.
bool ReachStage(CMendwellDlg& dlg, RepairStage stage, const JournalPlan& plan,
                const FileList& files, const std::function<void()>& download) {
  if (stage == RepairStage::Planned) return true;
  if (!StateOf(dlg).backups.PrepareBackupFolder() ||
      StateOf(dlg).backups.Seal(plan).status != JournalWriteStatus::Sealed)
    return false;
  if (stage == RepairStage::Sealed) return true;
  if (StateOf(dlg).backups.HandOver({}, [] {}).kind != HandOverOutcome::Kind::HandedOver)
    return false;
  download();
  if (stage == RepairStage::HandedOver) return true;
  return StateOf(dlg).backups.Integrate(*CatalogOfList(files)).kind ==
         IntegrationOutcome::Kind::Integrated;
}

class CancelRepairTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelRepairTest, Row) {
  const CancelCase& c = GetParam();
  test::TempDir dir;
  const fs::path install = dir.Path() / "game";
  const std::string record = dir.Join("record.txt");
  const fs::path logFile = dir.Path() / "log.txt";
  // Two damaged files of one name; step 3 keeps their bytes, then the download repairs them.
  const test::Client client{{"data/a.pak", test::PatternBytes(5000, 1)},
                            {"maps/a.pak", test::PatternBytes(5000, 2)}};
  test::LayOut(install, client);
  test::FlipByte(install / "data" / "a.pak", 10);
  test::FlipByte(install / "maps" / "a.pak", 10);
  const std::string damaged = ReadFile(install / "data" / "a.pak");
  const JournalPlan plan = PlanFor(install, client);
  // What the download writes after the hand-over.
  const auto download = [&] {
    test::LayOut(install, client);
    if (c.restoreFails) {  // a folder stands where maps/a.pak must be written back
      fs::remove(install / "maps" / "a.pak");
      fs::create_directory(install / "maps" / "a.pak");
    }
  };

  EXPECT_EXIT(
      {
        RecordingFrontend frontend(record);
        frontend.ScriptAnswers(c.answers);
        CMendwellDlg dlg(frontend);
        StateOf(dlg).engine.SetInstallDir(install.string());
        StateOf(dlg).log.SetSink([&](const std::vector<RepairLogFile::Line>& lines) {
          std::string text = fs::exists(logFile) ? ReadFile(logFile) : std::string();
          for (const auto& line : lines) text += line.text + "\n";
          WriteFile(logFile, text);
        });
        if (!ReachStage(dlg, c.stage, plan, test::FileListOf(install, client), download))
          std::_Exit(kReturned + 1);
        StateOf(dlg).SetLastState(c.lastState);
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
    EXPECT_EQ(seen.boxes[i].caption, ui::kWindowTitle) << i;
  }
  if (c.exitCode == 255 || c.exitCode == 0) {
    EXPECT_EQ(seen.exitCode, c.exitCode == 0 ? 0 : -1);
  }
  const bool written = c.stage >= RepairStage::HandedOver && !c.installedRestored;
  EXPECT_EQ(ReadFile(install / "data" / "a.pak"), written ? client[0].bytes : damaged);
  EXPECT_EQ(fs::exists(test::JournalFile(install)), c.journalRemains);
  // An emptied backup folder goes with its journal.
  if (!c.journalRemains) EXPECT_FALSE(fs::exists(install / "zq5backup"));

  // The log: every box with its answer in order, what became of the journal once the
  // download could have written, and the summary last (unless the repair had succeeded,
  // which said so when it did).
  const std::string log = ReadFile(logFile);
  size_t at = 0;
  for (size_t i = 0; i < c.boxes.size(); ++i) {
    const std::string answer = c.boxes[i].buttons == MessageButtons::Ok ? "确定"
                               : c.answers.at(i) == MessageAnswer::Yes  ? "是"
                                                                        : "否";
    at = log.find("消息框：" + c.boxes[i].text + "；回答：" + answer + "\n", at);
    ASSERT_NE(at, std::string::npos) << i << "\n" << log;
  }
  const char* restoreLine = nullptr;
  if (c.stage == RepairStage::HandedOver && c.exitCode == 255)
    restoreLine = c.restoreFails ? "数据恢复失败："
                  : c.answers.at(1) == MessageAnswer::Yes
                      ? "已按zq5backup目录中的撤销日志恢复修复前的状态"
                      : "zq5backup目录中的撤销日志保留";
  if (restoreLine) {
    EXPECT_NE(log.find(std::string("\n") + restoreLine), std::string::npos) << log;
    if (c.restoreFails) EXPECT_NE(log.find("maps/a.pak无法恢复"), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("撤销日志"), std::string::npos) << log;
  }
  if (c.exitCode == 255) {
    const size_t last = log.rfind('\n', log.size() - 2);
    EXPECT_EQ(log.substr(last + 1).rfind("修复结束：已取消；", 0), 0u) << log;
  }
}

const Box kConfirmBox{kConfirmExitText, true, MessageButtons::YesNo};
const Box kAskBox{kAskRestoreText, true, MessageButtons::YesNo};
const Box kFailedBox{kRestoreFailedText, false, MessageButtons::Ok};
const Box kRestoredBox{kRestoredText, true, MessageButtons::Ok};  // told before the end

// title, last state, stage, answers, restore fails, exit code, boxes, installation
// restored, journal remains.
INSTANTIATE_TEST_SUITE_P(
    Table, CancelRepairTest,
    ::testing::Values(
        CancelCase{"NoToTheFirstQuestion",
                   "downloading",
                   RepairStage::HandedOver,
                   {MessageAnswer::No},
                   false,
                   kReturned,
                   {kConfirmBox},
                   false,
                   true},
        CancelCase{"DuringTheCheck",
                   "checking",
                   RepairStage::Planned,
                   {MessageAnswer::Yes},
                   false,
                   255,
                   {kConfirmBox},
                   false,
                   false},
        // Sealed but not handed over: nothing changed, so nothing is asked or put back.
        CancelCase{"AfterTheJournalBeforeTheDownload",
                   "downloading",
                   RepairStage::Sealed,
                   {MessageAnswer::Yes},
                   false,
                   255,
                   {kConfirmBox},
                   false,
                   false},
        // The download was resumed a moment ago; no refresh has seen it yet.
        CancelCase{"RightAfterTheDownloadResumed",
                   "connecting",
                   RepairStage::HandedOver,
                   {MessageAnswer::Yes, MessageAnswer::Yes},
                   false,
                   255,
                   {kConfirmBox, kAskBox, kRestoredBox},
                   true,
                   false},
        // Integrated, whatever the last refresh showed: a repaired client ends with 0.
        CancelCase{"AfterTheIntegration",
                   "downloading",
                   RepairStage::Integrated,
                   {MessageAnswer::Yes},
                   false,
                   0,
                   {kConfirmBox},
                   false,
                   false},
        CancelCase{"DownloadingRestore",
                   "downloading",
                   RepairStage::HandedOver,
                   {MessageAnswer::Yes, MessageAnswer::Yes},
                   false,
                   255,
                   {kConfirmBox, kAskBox, kRestoredBox},
                   true,
                   false},
        CancelCase{"DownloadingKeep",
                   "downloading",
                   RepairStage::HandedOver,
                   {MessageAnswer::Yes, MessageAnswer::No},
                   false,
                   255,
                   {kConfirmBox, kAskBox},
                   false,
                   true},
        // Every other file is put back; the journal stays for a second try.
        CancelCase{"DownloadingRestoreFails",
                   "downloading",
                   RepairStage::HandedOver,
                   {MessageAnswer::Yes, MessageAnswer::Yes},
                   true,
                   255,
                   {kConfirmBox, kAskBox, kFailedBox},
                   true,
                   true}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.title; });

// The child's part: a pass that integrates stays right after it until the cancel has begun.
[[noreturn]] void CancelWhileAPassIntegrates(const fs::path& install, const test::Client& client,
                                             const JournalPlan& plan, const std::string& record) {
  RecordingFrontend frontend(record);
  frontend.ScriptAnswers({MessageAnswer::Yes});
  CMendwellDlg dlg(frontend);
  StateOf(dlg).engine.SetInstallDir(install.string());
  const FileList files = test::FileListOf(install, client);
  StateOf(dlg).repairFiles = CatalogOfList(files);
  if (!ReachStage(dlg, RepairStage::HandedOver, plan, files,
                  [&] { test::LayOut(install, client); }))
    std::_Exit(kReturned + 1);

  std::atomic<bool> integrated{false};
  dlg.controls.statusText.SetListener([&] {
    dlg.controls.statusText.TakeChanged();  // every text reaches the listener
    if (dlg.controls.statusText.Text() != kStepTexts[4]) return;
    // 【5/5】 is shown right before the integration: let it run, then hold the pass.
    std::thread([&] {
      while (!StateOf(dlg).backups.Succeeded()) std::this_thread::yield();
      integrated.store(true);
    }).detach();
  });
  std::thread pass([&dlg] {
    PassFigures figures;
    figures.state = TorrentState::Seeding;
    figures.progress = 1.0f;
    RunMonitorPass(StateOf(dlg), figures);
  });
  while (!integrated.load()) std::this_thread::yield();
  dlg.OnCancelRepair();  // the pass may or may not have shown the success text by now
  pass.join();
  std::_Exit(kReturned);
}

// The cancel is confirmed while a refresh pass has just integrated: the repair is done,
// so the cancel must end with 0 and clear the journal, whether or not the success text
// is on the screen yet, never take the repair for one still downloading.
TEST(CancelDuringAPassTest, CancelRightAfterTheIntegrationEndsWithZero) {
  test::TempDir dir;
  const fs::path install = dir.Path() / "game";
  const std::string record = dir.Join("record.txt");
  const test::Client client{{"data/a.pak", test::PatternBytes(5000, 1)}};
  test::LayOut(install, client);
  test::FlipByte(install / "data" / "a.pak", 10);
  const JournalPlan plan = PlanFor(install, client);

  EXPECT_EXIT(CancelWhileAPassIntegrates(install, client, plan, record),
              ::testing::ExitedWithCode(0), "");

  const test::FrontendRecord seen = RecordingFrontend::ReadRecord(record);
  ASSERT_EQ(seen.boxes.size(), 1u);  // the exit question, no restore question
  EXPECT_EQ(seen.boxes[0].text, kConfirmExitText);
  EXPECT_EQ(seen.exitCode, 0);
  EXPECT_EQ(ReadFile(install / "data" / "a.pak"), client[0].bytes);
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

}  // namespace
}  // namespace mendwell
