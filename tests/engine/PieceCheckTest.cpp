// The engine's own check of the installation: the same verdict as the library's own
// check, facts about every file, links never read through, and the files that end the
// repair before anything is written.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>

#include <filesystem>

#include "SwarmFixture.h"
#include "engine/MetainfoLoader.h"
#include "engine/PieceCheck.h"
#include "fs/FileError.h"
#include "repair/ChildProcess.h"
#include "repair/report/RepairUse.h"
#include "support/ClientCatalog.h"
#include "support/LoopbackSession.h"
#include "support/Metainfo.h"
#include "support/TempDir.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// Runs the own check to its end (bounded).
std::unique_ptr<PieceCheck> RunCheck(const ClientCatalog& loaded, int threads = 2) {
  auto check = std::make_unique<PieceCheck>(loaded.info, loaded.catalog, threads);
  check->Start();
  // ASSERT_TRUE cannot be used in a function that returns a value, so a time-out is only recorded
  // and the caller gets a check that is still running.
  EXPECT_TRUE(WaitUntil([&] { return check->Done(); }, 60s));
  return check;
}

// The library's own verdict over the same files. The POSIX back end, since the default
// one stops on a file cut to 0 bytes.
std::vector<bool> LibraryVerdict(const ClientCatalog& loaded, const fs::path& install) {
  // torrent_checked_alert belongs to the status category; without that category in the mask the
  // wait below would run into its 60 s.
  lt::session_params params(
      LoopbackSessionPack("", lt::alert_category::status | lt::alert_category::error));
  params.disk_io_constructor = lt::posix_disk_io_constructor;
  lt::session session(std::move(params));
  lt::add_torrent_params atp;
  atp.ti = std::make_shared<lt::torrent_info>(*loaded.info);
  atp.save_path = install.string();
  // add_torrent_params starts out paused and auto-managed, which would leave the check to the
  // library's queue. stop_when_ready pauses the torrent once the check is over, so the session
  // goes no further than its verdict and the damaged files stay as they are for the next thread
  // count.
  atp.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
  atp.flags |= lt::torrent_flags::stop_when_ready;
  lt::torrent_handle handle = session.add_torrent(std::move(atp));
  bool checked = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        // checked lives outside the lambda because each alert is handed out once: a poll that
        // finds none must not forget what an earlier one saw. The pointers hold only until the
        // next pop_alerts, so none is kept.
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (lt::alert* a : alerts)
          if (lt::alert_cast<lt::torrent_checked_alert>(a)) checked = true;
        return checked;
      },
      60s));
  const lt::torrent_status st = handle.status(lt::torrent_handle::query_pieces);
  std::vector<bool> good;
  for (lt::piece_index_t p(0); p < st.pieces.end_index(); ++p) good.push_back(st.pieces[p]);
  return good;
}

// The usual damage and more: a file cut to 0 bytes and a read-only file.
void DamageMore(const ClientFolders& folders) {
  folders.Damage();
  CutFile(folders.install / "data/b.pak", 0);
  // The byte is changed while game.exe can still be written: with mode 0440 set first, a user
  // other than root could not open it for writing. Byte 70000 lies in the file's fifth 16 KiB
  // (70000 / 16384 = 4.27) and in its second 64 KiB.
  FlipByte(folders.install / "game.exe", 70000);
  fs::permissions(folders.install / "game.exe", fs::perms::owner_read | fs::perms::group_read);
}

struct MetainfoKind {
  bool v1Only;
  int pieceSize;
};

class PieceCheckVerdict : public ::testing::TestWithParam<MetainfoKind> {};

TEST_P(PieceCheckVerdict, FindsTheSamePiecesBadAsTheLibrary) {
  ClientFolders folders;
  MetainfoOptions options;
  options.v1Only = GetParam().v1Only;
  options.pieceSize = GetParam().pieceSize;
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, options).bytes);
  DamageMore(folders);
  const ClientCatalog loaded = LoadClientCatalog(folders.metainfoPath, folders.install);
  ASSERT_TRUE(loaded.info);

  for (int threads : {1, 2, 3}) {
    const auto check = RunCheck(loaded, threads);
    ASSERT_FALSE(check->Failure()) << threads;
    const auto verdict = check->Verdict();
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->goodPieces, LibraryVerdict(loaded, folders.install)) << threads;
    // Equal vectors prove little if they are all true or all false, so the damage must leave
    // pieces of both sorts.
    EXPECT_NE(std::count(verdict->goodPieces.begin(), verdict->goodPieces.end(), false), 0);
    EXPECT_NE(std::count(verdict->goodPieces.begin(), verdict->goodPieces.end(), true), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(V1AndHybrid, PieceCheckVerdict,
                         ::testing::Values(MetainfoKind{true, 16384}, MetainfoKind{true, 65536},
                                           MetainfoKind{false, 16384}));

// The result refers into verdict.files, so the verdict must outlive it. An unknown path fails the
// test but still needs something to refer to, hence the static empty fact.
const InstalledFile& FactOf(const CheckVerdict& verdict, const std::string& relative) {
  for (const InstalledFile& file : verdict.files)
    if (file.relativePath == relative) return file;
  static InstalledFile none;
  ADD_FAILURE() << "no fact for " << relative;
  return none;
}

// Works on half-open byte ranges in the torrent: a piece touches the file when it starts before
// the file's end and ends after its start. With 16384-byte pieces, a file of 10000 bytes at offset
// 20000 ends at 30000, so piece 1 (16384 to 32768) counts and piece 0, ending at 16384, does not.
// The correct size is used, not the size on disk, so a missing or cut file still covers all its
// pieces.
bool AllPiecesOfFileBad(const CheckVerdict& verdict, const InstalledFile& file) {
  for (size_t p = 0; p < verdict.goodPieces.size(); ++p)
    if (verdict.PieceStart(p) < file.offset + file.expectedSize &&
        verdict.PieceEnd(p) > file.offset && verdict.goodPieces[p])
      return false;
  return true;
}

TEST(PieceCheckFacts, TellsWhatEachFileIsAndNeverReadsThroughALink) {
  ClientFolders folders;
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, {}).bytes);
  folders.Damage();
  // A link to an outside file that holds exactly the right bytes: still bad, and the
  // outside file is left as it is.
  const fs::path outside = folders.temp.Path() / "outside.pak";
  fs::copy_file(folders.correct / "data/b.pak", outside);
  fs::remove(folders.install / "data/b.pak");
  fs::create_symlink(outside, folders.install / "data/b.pak");
  fs::permissions(folders.install / "data/a.pak", fs::perms::owner_read);
  const ClientCatalog loaded = LoadClientCatalog(folders.metainfoPath, folders.install);
  const auto check = RunCheck(loaded);
  ASSERT_FALSE(check->Failure());
  const auto verdict = check->Verdict();
  ASSERT_TRUE(verdict);

  using Kind = InstalledFile::Kind;
  const InstalledFile& link = FactOf(*verdict, "data/b.pak");
  EXPECT_EQ(link.kind, Kind::Link);
  EXPECT_EQ(link.linkTarget, outside.string());
  EXPECT_TRUE(AllPiecesOfFileBad(*verdict, link));
  EXPECT_EQ(FileSha1(outside), FileSha1(folders.correct / "data/b.pak"));

  const InstalledFile& missing = FactOf(*verdict, "sound/d.snd");
  EXPECT_EQ(missing.kind, Kind::Missing);
  EXPECT_EQ(missing.sizeOnDisk, 0);
  EXPECT_TRUE(AllPiecesOfFileBad(*verdict, missing));

  const InstalledFile& cut = FactOf(*verdict, "data/maps/c.map");
  EXPECT_EQ(cut.kind, Kind::Regular);
  EXPECT_EQ(cut.sizeOnDisk, 100000);
  EXPECT_EQ(cut.expectedSize, 500001);

  const InstalledFile& longer = FactOf(*verdict, "readme.txt");
  EXPECT_EQ(longer.sizeOnDisk, longer.expectedSize + 5000);

  const InstalledFile& readOnly = FactOf(*verdict, "data/a.pak");
  EXPECT_EQ(readOnly.attributes, FileAttributes{0400});
  EXPECT_EQ(verdict->FullPath(readOnly), (folders.install / "data/a.pak").string());

  // Bytes in good pieces per file: a complete file has them all, a missing one none.
  const auto done =
      FileBytesInGoodPieces(*loaded.catalog, verdict->pieceLength, verdict->goodPieces);
  // done runs parallel to the catalog's files, while missing comes from the verdict, so the two
  // are matched by full path and not by index.
  for (size_t i = 0; i < loaded.catalog->files.size(); ++i) {
    const CatalogFile& file = loaded.catalog->files[i];
    if (file.fullPath == verdict->FullPath(missing)) EXPECT_EQ(done[i], 0);
    if (file.fullPath == (folders.install / "data/maps/empty.dat").string()) EXPECT_EQ(done[i], 0);
  }
}

// What a child without root's privileges finds; exit codes tell the failure's kind.
enum ChildAnswer { kNoFailure = 10, kRead = 11, kWrite = 12, kNotAFile = 13, kOtherFailure = 14 };

// forRepair: the repair's rule is applied to the check's facts, as the repair does.
int CheckAsChild(const ClientCatalog& loaded, const std::string& expectedFile, bool forRepair) {
  // Answers through its return value, because an EXPECT in a child process would be recorded only
  // there, unseen by the test that compares the exit code.
  auto check = std::make_unique<PieceCheck>(loaded.info, loaded.catalog, 2);
  check->Start();
  if (!WaitUntil([&] { return check->Done(); }, 60s)) return kOtherFailure;
  auto failure = check->Failure();
  // The repair's rule needs a verdict, so it is asked only when the check itself met no failure;
  // an unreadable file is therefore told as Read in both modes.
  if (!failure && forRepair) {
    const auto verdict = check->Verdict();
    if (!verdict) return kOtherFailure;
    failure = FirstPathTheRepairCannotUse(*verdict);
  }
  if (!failure) return kNoFailure;
  if (failure->relativePath != expectedFile) return kOtherFailure;
  // Only a refused access counts as the expected read or write failure; another error of the same
  // kind becomes kOtherFailure, an answer no case expects.
  switch (failure->kind) {
    case CheckFailure::Kind::Read:
      return FaultOf(failure->error) == FileFault::AccessDenied ? kRead : kOtherFailure;
    case CheckFailure::Kind::Write:
      return FaultOf(failure->error) == FileFault::AccessDenied ? kWrite : kOtherFailure;
    case CheckFailure::Kind::NotAFile:
      return kNotAFile;
  }
  return kOtherFailure;
}

struct FailureCase {
  const char* name;
  void (*damage)(const fs::path& install);
  const char* file;
  ChildAnswer answer;        // the repair's rule on the check's facts
  ChildAnswer reportAnswer;  // the check alone, which only reads
};

const FailureCase kFailureCases[] = {
    {"unreadable file (root's, mode 000)",
     [](const fs::path& install) { fs::permissions(install / "data/a.pak", fs::perms::none); },
     "data/a.pak", kRead, kRead},
    {"damaged file that can be read but not written",
     [](const fs::path& install) {
       // The bad piece is what makes the repair need to write here; the last case sets the same
       // mode on intact bytes, and that is no failure.
       FlipByte(install / "data/a.pak", 10);
       fs::permissions(install / "data/a.pak", fs::perms::owner_read | fs::perms::others_read);
     },
     "data/a.pak", kWrite, kNoFailure},
    {"read-only folder that must receive a missing file",
     [](const fs::path& install) {
       // Creating a file needs write permission on its folder. Read and execute stay, so the child
       // can still enter sound and find that d.snd is missing.
       fs::remove(install / "sound/d.snd");
       fs::permissions(install / "sound", fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
     },
     "sound/d.snd", kWrite, kNoFailure},
    {"folder where a file must be",
     [](const fs::path& install) {
       fs::remove(install / "data/b.pak");
       fs::create_directory(install / "data/b.pak");
     },
     "data/b.pak", kNotAFile, kNoFailure},
    {"a file where a folder must be",
     [](const fs::path& install) {
       // With sound a file, no path below it can exist, so the check alone takes d.snd as missing
       // and the repair's rule has to find the file in the way.
       fs::remove_all(install / "sound");
       WriteFile(install / "sound", "a file");
     },
     "sound/d.snd", kNotAFile, kNoFailure},
    {"intact read-only file of root's: nothing to write, no failure",
     [](const fs::path& install) {
       fs::permissions(install / "data/a.pak", fs::perms::owner_read | fs::perms::others_read);
     },
     "", kNoFailure, kNoFailure},
};

TEST(PieceCheckFailure, TheCheckNamesWhatItCannotReadAndTheRepairsRuleWhatItCannotUse) {
  // Root owns the files made here and the child runs without root's rights, which is what lets the
  // mode bits for others decide.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  for (const FailureCase& c : kFailureCases) {
    ClientFolders folders;
    WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, {}).bytes);
    // Everyone may enter and read the folders, only root may write them; everyone may
    // write the files (a bad piece is written whole, into its neighbours' bytes too).
    for (const auto& entry : fs::recursive_directory_iterator(folders.temp.Path())) {
      if (entry.is_directory())
        OpenFolderToAll(entry.path());
      else
        fs::permissions(entry.path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_write);
    }
    // recursive_directory_iterator does not yield the folder it starts from, so that one is opened
    // by itself.
    OpenFolderToAll(folders.temp.Path());
    // The damage comes after the permissions are opened, or the loop would undo the modes that the
    // cases set.
    c.damage(folders.install);
    const ClientCatalog loaded = LoadClientCatalog(folders.metainfoPath, folders.install);
    EXPECT_EQ(RunInChild([&] { return CheckAsChild(loaded, c.file, true); },
                         /*unprivileged=*/true),
              c.answer)
        << c.name;
    EXPECT_EQ(RunInChild([&] { return CheckAsChild(loaded, c.file, false); },
                         /*unprivileged=*/true),
              c.reportAnswer)
        << c.name << " (report)";
  }
}

// For a report, the paths the repair cannot use are facts of the verdict.
TEST(PieceCheckFacts, AReportTellsWhatStandsWhereTheRepairWouldStop) {
  ClientFolders folders;
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, {}).bytes);
  fs::remove(folders.install / "data/b.pak");
  fs::create_directory(folders.install / "data/b.pak");
  fs::remove_all(folders.install / "sound");
  WriteFile(folders.install / "sound", "a file where a folder must be");
  const auto verdict = LoadClientCatalog(folders.metainfoPath, folders.install).Check();
  ASSERT_TRUE(verdict);
  EXPECT_EQ(FactOf(*verdict, "data/b.pak").kind, InstalledFile::Kind::Other);
  EXPECT_TRUE(AllPiecesOfFileBad(*verdict, FactOf(*verdict, "data/b.pak")));
  EXPECT_TRUE(FactOf(*verdict, "data/b.pak").folder);
  EXPECT_EQ(FactOf(*verdict, "sound/d.snd").kind, InstalledFile::Kind::Missing);
  EXPECT_TRUE(AllPiecesOfFileBad(*verdict, FactOf(*verdict, "sound/d.snd")));

  // The repair's rule on these facts: each path it cannot use, in torrent order, and why.
  struct Refused {
    std::string path;
    FileFault fault;
  };
  std::vector<Refused> expected;
  for (const InstalledFile& file : verdict->files) {
    if (file.relativePath == "data/b.pak")
      expected.push_back({file.relativePath, FileFault::IsAFolder});
    if (file.relativePath == "sound/d.snd")
      expected.push_back({file.relativePath, FileFault::NotAFolder});
  }
  // Without this, a path absent from the verdict would shorten the loop below and pass unnoticed.
  ASSERT_EQ(expected.size(), 2u);
  CheckVerdict facts = *verdict;
  for (const Refused& refused : expected) {
    const auto failure = FirstPathTheRepairCannotUse(facts);
    ASSERT_TRUE(failure) << refused.path;
    EXPECT_EQ(failure->kind, CheckFailure::Kind::NotAFile);
    EXPECT_EQ(failure->relativePath, refused.path);
    EXPECT_EQ(FaultOf(failure->error), refused.fault) << refused.path;
    // The rule tells one path at a time; taking it out of the copied facts brings up the next,
    // until none is left.
    std::erase_if(facts.files,
                  [&](const InstalledFile& file) { return file.relativePath == refused.path; });
  }
  EXPECT_FALSE(FirstPathTheRepairCannotUse(facts));
}

TEST(PieceCheckControl, PausesResumesAndCancels) {
  ClientFolders folders;
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, {}).bytes);
  const ClientCatalog loaded = LoadClientCatalog(folders.metainfoPath, folders.install);
  PieceCheck paused(loaded.info, loaded.catalog, 2);
  // Paused before Start, so that no reader gets a chance to begin; paused afterwards, a small
  // client might be done already.
  paused.Pause();
  paused.Start();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(paused.Done());  // a paused check reads nothing
  paused.Resume();
  EXPECT_TRUE(WaitUntil([&] { return paused.Done(); }, 60s));
  ASSERT_TRUE(paused.Verdict());
  EXPECT_TRUE(std::all_of(paused.Verdict()->goodPieces.begin(), paused.Verdict()->goodPieces.end(),
                          [](bool b) { return b; }));

  PieceCheck cancelled(loaded.info, loaded.catalog, 2);
  cancelled.Pause();
  cancelled.Start();
  // The readers are held by the pause at this point, so Cancel must end them without a Resume.
  cancelled.Cancel();  // returns with the readers gone
  EXPECT_FALSE(cancelled.Verdict());
}

TEST(PieceCheckControl, RunsOneReaderPerCoreItMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // The count follows the affinity mask, not the machine's cores, and is held to 16: 8 allowed
  // cores give 8, 64 give 16.
  EXPECT_EQ(CheckThreadCount(), std::min(CPU_COUNT(&all), 16));
  // Held to its first core (as a CPU set or taskset would), the process runs one reader.
  cpu_set_t one;
  // A cpu_set_t on the stack starts with arbitrary bits, hence the clearing. The first allowed
  // core is searched for because core 0 need not be among those the process may use.
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Kept in a variable so that the full mask is back before the result is judged: a failed
  // expectation must not leave later tests on one core.
  const int held = CheckThreadCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(held, 1);
}

}  // namespace
}  // namespace mendwell::test
