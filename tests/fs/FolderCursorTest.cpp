#include "fs/FolderCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>

#include "fs/FileError.h"
#include "fs/Paths.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

using test::TempDir;
using test::WriteFile;

// The size of path as seen through the cursor, or why the lookup failed.
using Size = std::variant<int64_t, FileFault>;
Size SizeThrough(FolderCursor& cursor, const std::string& path) {
  const char* name = nullptr;
  std::error_code error;
  const Folder* folder = cursor.Enter(path, name, error);
  if (!folder) return FaultOf(error);
  const std::optional<EntryInfo> info = folder->LookUp(name, LinkRule::NoFollow, error);
  if (!info) return FaultOf(error);
  return info->size;
}

TEST(FolderCursor, FindsEachFileInItsOwnFolderAsTheCursorMovesAndReturns) {
  TempDir dir;
  WriteFile(dir.Join("a/one.dat"), "1");
  WriteFile(dir.Join("a/two.dat"), "22");
  WriteFile(dir.Join("b/one.dat"), "333");
  FolderCursor cursor;
  // The same name in two folders: each lookup goes to the folder of its own path.
  EXPECT_EQ(SizeThrough(cursor, dir.Join("a/one.dat")), Size(int64_t{1}));
  EXPECT_EQ(SizeThrough(cursor, dir.Join("a/two.dat")), Size(int64_t{2}));
  EXPECT_EQ(SizeThrough(cursor, dir.Join("b/one.dat")), Size(int64_t{3}));
  EXPECT_EQ(SizeThrough(cursor, dir.Join("a/one.dat")), Size(int64_t{1}));
  const char* name = nullptr;
  const std::string path = dir.Join("b/one.dat");
  std::error_code error;
  cursor.Enter(path, name, error);
  EXPECT_STREQ(name, "one.dat");
  EXPECT_EQ(name, path.c_str() + path.size() - std::strlen("one.dat"));  // points into path
}

// A folder that cannot be entered gives the error a lookup of the whole path gives.
struct UnenterableCase {
  const char* label;
  const char* path;  // inside the temporary folder, which holds file.dat only
  FileFault fault;
};

class FolderCursorErrorTest : public ::testing::TestWithParam<UnenterableCase> {};

TEST_P(FolderCursorErrorTest, GivesTheErrorOfAWholePathLookup) {
  TempDir dir;
  WriteFile(dir.Join("file.dat"), "x");
  const std::string path = dir.Join(GetParam().path);
  std::error_code error;
  ASSERT_FALSE(LookUp(path, LinkRule::NoFollow, error));
  const Size wholePath = FaultOf(error);
  EXPECT_EQ(wholePath, Size(GetParam().fault));
  FolderCursor cursor;
  EXPECT_EQ(SizeThrough(cursor, path), wholePath);
  EXPECT_EQ(SizeThrough(cursor, path), wholePath);  // the failed folder is remembered
  EXPECT_EQ(SizeThrough(cursor, dir.Join("file.dat")), Size(int64_t{1}));  // and the next one
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderCursorErrorTest,
    ::testing::Values(UnenterableCase{"MissingFolder", "missing/a.dat", FileFault::NotFound},
                      UnenterableCase{"FileInAFoldersPlace", "file.dat/a.dat",
                                      FileFault::NotAFolder},
                      UnenterableCase{"MissingFileInAFolder", "nothing.dat", FileFault::NotFound}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace mendwell
