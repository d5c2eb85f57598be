// From the add to the second resume the library neither creates, extends, cuts
// nor changes any installed file: the check only reads, and its end pauses the
// torrent before any announce or write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <thread>

#include "SwarmFixture.h"
#include "support/EngineSetup.h"
#include "support/SessionFacts.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

// Proves that an installation stays untouched between adding a torrent and starting its download,
// although a seeder is at hand. A second thread compares size and modification time with the state
// before the add, while the main thread pauses, resumes, checks and pauses again. Hashes taken
// before and after back this up. The watcher alone writes firstChange, and the main thread reads
// it only after the join; the atomic stop flag ends the loop. Then the download runs, to show that
// repairs do change what was watched. The second test repairs files cut to nothing.
struct Seen {
  bool exists = false;
  long long size = 0;
  long long mtimeNs = 0;
  bool operator==(const Seen&) const = default;
};

// A file that stat cannot find keeps the default record, exists = false. A missing file that the
// library creates therefore counts as a change, even at zero bytes.
std::map<std::string, Seen> Stat(const std::filesystem::path& root) {
  std::map<std::string, Seen> seen;
  for (const auto& file : DefaultClientLayout()) {
    struct stat info {};
    Seen s;
    if (stat((root / file.path).c_str(), &info) == 0) {
      // The modification time is taken in nanoseconds, so a rewrite that leaves the size alone
      // shows as well.
      s = {true, static_cast<long long>(info.st_size),
           info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
    }
    seen[file.path] = s;
  }
  return seen;
}

// Contents are compared as well, so a change would be noticed even if size and time stayed the
// same.
std::map<std::string, std::string> Hashes(const std::filesystem::path& root) {
  std::map<std::string, std::string> hashes;
  for (const auto& file : DefaultClientLayout()) hashes[file.path] = FileSha1(root / file.path);
  return hashes;
}

TEST(PausedTorrent, WritesNothingFromTheAddToTheSecondResume) {
  ClientFolders folders;
  TestSwarm swarm(folders.correct);  // the seeder is reachable the whole time
  swarm.WriteMetainfo(folders.metainfoPath);
  folders.Damage();
  // Taken after the damage, so that the damaged state is the one that must last.
  const auto before = Stat(folders.install);
  const auto hashesBefore = Hashes(folders.install);

  std::atomic<bool> stop{false};
  std::string firstChange;
  // The watcher starts before the engine exists, so the add itself is watched too.
  std::thread watcher([&] {
    while (!stop) {
      const auto now = Stat(folders.install);
      // Only the first round that finds a difference is recorded; later ones leave firstChange
      // alone.
      if (now != before && firstChange.empty()) {
        for (const auto& [path, seen] : now)
          if (!(seen == before.at(path))) firstChange = path;
      }
      std::this_thread::sleep_for(2ms);
    }
  });

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  ASSERT_TRUE(engine.AddTorrent(folders.metainfoPath));
  engine.PauseTorrent();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(SessionFacts(engine.session).StateName(), "checking");  // paused, not yet checked
  EXPECT_FALSE(engine.IsCheckingDone());
  EXPECT_EQ(SessionFacts(engine.session).snapshot.totalDone, 0);  // nothing hashed while paused

  engine.ResumeTorrent();
  ASSERT_TRUE(WaitUntil([&] { return engine.IsCheckingDone(); }));
  engine.PauseTorrent();
  const auto list = engine.GetFileList(0x101000);
  ASSERT_EQ(list.size(), 7u);
  // Sorted by falling progress, the last entry is the most damaged one. It proves that the check
  // found something to repair, so the quiet that follows is not for want of work.
  EXPECT_LT(list.rbegin()->second.progress, 1.0f);
  std::this_thread::sleep_for(2s);  // a paused torrent stays quiet with a seeder at hand
  EXPECT_EQ(SessionFacts(engine.session).StateName(), "connecting");
  EXPECT_EQ(SessionFacts(engine.session).snapshot.totalDownload, 0);

  stop = true;
  // The join must come before firstChange is read, as the string has no lock of its own.
  watcher.join();
  EXPECT_EQ(firstChange, "");
  EXPECT_EQ(Stat(folders.install), before);
  EXPECT_EQ(Hashes(folders.install), hashesBefore);
  EXPECT_FALSE(std::filesystem::exists(folders.install / "sound/d.snd"));

  // The download repairs: the watcher could have seen the changes.
  StartDownload(engine);
  ASSERT_TRUE(WaitUntil([&] { return SessionFacts(engine.session).StateName() == "seeding"; }));
  // The same comparison that found no difference before now finds one, so it does notice writes.
  EXPECT_NE(Stat(folders.install), before);
  EXPECT_TRUE(folders.InstallMatchesCorrect());
}

TEST(PausedTorrent, FileCutToZeroBytesIsRepaired) {
  ClientFolders folders;
  TestSwarm swarm(folders.correct);
  swarm.WriteMetainfo(folders.metainfoPath);
  CutFile(folders.install / "data/a.pak", 0);
  CutFile(folders.install / "game.exe", 0);

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  // A fatal failure inside the helper returns only from the helper; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(CheckInstallation(engine, folders.metainfoPath));
  int damaged = 0;
  for (const auto& [index, entry] : engine.GetFileList(0x101000))
    if (entry.progress < 1.0f) ++damaged;
  // At least two: a piece that spans a file boundary can lower the progress of a neighbour as
  // well.
  EXPECT_GE(damaged, 2);
  StartDownload(engine);
  ASSERT_TRUE(WaitUntil([&] { return SessionFacts(engine.session).StateName() == "seeding"; }));
  EXPECT_TRUE(folders.InstallMatchesCorrect());
  EXPECT_EQ(FileSha1(folders.install / "data/a.pak"), FileSha1(folders.correct / "data/a.pak"));
}

}  // namespace
}  // namespace mendwell::test
