// The journal of a changed installation, damaged: a repair cancelled with --on-cancel keep
// while the download runs leaves its journal (and the mark that the download was handed
// over under it); whatever byte of the journal is then damaged, `mendwell-cli --rollback`
// and the next repair refuse it with the reason and the offset, keep it, change nothing and
// end with 255. Where the damage lies at its end, --rollback --salvage puts everything back.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <functional>

#include "E2eClient.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/InstallSnapshot.h"
#include "support/JournalRecords.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

const char* kDamagedJournalBox = "zq5backup目录中的撤销日志已损坏，修复没有改动任何文件。";

struct Damage {
  const char* name;
  // Damages the journal's bytes; returns the offset the refusal names.
  std::function<size_t(std::string& bytes, const std::vector<RecordAt>& records)> apply;
  bool salvageWhole;  // --rollback --salvage puts every byte back
};

void Flip(std::string& bytes, size_t at) { bytes.at(at) = static_cast<char>(bytes[at] ^ 0x10); }

std::vector<Damage> Damages() {
  const auto seal = [](const std::vector<RecordAt>& records) { return records.back().offset; };
  return {
      {"a flip in the head",
       [](std::string& b, const auto&) {
         Flip(b, journal::kHeaderSize + 2);
         return size_t{0};
       },
       false},
      {"a flip in a record",
       [](std::string& b, const auto& records) {
         const RecordAt& record = records[records.size() / 2];
         Flip(b, record.offset + journal::kHeaderSize + record.length / 2);
         return record.offset;
       },
       false},
      {"a flip in the seal",
       [seal](std::string& b, const auto& records) {
         Flip(b, seal(records) + journal::kHeaderSize + 3);
         return seal(records);
       },
       true},
      {"a flip in the last byte",
       [seal](std::string& b, const auto& records) {
         Flip(b, b.size() - 1);
         return seal(records);
       },
       true},
      {"a cut of 1 byte",
       [seal](std::string& b, const auto& records) {
         b.resize(b.size() - 1);
         return seal(records);
       },
       true},
      {"a cut of one record",
       [seal](std::string& b, const auto& records) {
         b.resize(seal(records));
         return b.size();
       },
       true},
      {"a cut of all records",
       [](std::string& b, const auto& records) {
         b.resize(records.front().End());
         return b.size();
       },
       false},
  };
}

// Makes folder hold what saved holds, the folder itself staying the same folder (a journal
// names its installation folder).
void PutBackInPlace(const fs::path& saved, const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  for (const auto& entry : fs::directory_iterator(saved))
    fs::copy(entry.path(), folder / entry.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

class DamagedJournalE2e : public testing::Test {
 protected:
  void SetUp() override {
    WriteClientFolder(client, E2eLayout());
    CopyFolder(client, install);
    SwarmOptions options;
    options.uploadRateLimit = 32 * 1024;  // the download lasts until the cancel
    swarm = std::make_unique<TestSwarm>(client, options);
    DamageInstallation(install);
    WriteRepairConfig(install, swarm->MetainfoUrl());
    before = Snapshot(install);

    CliProcess cli({"--install-dir", install.string(), "--on-cancel", "keep"}, LoopbackEngineEnv());
    ASSERT_TRUE(
        WaitUntil([&] { return cli.Stdout().find("下载：") != std::string::npos; }, 90s, 50ms))
        << cli.Stdout() << cli.Stderr();
    cli.Signal(SIGINT);
    const CliResult cancelled = cli.Wait(60s);
    ASSERT_EQ(cancelled.exitCode, 255) << cancelled.out << cancelled.err;
    ASSERT_TRUE(fs::exists(journal));
    ASSERT_TRUE(fs::exists(install / "zq5backup/zq5undo.handover"));
    fs::copy(install, kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  TempDir work;
  fs::path client = work.Path() / "client";
  fs::path install = work.Path() / "install";
  fs::path kept = work.Path() / "kept";  // the installation as the cancel left it
  fs::path journal = install / "zq5backup/zq5undo.journal";
  std::unique_ptr<TestSwarm> swarm;
  std::map<std::string, std::string> before;  // before the repair
};

TEST_F(DamagedJournalE2e, EveryDamageIsRefusedWithItsOffsetByTheRollbackAndTheRepair) {
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.name);
    PutBackInPlace(kept, install);
    std::string bytes = ReadFile(journal);
    const size_t offset = damage.apply(bytes, RecordsOf(bytes));
    WriteFile(journal, bytes);
    const auto changed = Snapshot(install);
    ASSERT_NE(changed, before) << "the cancelled repair changed the installation";
    const std::string at = "byte " + std::to_string(offset);

    const CliResult rollback = RunCli({"--install-dir", install.string(), "--rollback"});
    EXPECT_EQ(rollback.exitCode, 255) << rollback.err;
    EXPECT_NE(rollback.err.find("无法使用，没有改动任何文件：撤销日志"), std::string::npos)
        << rollback.err;
    EXPECT_NE(rollback.err.find("下载已经开始，安装目录可能已被修改"), std::string::npos)
        << rollback.err;
    EXPECT_NE(rollback.err.find(at), std::string::npos) << rollback.err;
    EXPECT_EQ(rollback.err.find("--rollback --salvage") != std::string::npos, damage.salvageWhole)
        << rollback.err;
    EXPECT_EQ(ReadFile(journal), bytes);
    EXPECT_EQ(Snapshot(install), changed);

    const CliResult repair = RunCli({"--install-dir", install.string()}, LoopbackEngineEnv());
    EXPECT_EQ(repair.exitCode, 255) << repair.out << repair.err;
    EXPECT_NE(repair.err.find(kDamagedJournalBox), std::string::npos) << repair.err;
    EXPECT_NE(repair.err.find("zq5undo.journal：撤销日志"), std::string::npos) << repair.err;
    EXPECT_NE(repair.err.find(at), std::string::npos) << repair.err;
    EXPECT_EQ(ReadFile(journal), bytes);
    EXPECT_EQ(Snapshot(install), changed);

    if (!damage.salvageWhole) continue;
    const CliResult salvage =
        RunCli({"--install-dir", install.string(), "--rollback", "--salvage"});
    EXPECT_EQ(salvage.exitCode, 0) << salvage.err;
    EXPECT_NE(salvage.out.find("已恢复到修复前的状态"), std::string::npos) << salvage.out;
    EXPECT_EQ(Snapshot(install), before);
    EXPECT_EQ(FilesBelow(install / "zq5backup"), std::vector<std::string>{});
  }
}

// The journal's bytes as a kill before the hand-over leaves them, without the mark: the
// repair takes the torn journal for one that never counted and goes on to the end.
TEST_F(DamagedJournalE2e, WithoutTheMarkTheSameCutsLetTheRepairGoOn) {
  swarm->SetUploadRateLimit(0);
  for (const Damage& damage : Damages()) {
    if (std::string(damage.name).rfind("a cut", 0) != 0) continue;
    SCOPED_TRACE(damage.name);
    PutBackInPlace(kept, install);
    fs::remove(install / "zq5backup/zq5undo.handover");
    std::string bytes = ReadFile(journal);
    damage.apply(bytes, RecordsOf(bytes));
    WriteFile(journal, bytes);

    const CliResult repair = RunCli({"--install-dir", install.string()}, LoopbackEngineEnv());
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
    EXPECT_FALSE(fs::exists(install / "zq5backup"));
  }
}

}  // namespace
}  // namespace mendwell::test
