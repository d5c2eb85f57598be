// The cancel command's table, each row in a child process that ends with its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/CMendwellDlg.h"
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

constexpr const char* kConfirm = "您确定退出修复吗？";
constexpr const char* kAskRestore = "下载还未完成，您希望恢复修复前的状态吗？";
constexpr const char* kRestoreFailed = "数据恢复失败，请手工将zq5backup目录下的文件拷贝回安装目录";
constexpr int kReturned = 7;  // the child's code when the command returned

struct Box {
  std::string text;
  bool owned;
  MessageButtons buttons;
};

struct CancelCase {
  std::string title;
  std::string lastState;
  bool backupsTaken;  // step 3 has run
  std::vector<MessageAnswer> answers;
  bool restoreFails;
  int exitCode;
  std::vector<Box> boxes;
  bool installedRestored;
  bool backupsRemain;
  bool successShown = false;  // a refresh showed the success text
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.title; }

class CancelRepairTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelRepairTest, Row) {
  const CancelCase& c = GetParam();
  test::TempDir dir;
  const fs::path install = dir.Path() / "game";
  const std::string record = dir.Join("record.txt");
  WriteFile(install / "data" / "a.pak", "repaired a");
  WriteFile(install / "maps" / "a.pak", "repaired maps a");
  WriteFile(install / "zq5backup" / "data" / "a.pak", "old a");
  WriteFile(install / "zq5backup" / "maps" / "a.pak", "old maps a");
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
        if (c.backupsTaken) {
          dlg.backupFolderPath = (install / "zq5backup").string() + "/";
          dlg.backupMap["data/a.pak"] = (install / "data" / "a.pak").string();
          dlg.backupMap["maps/a.pak"] = (install / "maps" / "a.pak").string();
        }
        dlg.SetLastState(c.lastState);
        dlg.repairSucceeded.store(c.successShown);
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
  EXPECT_EQ(ReadFile(install / "data" / "a.pak"), c.installedRestored ? "old a" : "repaired a");
  EXPECT_EQ(fs::exists(install / "zq5backup" / "data" / "a.pak"), c.backupsRemain);
  EXPECT_EQ(fs::exists(install / "zq5backup" / "maps" / "a.pak"), c.backupsRemain);
  EXPECT_TRUE(fs::is_directory(install / "zq5backup" / "data"));  // folders stay
}

const Box kConfirmBox{kConfirm, true, MessageButtons::YesNo};
const Box kAskBox{kAskRestore, true, MessageButtons::YesNo};
const Box kFailedBox{kRestoreFailed, false, MessageButtons::Ok};

INSTANTIATE_TEST_SUITE_P(Table, CancelRepairTest,
                         ::testing::Values(CancelCase{"NoToTheFirstQuestion",
                                                      "downloading",
                                                      true,
                                                      {MessageAnswer::No},
                                                      false,
                                                      kReturned,
                                                      {kConfirmBox},
                                                      false,
                                                      true},
                                           CancelCase{"DuringTheCheck",
                                                      "checking",
                                                      false,
                                                      {MessageAnswer::Yes},
                                                      false,
                                                      255,
                                                      {kConfirmBox},
                                                      false,
                                                      true},
                                           CancelCase{"ConnectingAfterBackups",
                                                      "connecting",
                                                      true,
                                                      {MessageAnswer::Yes},
                                                      false,
                                                      255,
                                                      {kConfirmBox},
                                                      false,
                                                      false},
                                           CancelCase{"AfterSuccess",
                                                      "seeding",
                                                      true,
                                                      {MessageAnswer::Yes},
                                                      false,
                                                      255,
                                                      {kConfirmBox},
                                                      false,
                                                      false},
                                           // The leave the success text asks for: a
                                           // repaired client ends with 0.
                                           CancelCase{"AfterTheSuccessText",
                                                      "seeding",
                                                      true,
                                                      {MessageAnswer::Yes},
                                                      false,
                                                      0,
                                                      {kConfirmBox},
                                                      false,
                                                      false,
                                                      true},
                                           CancelCase{"DownloadingRestore",
                                                      "downloading",
                                                      true,
                                                      {MessageAnswer::Yes, MessageAnswer::Yes},
                                                      false,
                                                      255,
                                                      {kConfirmBox, kAskBox},
                                                      true,
                                                      false},
                                           CancelCase{"DownloadingKeep",
                                                      "downloading",
                                                      true,
                                                      {MessageAnswer::Yes, MessageAnswer::No},
                                                      false,
                                                      255,
                                                      {kConfirmBox, kAskBox},
                                                      false,
                                                      true},
                                           CancelCase{"DownloadingRestoreFails",
                                                      "downloading",
                                                      true,
                                                      {MessageAnswer::Yes, MessageAnswer::Yes},
                                                      true,
                                                      255,
                                                      {kConfirmBox, kAskBox, kFailedBox},
                                                      true,
                                                      true}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                           return info.param.title;
                         });

}  // namespace
}  // namespace mendwell
