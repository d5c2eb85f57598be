#include "fs/FolderCursor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/TempDir.h"

namespace mendwell {
namespace {

using test::TempDir;
using test::WriteFile;

// The size of path as seen through the cursor; -errno when the lookup fails.
int64_t SizeThrough(FolderCursor& cursor, const std::string& path) {
  const char* name = nullptr;
  const int folder = cursor.Enter(path, name);
  if (folder < 0) return -errno;
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  return st.st_size;
}

TEST(FolderCursor, FindsEachFileInItsOwnFolderAsTheCursorMovesAndReturns) {
  TempDir dir;
  WriteFile(dir.Join("a/one.dat"), "1");
  WriteFile(dir.Join("a/two.dat"), "22");
  WriteFile(dir.Join("b/one.dat"), "333");
  FolderCursor cursor;
  // The same name in two folders: each lookup goes to the folder of its own path.
  EXPECT_EQ(SizeThrough(cursor, dir.Join("a/one.dat")), 1);
  EXPECT_EQ(SizeThrough(cursor, dir.Join("a/two.dat")), 2);
  EXPECT_EQ(SizeThrough(cursor, dir.Join("b/one.dat")), 3);
  EXPECT_EQ(SizeThrough(cursor, dir.Join("a/one.dat")), 1);
  const char* name = nullptr;
  const std::string path = dir.Join("b/one.dat");
  cursor.Enter(path, name);
  EXPECT_STREQ(name, "one.dat");
  EXPECT_EQ(name, path.c_str() + path.size() - std::strlen("one.dat"));  // points into path
}

// A folder that cannot be entered gives the error a lookup of the whole path gives.
struct UnenterableCase {
  const char* label;
  const char* path;  // inside the temporary folder, which holds file.dat only
  int error;
};

class FolderCursorErrorTest : public ::testing::TestWithParam<UnenterableCase> {};

TEST_P(FolderCursorErrorTest, GivesTheErrorOfAWholePathLookup) {
  TempDir dir;
  WriteFile(dir.Join("file.dat"), "x");
  const std::string path = dir.Join(GetParam().path);
  struct stat st {};
  ASSERT_NE(::lstat(path.c_str(), &st), 0);
  const int wholePathError = errno;
  EXPECT_EQ(wholePathError, GetParam().error);
  FolderCursor cursor;
  EXPECT_EQ(SizeThrough(cursor, path), -wholePathError);
  EXPECT_EQ(SizeThrough(cursor, path), -wholePathError);    // the failed folder is remembered
  EXPECT_EQ(SizeThrough(cursor, dir.Join("file.dat")), 1);  // and left for the next one
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderCursorErrorTest,
    ::testing::Values(UnenterableCase{"MissingFolder", "missing/a.dat", ENOENT},
                      UnenterableCase{"FileInAFoldersPlace", "file.dat/a.dat", ENOTDIR},
                      UnenterableCase{"MissingFileInAFolder", "nothing.dat", ENOENT}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace mendwell
