/*
 * Builds metainfo from small folders written for each test and reads the result back with
 * libtorrent, so what is checked is what a torrent client would load. Where the library hides a
 * detail, such as a "." name, the raw bencoded bytes are read instead. The tests cover the v1 and
 * hybrid layouts, a stable info-hash, progress calls, the files left out, and the error kind for
 * bad input. The rules for piece sizes and the check for a writable output are tested directly,
 * without a build.
 */
#include "publish/MetainfoBuilder.h"

#include <gtest/gtest.h>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/torrent_info.hpp>

#include "publish/PieceSize.h"
#include "publish/PublishError.h"
#include "publish/PublishFixtures.h"
#include "publish/TorrentFiles.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;
using publish::ErrorKind;
using publish::MetainfoBuilder;
using publish::MetainfoOptions;
using publish::PublishError;

// The "name" of the info dictionary exactly as written, before the library replaces a "." name.
std::string RawInfoName(const std::vector<char>& bytes) {
  // The decoded node points into bytes, which has to outlive it; the name is copied into a string
  // before the node goes away.
  lt::error_code ec;
  const lt::bdecode_node root = lt::bdecode(bytes, ec);
  EXPECT_FALSE(ec) << ec.message();
  return std::string(root.dict_find_dict("info").dict_find_string_value("name"));
}

// Returns the kind of error that building with these options throws. The constructor is inside the
// try too, so it does not matter which of the two refuses. If nothing is thrown the test is marked
// as failed, and the kOutput returned then also differs from the kBadInput its caller expects.
ErrorKind BuildErrorKind(const MetainfoOptions& options) {
  try {
    MetainfoBuilder(options).Build();
  } catch (const PublishError& e) {
    return e.Kind();
  }
  ADD_FAILURE() << "Build did not fail";
  return ErrorKind::kOutput;
}

TEST(MetainfoBuilderTest, WritesAV1MetainfoNamedDotWithTheFolderFilesTrackersAndWebSeeds) {
  TempDir dir;
  const auto files = WriteSampleClient(dir.Path() / "client");
  MetainfoOptions options;
  options.folder = dir.Path() / "client";
  options.trackers = {"http://127.0.0.1:6969/announce", "http://127.0.0.2:6969/announce"};
  options.webSeeds = {"http://127.0.0.1:8080/files/", "http://127.0.0.1:8081/mirror/"};
  options.comment = "client 1.2";
  options.creator = "maker";
  const auto metainfo = MetainfoBuilder(options).Build();
  publish::WriteFileAtomically(dir.Path() / "client.torrent", metainfo.bytes);

  EXPECT_EQ(RawInfoName(metainfo.bytes), ".");
  lt::torrent_info loaded((dir.Path() / "client.torrent").string());
  EXPECT_EQ(publish::InfoHashHex(loaded), metainfo.infoHashHex);
  EXPECT_TRUE(loaded.info_hashes().has_v1());
  EXPECT_FALSE(loaded.info_hashes().has_v2());
  std::map<std::string, std::int64_t> listed;
  // Keyed by path, so the comparison with the sample does not depend on the order of files in the
  // metainfo.
  for (const auto& file : publish::ClientFilesOf(loaded)) listed[file.relativePath] = file.size;
  std::map<std::string, std::int64_t> expected;
  std::int64_t total = 0;
  for (const auto& [path, bytes] : files) {
    expected[path] = static_cast<std::int64_t>(bytes.size());
    total += static_cast<std::int64_t>(bytes.size());
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(loaded.num_files(), static_cast<int>(files.size()));  // no pad files
  EXPECT_EQ(loaded.total_size(), total);
  EXPECT_EQ(metainfo.totalSize, total);
  ASSERT_EQ(loaded.trackers().size(), 2u);
  EXPECT_EQ(loaded.trackers()[0].url, options.trackers[0]);
  // Each tracker gets a tier of its own in the order given, which makes the second a fallback for
  // the first.
  EXPECT_EQ(loaded.trackers()[0].tier, 0);
  EXPECT_EQ(loaded.trackers()[1].url, options.trackers[1]);
  EXPECT_EQ(loaded.trackers()[1].tier, 1);
  ASSERT_EQ(loaded.web_seeds().size(), 2u);
  EXPECT_EQ(loaded.web_seeds()[0].url, options.webSeeds[0]);
  EXPECT_EQ(loaded.web_seeds()[1].url, options.webSeeds[1]);
  EXPECT_EQ(loaded.comment(), "client 1.2");
  EXPECT_EQ(loaded.creator(), "maker");
  // No piece size was set above, so the builder has to choose one from the total size.
  EXPECT_EQ(loaded.piece_length(), publish::ChoosePieceSize(total));
}

TEST(MetainfoBuilderTest, AHybridMetainfoHasV2HashesAndPadFilesThatAlignEachFileToAPiece) {
  TempDir dir;
  const auto files = WriteSampleClient(dir.Path() / "client");
  MetainfoOptions options;
  options.folder = dir.Path() / "client";
  options.pieceSize = 16384;
  options.hybrid = true;
  const auto metainfo = MetainfoBuilder(options).Build();
  EXPECT_EQ(RawInfoName(metainfo.bytes), ".");
  const auto loaded = publish::DecodeMetainfo(metainfo.bytes);
  EXPECT_TRUE(loaded->info_hashes().has_v1());
  EXPECT_TRUE(loaded->info_hashes().has_v2());
  EXPECT_EQ(publish::InfoHashHex(*loaded), metainfo.infoHashHex);

  // The file layout as the metainfo has it, pad files included.
  const lt::file_storage& storage = loaded->orig_files();
  int pads = 0;
  for (const lt::file_index_t i : storage.file_range()) {
    if (storage.pad_file_at(i)) {
      ++pads;
      continue;
    }
    // An empty file takes up no bytes, so its offset need not be aligned. For others, a file of
    // 20000 bytes at offset 0 needs a pad of 12768 so that the next one starts at 32768, which is
    // two pieces of 16384.
    if (storage.file_size(i) > 0) {
      EXPECT_EQ(storage.file_offset(i) % options.pieceSize, 0) << storage.file_path(i);
    }
  }
  // Without this the loop would also pass on a layout with no padding at all.
  EXPECT_GT(pads, 0);
  // The pad files are no files of the client.
  std::map<std::string, std::int64_t> listed, expected;
  for (const auto& file : publish::ClientFilesOf(*loaded)) listed[file.relativePath] = file.size;
  std::int64_t total = 0;
  for (const auto& [path, bytes] : files) {
    expected[path] = static_cast<std::int64_t>(bytes.size());
    total += static_cast<std::int64_t>(bytes.size());
  }
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(metainfo.numFiles, static_cast<int>(files.size()));
  EXPECT_EQ(metainfo.totalSize, total);
  // The library's total counts the pad bytes, while the totalSize checked above is that of the
  // client's files alone.
  EXPECT_GT(loaded->total_size(), total);
}

TEST(MetainfoBuilderTest, SameContentGivesTheSameInfoHashWhateverTheOrderFilesWereMadeIn) {
  TempDir dir;
  const auto files = WriteSampleClient(dir.Path() / "first");
  // The map is sorted by path, so walking it backwards creates the files in reverse order. The two
  // folders also have different names, which must not reach the hash.
  for (auto it = files.rbegin(); it != files.rend(); ++it)
    WriteFile(dir.Path() / "second" / it->first, it->second);
  MetainfoOptions first;
  first.folder = dir.Path() / "first";
  MetainfoOptions second = first;
  second.folder = dir.Path() / "second";
  const auto a = MetainfoBuilder(first).Build();
  const auto b = MetainfoBuilder(second).Build();
  EXPECT_EQ(a.infoHashHex, b.infoHashHex);

  // A change to one file's content has to change the hash, or the equality above would prove
  // little.
  WriteFile(dir.Path() / "second/readme.txt", "a plain text filE\n");
  EXPECT_NE(MetainfoBuilder(second).Build().infoHashHex, a.infoHashHex);
}

TEST(MetainfoBuilderTest, ReportsHashingProgressUpToEveryPiece) {
  TempDir dir;
  WriteSampleClient(dir.Path());
  MetainfoOptions options;
  options.folder = dir.Path();
  options.pieceSize = 64 * 1024;
  std::vector<std::pair<int, int>> calls;
  const auto metainfo =
      MetainfoBuilder(options).Build([&](int done, int total) { calls.emplace_back(done, total); });
  // An assertion because the loop below needs one call per piece: for n pieces the calls are (1,
  // n), (2, n) and so on to (n, n), with none missing, repeated or out of order.
  ASSERT_EQ(static_cast<int>(calls.size()), metainfo.numPieces);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first, static_cast<int>(i) + 1);
    EXPECT_EQ(calls[i].second, metainfo.numPieces);
  }
  EXPECT_EQ(metainfo.pieceSize, 64 * 1024);
}

TEST(MetainfoBuilderTest, LeavesOutLinksTheBackupFolderAndExcludedFiles) {
  TempDir dir;
  const fs::path client = dir.Path() / "client";
  WriteFile(client / "game.bin", SampleBytes(40000, 7));
  WriteFile(client / "zq5backup/game.bin", "old copy");
  // Only a zq5backup folder directly under the client folder is left out; one deeper down is
  // published like other data.
  WriteFile(client / "sub/zq5backup/kept.bin", "a folder of that name deeper down is data");
  WriteFile(dir.Path() / "outside.bin", "outside");
  fs::create_symlink(dir.Path() / "outside.bin", client / "link.bin");
  // The link leads to the parent of the client folder, so a walk that followed it would come back
  // to the client folder and go round again.
  fs::create_directory_symlink(dir.Path(), client / "linkdir");
  WriteFile(client / "client.torrent", "an earlier metainfo");
  MetainfoOptions options;
  options.folder = client;
  options.excluded = {client / "client.torrent"};
  const auto metainfo = MetainfoBuilder(options).Build();
  const auto loaded = publish::DecodeMetainfo(metainfo.bytes);
  std::vector<std::string> paths;
  for (const auto& file : publish::ClientFilesOf(*loaded)) paths.push_back(file.relativePath);
  EXPECT_EQ(paths, (std::vector<std::string>{"game.bin", "sub/zq5backup/kept.bin"}));
  // Links are reported as skipped; the backup folder and the excluded file are left out without
  // being reported.
  EXPECT_EQ(metainfo.skipped, (std::vector<std::string>{"link.bin", "linkdir"}));
}

TEST(MetainfoBuilderTest, UsesTheGivenNameAndPieceSize) {
  TempDir dir;
  WriteSampleClient(dir.Path());
  MetainfoOptions options;
  options.folder = dir.Path();
  options.name = "client";
  options.pieceSize = 256 * 1024;
  const auto metainfo = MetainfoBuilder(options).Build();
  EXPECT_EQ(RawInfoName(metainfo.bytes), "client");
  // For an ordinary name the library's view and the raw name agree, unlike for ".".
  EXPECT_EQ(publish::DecodeMetainfo(metainfo.bytes)->name(), "client");
  EXPECT_EQ(metainfo.pieceSize, 256 * 1024);
}

TEST(MetainfoBuilderTest, RefusesBadFoldersAndOptions) {
  TempDir dir;
  WriteSampleClient(dir.Path() / "good");
  fs::create_directories(dir.Path() / "empty");
  WriteFile(dir.Path() / "zeros/a.txt", "");
  WriteFile(dir.Path() / "zeros/b/c.txt", "");
  WriteFile(dir.Path() / "plain.file", "x");
  struct Case {
    std::string label;
    std::string folder;
    int pieceSize;
    std::string name;
    std::string webSeed;
  };
  // Each row has one thing wrong. 3 * 16384 is a multiple of 16 KiB but no power of two, 8192 is a
  // power of two but below the 16 KiB minimum, and 128 MiB is above the 64 MiB maximum. The
  // "zeros" folder has files but not a single byte to hash.
  const std::vector<Case> cases = {
      {"missing folder", "missing", 0, ".", ""},
      {"empty folder", "empty", 0, ".", ""},
      {"only empty files", "zeros", 0, ".", ""},
      {"a file, not a folder", "plain.file", 0, ".", ""},
      {"piece size not a power of two", "good", 3 * 16384, ".", ""},
      {"piece size too small", "good", 8192, ".", ""},
      {"piece size too big", "good", 128 * 1024 * 1024, ".", ""},
      {"name ..", "good", 0, "..", ""},
      {"name with a separator", "good", 0, "a/b", ""},
      {"empty name", "good", 0, "", ""},
      {"web seed not http", "good", 0, ".", "ftp://127.0.0.1/files/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MetainfoOptions options;
    options.folder = dir.Path() / c.folder;
    options.pieceSize = c.pieceSize;
    options.name = c.name;
    if (!c.webSeed.empty()) options.webSeeds = {c.webSeed};
    EXPECT_EQ(BuildErrorKind(options), ErrorKind::kBadInput);
  }
}

TEST(PieceSizeTest, ChoosesTheSmallestPowerOfTwoKeepingAbout2000Pieces) {
  // 64-bit, because 4 GiB and 100 GiB do not fit in an int.
  constexpr std::int64_t kKiB = 1024, kMiB = 1024 * kKiB, kGiB = 1024 * kMiB;
  // 2000 pieces of 16 KiB are 32768000 bytes, and one byte more needs a 2001st piece, so the size
  // doubles. 1 GiB would be 2048 pieces of 512 KiB, which is too many, so it gets 1 MiB and 1024
  // pieces. At 100 GiB the 16 MiB cap wins and there are 6400 pieces.
  const std::vector<std::pair<std::int64_t, int>> cases = {
      {1, 16 * kKiB},
      {2000 * 16 * kKiB, 16 * kKiB},
      {2000 * 16 * kKiB + 1, 32 * kKiB},
      {1 * kGiB, 1 * kMiB},
      {4 * kGiB, 4 * kMiB},
      {100 * kGiB, 16 * kMiB},  // capped: big clients get no bigger default pieces
  };
  for (const auto& [total, expected] : cases)
    EXPECT_EQ(publish::ChoosePieceSize(total), expected) << total;
  EXPECT_TRUE(publish::IsValidPieceSize(16 * kKiB));
  // A piece size given by hand may be as large as 64 MiB, four times the largest default.
  EXPECT_TRUE(publish::IsValidPieceSize(64 * kMiB));
  EXPECT_FALSE(publish::IsValidPieceSize(8 * kKiB));
  EXPECT_FALSE(publish::IsValidPieceSize(48 * kKiB));
  EXPECT_FALSE(publish::IsValidPieceSize(128 * kMiB));
}

TEST(MetainfoBuilderTest, OutputThatCannotBeWrittenFailsBeforeHashing) {
  TempDir dir;
  fs::create_directories(dir.Path() / "a folder");
  // One path has no parent folder and the other is itself a folder; neither can be opened as an
  // output file.
  for (const fs::path& out : {dir.Path() / "missing/x.torrent", dir.Path() / "a folder"}) {
    SCOPED_TRACE(out.string());
    try {
      publish::CheckWritable(out);
      ADD_FAILURE() << "no error";
    } catch (const PublishError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::kOutput);
    }
  }
  // A writable path passes without an exception, and the check must leave no probe file beside it.
  publish::CheckWritable(dir.Path() / "ok.torrent");
  EXPECT_FALSE(fs::exists(dir.Path() / "ok.torrent.probe"));
}

}  // namespace
}  // namespace mendwell::test
