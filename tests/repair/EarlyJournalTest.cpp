// The journal begun while the check runs: it keeps the bytes of the bad pieces and the
// over-long tails as the check read them, step 3 adds only what it lacks, the replay puts the installation back
// exactly, an ending before the seal leaves nothing, and a full disk ends cleanly.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "fs/FileError.h"
#include "repair/JournalFixture.h"
#include "repair/backups/BackupStore.h"
#include "repair/journal/EarlyJournal.h"
#include "repair/journal/JournalAppend.h"
#include "support/ClientCatalog.h"
#include "support/ClientFolder.h"
#include "support/InstallSnapshot.h"
#include "support/Metainfo.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A client, its metainfo and an installation of it damaged every way the check can find.
struct DamagedInstall : ClientCatalog {
  TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path install = temp.Path() / "install";
  std::string infoHash;

  std::unique_ptr<SmallDisk> disk;

  // diskSize: the installation lies on a tmpfs of that size (none when empty).
  explicit DamagedInstall(const MetainfoOptions& options,
                          std::vector<ClientFile> layout = DefaultClientLayout(),
                          const std::string& diskSize = {}) {
    // Small files that share pieces with their neighbours, one of them missing.
    for (int i = 0; i < 6; ++i) layout.push_back({"ui/icon" + std::to_string(i) + ".png", 3000});
    WriteClientFolder(correct, layout);
    if (!diskSize.empty()) {
      disk = std::make_unique<SmallDisk>(install, diskSize);
      if (!disk->Mounted()) return;
    }
    CopyFolder(correct, install);
    const Metainfo metainfo = MakeMetainfo(correct, options);
    infoHash = metainfo.infoHashHex;
    WriteFile(temp.Join("client.torrent"), metainfo.bytes);
    static_cast<ClientCatalog&>(*this) = LoadClientCatalog(temp.Join("client.torrent"), install);
  }

  void Damage() const {
    if (fs::exists(install / "data/a.pak")) {
      FlipByte(install / "data/a.pak", int64_t{1000});
      CutFile(install / "data/maps/c.map", 100000);
      fs::remove(install / "sound/d.snd");
      AppendBytes(install / "readme.txt", 5000);
    }
    FlipByte(install / "ui/icon2.png", int64_t{10});
    fs::remove(install / "ui/icon4.png");
    if (fs::exists(install / "data/big.pak")) FlipByte(install / "data/big.pak", int64_t{3} << 19);
  }

  JournalPlan Plan(const CheckVerdict& verdict) const {
    JournalPlan plan = MakeJournalPlan(install.string(), verdict, {});
    plan.infoHash = infoHash;
    return plan;
  }

  // What the download and the integration do: the client's bytes in every bad piece, then
  // every file at the client's length.
  void Repair(const CheckVerdict& verdict) const {
    Client client;
    for (const CatalogFile& file : catalog->files) {
      const std::string relative = fs::path(file.fullPath).lexically_relative(install).string();
      client.push_back({relative, ReadFile(correct / relative)});
    }
    Download(install, client, verdict.pieceLength, BadPieces(verdict));
    Integrate(install, client);
  }
};

std::unique_ptr<JournalAppend> OpenJournal(const DamagedInstall& client) {
  JournalWriteResult why;
  auto journal = JournalAppend::Open(client.install.string(), client.infoHash, why);
  EXPECT_TRUE(journal) << why.failedPath;
  return journal;
}

struct KeptCase {
  const char* name;
  bool hybrid;
  int64_t budget;       // bytes the journal may take during the check
  int readers;          // the check's threads, each writing the journal itself
  int pieceSize;        // above 1 MiB: a bad piece of one file is kept in several records
  bool keepsCheckRead;  // the journal holds the bytes the check read, not those read later
};

class EarlyJournalKeeps : public ::testing::TestWithParam<KeptCase> {};

TEST_P(EarlyJournalKeeps, TheReplayGivesBackTheInstallationTheCheckRead) {
  const KeptCase& kase = GetParam();
  MetainfoOptions options;
  options.v1Only = !kase.hybrid;
  options.pieceSize = kase.pieceSize;
  std::vector<ClientFile> layout = DefaultClientLayout();
  if (kase.pieceSize > (1 << 20)) layout.push_back({"data/big.pak", 5 << 20});
  DamagedInstall client(options, layout);
  client.Damage();
  const auto atCheck = Snapshot(client.install);
  const auto plainVerdict = client.Check(nullptr);
  ASSERT_TRUE(plainVerdict);

  auto early = std::make_shared<EarlyJournal>(OpenJournal(client), kase.budget);
  const auto verdict = client.Check(early, kase.readers);
  ASSERT_TRUE(verdict);
  // Reading every byte for the journal changes nothing of the verdict.
  EXPECT_EQ(verdict->goodPieces, plainVerdict->goodPieces);
  EXPECT_EQ(early->BytesTaken() > 0, kase.keepsCheckRead);

  // The damaged bytes change after the check (the test stands in for anything that
  // writes them): a journal that took them from the check keeps what the check read.
  FlipByte(client.install / "data/a.pak", int64_t{1001});
  FlipByte(client.install / "readme.txt", int64_t{1234 + 100});  // in the over-long tail
  const auto changed = Snapshot(client.install);
  const JournalWriteResult sealed = early->Finish(client.Plan(*verdict));
  ASSERT_EQ(sealed.status, JournalWriteStatus::Sealed) << sealed.failedPath;
  EXPECT_EQ(InspectJournal(client.install.string()), JournalState::Sealed);

  client.Repair(*verdict);
  ASSERT_NE(Snapshot(client.install), changed);
  ASSERT_EQ(ReplayJournal(client.install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(Snapshot(client.install), kase.keepsCheckRead ? atCheck : changed);
  early->Abandon();  // after the seal: the journal stays
  EXPECT_TRUE(fs::exists(JournalFile(client.install)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyJournalKeeps,
    ::testing::Values(KeptCase{"FromTheCheck", false, int64_t{1} << 40, 2, 16384, true},
                      KeptCase{"FromTheCheckWithPadFiles", true, int64_t{1} << 40, 2, 16384, true},
                      // Many readers on small pieces: their places fill out of order.
                      KeptCase{"FromManyReadersAtOnce", false, int64_t{1} << 40, 12, 16384, true},
                      KeptCase{"FromPiecesLargerThanARecord", false, int64_t{1} << 40, 3, 2 << 20,
                               true},
                      KeptCase{"BeyondItsBudgetStepThreeReads", false, 0, 2, 16384, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EarlyJournal, AnEndingBeforeTheSealLeavesNothingBehind) {
  DamagedInstall client({});
  client.Damage();
  const auto before = Snapshot(client.install);
  TorrentEngine engine;
  engine.SetInstallDir(client.install.string());
  BackupStore store(engine);
  // Too little free space for the rule: no journal is begun at all.
  EXPECT_FALSE(store.BeginJournal(client.infoHash, kMinimumJournalSpace));
  EXPECT_FALSE(fs::exists(client.install / kBackupFolderName));

  const auto sink = store.BeginJournal(client.infoHash, uint64_t{1} << 40);
  ASSERT_TRUE(sink);
  ASSERT_TRUE(client.Check(sink));
  EXPECT_GT(store.JournalBytesTaken(), 0);
  EXPECT_TRUE(fs::exists(JournalFile(client.install)));
  EXPECT_EQ(InspectJournal(client.install.string()), JournalState::Unsealed);

  store.BeginEnding();
  EXPECT_EQ(store.Settle(Settlement::Cleared), Settlement::Cleared);
  EXPECT_FALSE(fs::exists(client.install / kBackupFolderName));
  EXPECT_EQ(Snapshot(client.install), before);
  // A piece the check hands over after the ending is dropped.
  std::vector<char> bytes(100, 'x');
  InstalledFile fact;
  fact.relativePath = "game.exe";
  fact.kind = InstalledFile::Kind::Regular;
  fact.sizeOnDisk = 200000;
  sink->TakeBytes({CheckedSlice{0, &fact, 0, 100, 0}}, bytes.data());
  EXPECT_FALSE(fs::exists(client.install / kBackupFolderName));
}

TEST(EarlyJournal, ASealedJournalLeftBehindIsExtendedByStepThreeAlone) {
  DamagedInstall client({});
  client.Damage();
  const auto verdict = client.Check(nullptr);
  ASSERT_TRUE(verdict);
  ASSERT_EQ(WriteJournal(client.Plan(*verdict)).status, JournalWriteStatus::Sealed);
  TorrentEngine engine;
  engine.SetInstallDir(client.install.string());
  BackupStore store(engine);
  EXPECT_FALSE(store.BeginJournal(client.infoHash, uint64_t{1} << 40));
  EXPECT_EQ(InspectJournal(client.install.string()), JournalState::Sealed);
}

TEST(EarlyJournal, AFullDiskRemovesTheJournalAndSaysSo) {
  // 1.5 MiB of wrong bytes to keep on a disk with about 0.5 MiB free.
  DamagedInstall client({}, {{"big.pak", 1536 << 10}}, "2200k");
  if (!client.disk->Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs";
  const fs::path& disk = client.install;
  for (int64_t at = 0; at < (1536 << 10); at += 16384) FlipByte(disk / "big.pak", at);
  const auto before = Snapshot(disk);

  auto early = std::make_shared<EarlyJournal>(OpenJournal(client), int64_t{1} << 40);
  const auto verdict = client.Check(early);
  ASSERT_TRUE(verdict);
  const JournalWriteResult result = early->Finish(client.Plan(*verdict));
  EXPECT_EQ(result.status, JournalWriteStatus::Failed);
  EXPECT_EQ(FaultOf(result.error), FileFault::DiskFull);
  EXPECT_EQ(InspectJournal(disk.string()), JournalState::None);
  EXPECT_EQ(Snapshot(disk), before);
}

}  // namespace
}  // namespace mendwell::test
