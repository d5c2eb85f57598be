// GetFileList: per-file progress after the check, the orders of the sort word,
// the paths of torrents named "." and named after their folder, and pad files.
#include <gtest/gtest.h>

#include <libtorrent/torrent_info.hpp>

#include "SwarmFixture.h"
#include "fs/FileHelpers.h"
#include "support/EngineSetup.h"
#include "support/Metainfo.h"
#include "support/SessionFacts.h"

namespace mendwell::test {
namespace {

// Checks what GetFileList reports for installations whose state is known in advance. The
// ThreeFiles fixture builds files of whole pieces, spoils chosen pieces and runs the engine's
// check, so progress comes out as exact fractions and the sort orders can be written down. The
// other tests build their own folders to see which paths a torrent's name leads to and that pad
// files stay out of lists and totals. Metainfo is made from the correct folder, and damage is done
// before CheckInstallation, because the list shows what that check found.
constexpr int kPiece = 16384;

// The keys of the list are positions after sorting, so they must run 0, 1, 2 without gaps whatever
// the sort word. They are not the torrent's file numbers.
std::vector<std::string> Paths(const FileList& list) {
  std::vector<std::string> paths;
  int32_t expected = 0;
  for (const auto& [index, entry] : list) {
    EXPECT_EQ(index, expected++);
    paths.push_back(entry.path);
  }
  return paths;
}

std::vector<float> Progress(const FileList& list) {
  std::vector<float> progress;
  for (const auto& [index, entry] : list) progress.push_back(entry.progress);
  return progress;
}

// Three files: z/a.bin complete (3 pieces), b.bin one of four pieces intact,
// m/c.bin one of two pieces intact.
class ThreeFiles : public ::testing::Test {
 protected:
  // The copy and the metainfo are both taken from the correct folder before any byte is flipped,
  // so the hashes describe the undamaged files.
  void SetUp() override {
    const auto correct = temp.Path() / "correct";
    // 3 + 4 + 2 makes nine pieces. As each size is a multiple of the piece length, no piece spans
    // two files and damage to one cannot lower another's progress.
    WriteClientFolder(correct,
                      {{"z/a.bin", 3 * kPiece}, {"b.bin", 4 * kPiece}, {"m/c.bin", 2 * kPiece}});
    CopyFolder(correct, install);
    WriteFile(temp.Path() / "three.torrent", MakeMetainfo(correct, MetainfoOptions{}).bytes);
    // One wrong byte fails a whole piece. Bytes 16391, 32775 and 49159 lie in pieces 1, 2 and 3,
    // which leaves piece 0 and a progress of 1/4.
    for (int piece : {1, 2, 3}) FlipByte(install / "b.bin", piece * kPiece + 7);
    // Byte 16391 lies in the second of two pieces, so the progress is 1/2.
    FlipByte(install / "m/c.bin", kPiece + 7);
    InitTestEngine(engine, install.string());
    CheckInstallation(engine, temp.Join("three.torrent"));
  }
  std::string Full(const std::string& relative) const { return (install / relative).string(); }

  // Members are initialised in this order: install needs temp to exist already. They are destroyed
  // in reverse, so the engine is gone before the folder object it works in.
  TempDir temp;
  std::filesystem::path install = temp.Path() / "install";
  TorrentEngine engine;
};

TEST_F(ThreeFiles, ByProgressDescending) {
  const auto list = engine.GetFileList(0x101000);
  EXPECT_EQ(Progress(list), (std::vector<float>{1.0f, 0.5f, 0.25f}));
  EXPECT_EQ(Paths(list),
            (std::vector<std::string>{Full("z/a.bin"), Full("m/c.bin"), Full("b.bin")}));
  // The last entry is b.bin, which keeps its full size of 65536 bytes although only a quarter of
  // it is intact.
  EXPECT_EQ(list.at(2).size, 4 * kPiece);
}

TEST_F(ThreeFiles, SortWordTable) {
  struct Case {
    uint32_t word;
    std::vector<std::string> order;
  };
  const std::vector<std::string> byPath = {Full("b.bin"), Full("m/c.bin"), Full("z/a.bin")};
  // Two, three and four pieces: 32768, 49152 and 65536 bytes.
  const std::vector<std::string> bySize = {Full("m/c.bin"), Full("z/a.bin"), Full("b.bin")};
  // Progress rises from 0.25 through 0.5 to 1.0, which here is also the order of the paths.
  const std::vector<std::string> byProgress = {Full("b.bin"), Full("m/c.bin"), Full("z/a.bin")};
  std::vector<std::string> torrentOrder;
  // The torrent's own order is read from the session instead of being written down. substr(2)
  // drops the dot and the separator, so that the rest can be joined to the installation folder.
  for (const auto& record : SessionFacts(engine.session).FileRecords())
    torrentOrder.push_back((install / record.path.substr(2)).string());  // "./x" -> install/x
  const auto reversed = [](std::vector<std::string> v) {
    std::reverse(v.begin(), v.end());
    return v;
  };
  // As the rows show, 0x1 sorts by path, 0x10 by size, 0x100 by the torrent's order, and 0x1000 or
  // no key by progress. With several keys set, the lowest one decides. 0x100000 turns the order
  // round, and 0x10000 gives the same result as no direction.
  const Case cases[] = {
      {0x1, byPath},
      {0x10001, byPath},
      {0x100001, reversed(byPath)},
      {0x11, byPath},  // path decides before size
      {0x1011, byPath},
      {0x10, bySize},
      {0x100010, reversed(bySize)},
      {0x110, bySize},  // size decides before torrent order
      {0x100, torrentOrder},
      {0x100100, torrentOrder},  // the torrent's order ignores the direction
      {0x1100, torrentOrder},
      {0x1000, byProgress},
      {0x0, byProgress},
      {0x10000, byProgress},
      {0x100000, reversed(byProgress)},
      {0x101000, reversed(byProgress)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Paths(engine.GetFileList(c.word)), c.order) << std::hex << c.word;
}

TEST_F(ThreeFiles, RecordsAndTotals) {
  const auto records = SessionFacts(engine.session).FileRecords();
  ASSERT_EQ(records.size(), 3u);
  int64_t offset = 0;
  // Each file must begin where the one before it ends, so the offsets add up without gaps: the
  // first is 0, the next is the first file's size.
  for (const auto& record : records) {
    EXPECT_EQ(record.path.rfind(std::string(".") + kSeparator, 0), 0u) << record.path;
    EXPECT_EQ(record.offset, offset);
    offset += record.size;
  }
  EXPECT_EQ(SessionFacts(engine.session).snapshot.TotalSize(), 9 * kPiece);
  // Three pieces of z/a.bin and one each of b.bin and m/c.bin: 5 * 16384 = 81920 of 147456 bytes.
  EXPECT_EQ(SessionFacts(engine.session).snapshot.totalDone, (3 + 1 + 1) * kPiece);
  EXPECT_EQ(SessionFacts(engine.session).FileCount(), 3);
  EXPECT_EQ(SessionFacts(engine.session).PieceLength(), kPiece);
  std::string state;
  float progress = 0;
  engine.GetStateAndProgress(state, progress);
  EXPECT_EQ(state, "downloading");  // checked; without trackers there is nothing to connect to
  EXPECT_FLOAT_EQ(progress, 5.0f / 9.0f);
}

TEST(FileNames, DotNamedTorrentKeepsItsFilesInTheInstallation) {
  ClientFolders folders;
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, MetainfoOptions{}).bytes);
  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  CheckInstallation(engine, folders.metainfoPath);
  EXPECT_EQ(SessionFacts(engine.session).TorrentName(), ".");
  const auto list = engine.GetFileList(0x1);
  ASSERT_EQ(list.size(), 7u);
  const std::string root = folders.install.string() + kSeparator;
  EXPECT_EQ(list.at(0).path, root + "data" + kSeparator + "a.pak");
  for (const auto& [index, entry] : list) {
    // The name "." must not survive as a "/./" inside a path, or the paths would differ from those
    // built from the installation folder.
    EXPECT_EQ(entry.path.find(kSeparator + std::string(".") + kSeparator), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(entry.path)) << entry.path;
    EXPECT_EQ(entry.progress, 1.0f) << entry.path;  // found where they lie, so complete
  }
  const SessionFacts facts(engine.session);
  EXPECT_EQ(facts.snapshot.totalDone, facts.snapshot.TotalSize());
}

TEST(FileNames, NamedTorrentHasItsOwnFolder) {
  TempDir temp;
  const auto client = temp.Path() / "published" / "client";
  WriteClientFolder(client, DefaultClientLayout());
  const auto install = temp.Path() / "install";
  // The parent folder is copied, not client itself, because a named torrent expects its files in a
  // subfolder of that name.
  CopyFolder(temp.Path() / "published", install);  // install/client/...
  MetainfoOptions options;
  options.name = "";  // the folder's own name
  WriteFile(temp.Path() / "client.torrent", MakeMetainfo(client, options).bytes);
  TorrentEngine engine;
  InitTestEngine(engine, install.string());
  CheckInstallation(engine, temp.Join("client.torrent"));
  EXPECT_EQ(SessionFacts(engine.session).TorrentName(), "client");
  const auto list = engine.GetFileList(0x1);
  ASSERT_EQ(list.size(), 7u);
  const std::string sep(1, kSeparator);
  EXPECT_EQ(list.at(0).path, install.string() + sep + "client" + sep + "data" + sep + "a.pak");
  // The records carry the torrent's name as their first part, where those of a torrent named "."
  // begin with the dot.
  EXPECT_EQ(SessionFacts(engine.session).FileRecords().front().path.rfind("client" + sep, 0), 0u);
  for (const auto& [index, entry] : list) EXPECT_EQ(entry.progress, 1.0f) << entry.path;
}

TEST(FileNames, PadFilesAreNoInstallationFiles) {
  ClientFolders folders;
  MetainfoOptions options;
  options.v1Only = false;  // hybrid: pad files align every file to a piece
  const auto metainfo = MakeMetainfo(folders.correct, options);
  const lt::torrent_info info(metainfo.bytes, lt::from_span);
  int pads = 0;
  // Without at least one pad file in the metainfo the checks below would prove nothing, so the
  // count is asserted first.
  for (auto i : info.files().file_range()) pads += info.files().pad_file_at(i) ? 1 : 0;
  ASSERT_GT(pads, 0);
  WriteFile(folders.metainfoPath, metainfo.bytes);
  FlipByte(folders.install / "sound/d.snd", 10);

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  CheckInstallation(engine, folders.metainfoPath);
  // The sum of the real files alone. Were pad files counted, the session's total would be larger.
  int64_t layoutBytes = 0;
  for (const auto& file : DefaultClientLayout()) layoutBytes += file.size;
  EXPECT_EQ(SessionFacts(engine.session).FileCount(), 7);
  EXPECT_EQ(SessionFacts(engine.session).snapshot.TotalSize(), layoutBytes);
  const auto records = SessionFacts(engine.session).FileRecords();
  ASSERT_EQ(records.size(), 7u);
  for (const auto& record : records) EXPECT_EQ(record.path.find(".pad"), std::string::npos);
  const auto list = engine.GetFileList(0x101000);
  ASSERT_EQ(list.size(), 7u);
  // Progress is sorted downwards, so the only damaged file comes last of the seven.
  EXPECT_EQ(list.at(6).path, (folders.install / "sound/d.snd").string());
  EXPECT_LT(list.at(6).progress, 1.0f);
  EXPECT_EQ(list.at(5).progress, 1.0f);  // aligned files: one bad piece hurts one file only
  // Byte 10 spoils the first piece of d.snd and nothing else, so exactly one piece of 16384 bytes
  // is missing from the total.
  EXPECT_EQ(SessionFacts(engine.session).snapshot.totalDone + 16384, layoutBytes);
}

}  // namespace
}  // namespace mendwell::test
