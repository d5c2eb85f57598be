/*
 * Runs IntegrateRepairedData over real files in temporary folders and checks both its result code
 * and what is left on disk. Each test lays out files, describes them in a FileList with their
 * expected sizes, and passes the catalog made from that list together with a backup folder path.
 * The cases pin down that over-long files are cut in place, that files are handled in list order
 * up to the first failure, and that links and files without write permission stay as they were.
 */
#include "repair/backups/Integration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "fs/FileHelpers.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// The pattern repeats after 251 bytes, so index 251 holds the seed again. A length such as 1000 is
// no multiple of that, so content kept from the wrong place would not compare equal.
std::string Bytes(size_t count, char seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + i % 251);
  return bytes;
}

struct FileCase {
  std::string name;
  // Must hold a value whenever after does, because the content check dereferences it.
  std::optional<size_t> onDisk;  // nothing: the file is missing
  int64_t expected;
  std::optional<size_t> after;  // length afterwards, when it must be checked
};

struct IntegrationCase {
  std::string title;
  std::vector<FileCase> files;
  int32_t result;
};

// The failing cases also fix what happens around the failure: with "shorter", a is already cut
// from 1500 to 1000 when b (10 of 20 bytes) gives -3, and c keeps its 30 bytes although 20 are
// expected.
TEST(IntegrationTest, ResultCodesAndLengths) {
  const IntegrationCase cases[] = {
      {"all right length", {{"a", 100, 100, 100}, {"b", 0, 0, 0}, {"c/d", 5000, 5000, 5000}}, 1},
      {"empty list", {}, 1},
      {"one longer file", {{"a", 1500, 1000, 1000}, {"b", 10, 10, 10}}, 1},
      {"two longer files", {{"a", 1500, 1000, 1000}, {"b", 70000, 65536, 65536}}, 1},
      {"size 0 emptied", {{"a", 10, 0, 0}}, 1},
      {"third missing", {{"a", 1500, 1000, 1000}, {"b", 20, 10, 10}, {"c", {}, 5, {}}}, -1},
      {"shorter", {{"a", 1500, 1000, 1000}, {"b", 10, 20, 10}, {"c", 30, 20, 30}}, -3},
  };
  for (const IntegrationCase& c : cases) {
    SCOPED_TRACE(c.title);
    test::TempDir dir;
    fs::create_directories(dir.Path() / "zq5backup");
    const std::string folder = dir.Join("zq5backup") + "/";
    FileList list;
    int32_t index = 0;
    for (const FileCase& file : c.files) {
      if (file.onDisk) WriteFile(dir.Path() / file.name, Bytes(*file.onDisk, file.name[0]));
      list[index++] = FileEntry{dir.Join(file.name), file.expected, 0, 1.0f};
    }
    EXPECT_EQ(IntegrateRepairedData(*CatalogOfList(list), folder), c.result);
    for (const FileCase& file : c.files) {
      if (!file.after) continue;
      const std::string content = ReadFile(dir.Path() / file.name);
      EXPECT_EQ(content.size(), *file.after) << file.name;
      EXPECT_EQ(content, Bytes(*file.onDisk, file.name[0]).substr(0, *file.after)) << file.name;
    }
    // Cut in place: nothing is written into the backup folder.
    EXPECT_TRUE(fs::is_empty(dir.Path() / "zq5backup"));
  }
}

TEST(IntegrationTest, EmptyListNeedsNoFolder) {
  EXPECT_EQ(IntegrateRepairedData(TorrentCatalog{}, ""), 1);
}

TEST(IntegrationTest, CuttingInPlaceNeedsNoFreeSpace) {
  test::TempDir dir;
  fs::create_directories(dir.Path() / "zq5backup");
  const std::string folder = dir.Join("zq5backup") + "/";
  // The file is made 1 GiB longer than this free space, so an integration that first copied it
  // here could not succeed.
  const uint64_t freeSpace = FreeSpaceOf(folder);
  ASSERT_GT(freeSpace, 0u);
  // A sparse file longer than the free space of its file system.
  const uint64_t huge = freeSpace + (1ull << 30);
  WriteFile(dir.Path() / "huge.pak", "");
  fs::resize_file(dir.Path() / "huge.pak", huge);
  FileList toCut;
  toCut[0] = FileEntry{dir.Join("huge.pak"), 1000, 0, 1.0f};
  EXPECT_EQ(IntegrateRepairedData(*CatalogOfList(toCut), folder), 1);
  EXPECT_EQ(fs::file_size(dir.Path() / "huge.pak"), 1000u);
}

// Following the link would shorten outside.pak from 1500 to 1000 bytes; the result must be -4 and
// the target keep its length.
TEST(IntegrationTest, ALinkIsNeverCutThrough) {
  test::TempDir dir;
  WriteFile(dir.Path() / "outside.pak", Bytes(1500, 'o'));
  fs::create_symlink(dir.Path() / "outside.pak", dir.Path() / "a.pak");
  FileList list;
  list[0] = FileEntry{dir.Join("a.pak"), 1000, 0, 1.0f};
  EXPECT_EQ(IntegrateRepairedData(*CatalogOfList(list), dir.Join("zq5backup") + "/"), -4);
  EXPECT_EQ(fs::file_size(dir.Path() / "outside.pak"), 1500u);
}

// Permission bits hold only without root's privileges: the integration runs in a child
// as "nobody".
TEST(IntegrationPermissionTest, CutFailsOnAFileThatStaysReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set up files of two users";
  test::TempDir dir;
  test::OpenFolderToAll(dir.Path());
  WriteFile(dir.Path() / "first.pak", Bytes(300, 'f'));
  WriteFile(dir.Path() / "ro.pak", Bytes(1500, 'r'));
  // Owned by the child's user, this file can be cut, which shows that the first cut stands when
  // the second file fails.
  ASSERT_EQ(::chown(dir.Join("first.pak").c_str(), test::kNobody, test::kNobody), 0);
  FileList list;
  list[0] = FileEntry{dir.Join("first.pak"), 200, 0, 1.0f};
  list[1] = FileEntry{dir.Join("ro.pak"), 1000, 0, 1.0f};  // root's, 0644
  const std::string backup = dir.Join("zq5backup") + "/";
  // Adding 10 keeps the code positive on its way out of the child: -4 travels as 6, and the 10 is
  // taken off again here.
  EXPECT_EQ(test::RunInChild(
                [&] { return IntegrateRepairedData(*CatalogOfList(list), backup) + 10; }, true) -
                10,
            -4);
  EXPECT_EQ(ReadFile(dir.Path() / "first.pak"), Bytes(300, 'f').substr(0, 200));
  EXPECT_EQ(fs::file_size(dir.Path() / "ro.pak"), 1500u);
}

}  // namespace
}  // namespace mendwell
