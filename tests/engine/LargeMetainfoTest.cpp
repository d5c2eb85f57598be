// A real client can have half a million files: its metainfo (tens of MB, millions of
// tokens) loads; one larger than any metainfo may be is refused before it is decoded.
#include <gtest/gtest.h>

#include <string>

#include "config/DownloadTorrentFile.h"
#include "engine/MetainfoLoader.h"

namespace mendwell {
namespace {

// A v1 metainfo of count files of 1 KiB in nested folders, pieces of 1 MiB (hashes left 0).
std::string MetainfoOfFiles(int count) {
  std::string files;
  files.reserve(static_cast<size_t>(count) * 64);
  for (int i = 0; i < count; ++i) {
    const std::string pack = "pack" + std::to_string(i % 40);
    const std::string name = "file_" + std::to_string(i) + ".dat";
    files += "d6:lengthi1024e4:pathl4:data" + std::to_string(pack.size()) + ":" + pack +
             std::to_string(name.size()) + ":" + name + "ee";
  }
  const int64_t pieceLength = 1 << 20;
  const int64_t pieces = (int64_t{count} * 1024 + pieceLength - 1) / pieceLength;
  return "d4:infod5:filesl" + files + "e4:name6:client12:piece lengthi" +
         std::to_string(pieceLength) + "e6:pieces" + std::to_string(pieces * 20) + ":" +
         std::string(static_cast<size_t>(pieces) * 20, '\0') + "ee";
}

TEST(LargeMetainfoTest, HalfAMillionFilesLoad) {
  const std::string bytes = MetainfoOfFiles(500000);
  ASSERT_GT(bytes.size(), size_t{25} << 20);  // the size of such a client's metainfo
  ASSERT_LT(bytes.size(), static_cast<size_t>(kMaxMetainfoBytes));
  const auto loaded = DecodeMetainfo(bytes);
  ASSERT_TRUE(loaded) << "a metainfo of " << bytes.size() << " bytes is refused";
  EXPECT_EQ(loaded->info->num_files(), 500000);
  EXPECT_EQ(loaded->namedPaths.size(), 500000u);
}

TEST(LargeMetainfoTest, OneLargerThanTheLimitIsRefused) {
  std::string bytes = MetainfoOfFiles(10);
  EXPECT_TRUE(DecodeMetainfo(bytes));
  bytes.resize(static_cast<size_t>(kMaxMetainfoBytes) + 1, 'e');
  EXPECT_FALSE(DecodeMetainfo(bytes));
}

}  // namespace
}  // namespace mendwell
