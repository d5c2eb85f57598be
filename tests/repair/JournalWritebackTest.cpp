// The journal's pages in the page cache: writeback starts every few MiB, the bytes well
// behind the end are let go once on the disk, and a sealed journal holds no cache at all
// (measured with mincore on a real journal written from a check), while it still replays.
#include "repair/journal/JournalWriteback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>

#include "repair/JournalFixture.h"
#include "repair/journal/EarlyJournal.h"
#include "support/ClientCatalog.h"
#include "support/ClientFolder.h"
#include "support/InstallSnapshot.h"
#include "support/Metainfo.h"
#include "support/TempDir.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = int64_t{1} << 20;

struct GrowthCase {
  int64_t end;               // the journal has grown to
  ByteRange start, release;  // what is due then
};

TEST(JournalWriteback, HandsEachFewMiBToTheDiskAndLetsGoOfWhatLiesWellBehind) {
  constexpr int64_t w = JournalWriteback::kWritebackBytes;
  constexpr int64_t kept = JournalWriteback::kCachedBytes;
  const int64_t head = 100;  // the journal's head, written before
  JournalWriteback writeback(head);
  const GrowthCase cases[] = {
      {head + w - 1, {}, {}},                           // less than a writeback's worth
      {head + w, {head, w}, {}},                        // handed; nothing behind yet
      {head + kept + w - 1, {head + w, kept - 1}, {}},  // kept: a whole writeback is not past
      {head + kept + 2 * w, {head + kept + w - 1, w + 1}, {head, 2 * w}},  // the oldest go
      {head + kept + 2 * w + 1, {}, {}},                                   // nothing new is due
      {head + 10 * kept, {head + kept + 2 * w, 9 * kept - 2 * w}, {head + 2 * w, 9 * kept - 2 * w}},
  };
  for (const GrowthCase& kase : cases) {
    const JournalWriteback::Due due = writeback.Grown(kase.end);
    EXPECT_EQ(due.start, kase.start) << "grown to " << kase.end;
    EXPECT_EQ(due.release, kase.release) << "grown to " << kase.end;
  }
}

// Bytes of the file at path in the page cache.
int64_t CachedBytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const auto size = static_cast<size_t>(fs::file_size(path));
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return -1;
  const long page = ::sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident((size + page - 1) / page);
  const bool known = ::mincore(map, size, resident.data()) == 0;
  ::munmap(map, size);
  if (!known) return -1;
  int64_t pages = 0;
  for (unsigned char r : resident) pages += r & 1;
  return pages * page;
}

TEST(JournalWriteback, AJournalFromTheCheckKeepsLittleCacheAndNoneOnceSealed) {
  TempDir temp;
  const fs::path install = temp.Path() / "install";
  constexpr int64_t kBig = 96 * kMiB;
  WriteClientFolder(install, {{"big.pak", kBig}, {"small.dat", 5000}});
  struct statfs where {};
  ASSERT_EQ(::statfs(install.c_str(), &where), 0);
  if (where.f_type == TMPFS_MAGIC) GTEST_SKIP() << "on tmpfs the cache is where files live";
  MetainfoOptions options;
  options.pieceSize = 1 << 20;
  const Metainfo metainfo = MakeMetainfo(install, options);
  WriteFile(temp.Join("client.torrent"), metainfo.bytes);
  const ClientCatalog client = LoadClientCatalog(temp.Join("client.torrent"), install);
  for (int64_t at = 0; at < kBig; at += 1 << 20) FlipByte(install / "big.pak", at + 7);
  const auto before = Snapshot(install);

  JournalWriteResult why;
  auto early = std::make_shared<EarlyJournal>(
      JournalAppend::Open(install.string(), metainfo.infoHashHex, why), int64_t{1} << 40);
  const auto verdict = client.Check(early, 4);
  ASSERT_TRUE(verdict);
  early->Drain();
  const fs::path journalFile = JournalFile(install);
  ASSERT_GT(static_cast<int64_t>(fs::file_size(journalFile)), kBig);
  // What the check's threads wrote: the newest bytes, and what was being handed over.
  EXPECT_LE(CachedBytes(journalFile),
            JournalWriteback::kCachedBytes + 6 * JournalWriteback::kWritebackBytes);

  JournalPlan plan = MakeJournalPlan(install.string(), *verdict, {});
  plan.infoHash = metainfo.infoHashHex;
  ASSERT_EQ(early->Finish(plan).status, JournalWriteStatus::Sealed);
  EXPECT_LE(CachedBytes(journalFile), kMiB);
  // Read back from the disk, it puts every byte back.
  for (int64_t at = 0; at < kBig; at += 4 << 20) FlipByte(install / "big.pak", at + 9);
  ASSERT_EQ(ReplayJournal(install.string()).status, ReplayStatus::Restored);
  EXPECT_EQ(Snapshot(install), before);
}

}  // namespace
}  // namespace mendwell::test
