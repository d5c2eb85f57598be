// The disk fills up during the download: the repair says which file could not be written
// and why, puts the installation back as it was, and ends with -1 within seconds. The
// disk fills up while the journal is written: the repair says there is too little space,
// removes the journal and ends with -1, the installation as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/RepairConfig.h"
#include "repair/RepairTexts.h"
#include "support/ClientFolder.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/InstallSnapshot.h"
#include "support/RecordingFrontend.h"
#include "support/RepairChild.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct FullDiskCase {
  const char* name;
  std::vector<test::ClientFile> installed;  // the client is these and data/big.pak
  int64_t damageEvery;                      // a byte of data/a.pak flipped every so many bytes
  std::string box;
};

class DiskFullTest : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(DiskFullTest, TheRepairSaysWhyAndLeavesTheInstallationAsItWas) {
  const FullDiskCase& kase = GetParam();
  test::TempDir temp;
  const fs::path correct = temp.Path() / "correct";
  const fs::path install = temp.Path() / "game";
  std::vector<test::ClientFile> client = kase.installed;
  client.push_back({"data/big.pak", 3 << 20});
  test::WriteClientFolder(correct, client);
  test::SmallDisk disk(install, "2m");
  if (!disk.Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs";
  test::WriteClientFolder(install, kase.installed);
  const auto size = static_cast<int64_t>(fs::file_size(install / "data/a.pak"));
  for (int64_t at = 1000; at < size; at += kase.damageEvery)
    test::FlipByte(install / "data/a.pak", at);
  test::TestSwarm swarm(correct);
  test::WriteFile(install / "qn_mw_cfg.xml",
                  "<root><infoRefreshInt>50</infoRefreshInt><torrentURL>" + swarm.MetainfoUrl() +
                      "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");
  const auto before = test::Snapshot(install);

  const fs::path go = temp.Path() / "go";
  const std::string record = temp.Join("record.txt");
  test::RepairChild child(go, [&] {
    SetInstallDirOverride(install.string());
    test::RecordingFrontend frontend(record);
    CMendwellDlg dlg(frontend);
    // The free-space rule asks for at least 600 MiB: let it pass, the disk fills later.
    StateOf(dlg).freeSpaceQuery = [](const std::string&) -> uint64_t { return uint64_t{1} << 40; };
    StateOf(dlg).engine.session.settings.listenPort = test::FreePortRange(11);
    StateOf(dlg).engine.session.settings.bindToInterface = "127.0.0.1";
    dlg.OnInitDialog();
    std::this_thread::sleep_for(120s);  // the repair ends the process
  });
  test::WriteFile(go, "go");
  ASSERT_EQ(child.Wait(90s), 255);

  const test::FrontendRecord seen = test::RecordingFrontend::ReadRecord(record);
  ASSERT_GE(seen.boxes.size(), 1u);
  EXPECT_EQ(seen.boxes[0].text, kase.box);
  // A restore after the hand-over tells the player everything is as before.
  const std::vector<ui::MessageKind> after =
      kase.box == std::string(kNoBackupSpaceText)
          ? std::vector<ui::MessageKind>{}
          : std::vector<ui::MessageKind>{ui::MessageKind::Restored};
  ASSERT_EQ(seen.boxes.size(), 1 + after.size());
  if (!after.empty()) EXPECT_EQ(seen.boxes[1].kind, after[0]);
  EXPECT_EQ(seen.exitCode, -1);
  // Every byte as before (a file the download began is gone again), no journal left.
  EXPECT_EQ(test::Snapshot(install), before);
  EXPECT_FALSE(fs::exists(install / "zq5backup"));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, DiskFullTest,
    ::testing::Values(
        // 1 MiB installed and a missing file of 3 MiB: the download fills the disk.
        FullDiskCase{"DuringTheDownload",
                     {{"game.exe", 600000}, {"data/a.pak", 400000}},
                     int64_t{1} << 40,
                     "写入文件data/big.pak失败：磁盘空间不足（No space left on device）"},
        // 1.8 MB installed, every piece of a 1.2 MB file wrong: its journal cannot fit.
        FullDiskCase{"WhileTheJournalIsWritten",
                     {{"game.exe", 600000}, {"data/a.pak", 1200000}},
                     16384,
                     kNoBackupSpaceText}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mendwell
