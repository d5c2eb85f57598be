/*
 * Pins down what the file helpers answer at their edges. Failure is told by the return value
 * alone, 0 for sizes, copied counts and free space and false for the yes-or-no helpers, so many
 * tests also look at the disk to see whether a refused call left something behind. The copy tests
 * compare whole contents, not just lengths. The permission tests depend on the platform and on the
 * user who runs them, and skip where the situation cannot be set up.
 */
#include "fs/FileHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "support/Links.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Bytes that differ from block to block, so that a misplaced block shows.
std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  // Byte 0 is 0 while byte 4096 is (28672 + 1) % 251 = 59, so the first two blocks begin
  // differently. The modulus also keeps the pattern from lining up with the block size.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) % 251);
  return bytes;
}

// The result and the size left on disk are separate fields because a failed copy returns 0 and may
// still have written whole blocks.
struct PrefixCase {
  const char* name;
  size_t sourceSize;
  int64_t count;
  int64_t expectedResult;
  size_t expectedDestinationSize;
};

class CopyFilePrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(CopyFilePrefixTest, CopiesExactlyThePrefixOrFails) {
  const PrefixCase& c = GetParam();
  TempDir dir;
  const std::string source = PatternBytes(c.sourceSize);
  WriteFile(dir.Join("src.bin"), source);
  // A longer existing destination must be truncated, never appended to.
  WriteFile(dir.Join("dst.bin"), std::string(20000, 'x'));

  EXPECT_EQ(CopyFilePrefix(dir.Join("src.bin"), dir.Join("dst.bin"), c.count), c.expectedResult);
  const std::string copied = ReadFile(dir.Join("dst.bin"));
  ASSERT_EQ(copied.size(), c.expectedDestinationSize);
  EXPECT_EQ(copied, source.substr(0, c.expectedDestinationSize));
  EXPECT_EQ(ReadFile(dir.Join("src.bin")), source);
}

// The sizes sit around a block of 4096 bytes: 4097 needs a second block for a single byte. In the
// last case the source holds one block and 904 bytes more, so asking for 8192 fails with 0 but
// leaves the first 4096 bytes. Asking for 20 of 10 fails within the first block and leaves the
// destination empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFilePrefixTest,
    ::testing::Values(PrefixCase{"ZeroEmptiesDestination", 100, 0, 0, 0},
                      PrefixCase{"OneBlockAndOneByte", 5000, 4097, 4097, 4097},
                      PrefixCase{"TwoWholeBlocks", 9000, 8192, 8192, 8192},
                      PrefixCase{"WholeSourceExactly", 8192, 8192, 8192, 8192},
                      PrefixCase{"FiveOfTen", 10, 5, 5, 5},
                      PrefixCase{"TwentyOfTenFails", 10, 20, 0, 0},
                      PrefixCase{"ShortSourceAfterABlockFails", 5000, 8192, 0, 4096}),
    [](const ::testing::TestParamInfo<PrefixCase>& info) { return info.param.name; });

// A count of 0 empties the destination, so a negative one has to be refused before the file is
// truncated, or "keep" would be lost.
TEST(CopyFilePrefix, NegativeCountFailsAndLeavesTheDestinationAlone) {
  TempDir dir;
  WriteFile(dir.Join("src.bin"), "0123456789");
  WriteFile(dir.Join("dst.bin"), "keep");
  EXPECT_EQ(CopyFilePrefix(dir.Join("src.bin"), dir.Join("dst.bin"), -1), 0);
  EXPECT_EQ(ReadFile(dir.Join("dst.bin")), "keep");
}

// The source has to be opened first; otherwise a failed copy would leave an empty dst.bin behind.
TEST(CopyFilePrefix, MissingSourceCreatesNoDestination) {
  TempDir dir;
  EXPECT_EQ(CopyFilePrefix(dir.Join("missing.bin"), dir.Join("dst.bin"), 5), 0);
  EXPECT_FALSE(fs::exists(dir.Join("dst.bin")));
}

// Truncating the destination would destroy the bytes still to be read when both paths lead to one
// file.
TEST(CopyFilePrefix, RefusesToTruncateItsOwnSource) {
  TempDir dir;
  WriteFile(dir.Join("a.bin"), "0123456789");
  EXPECT_EQ(CopyFilePrefix(dir.Join("a.bin"), dir.Join("a.bin"), 5), 0);
  EXPECT_EQ(ReadFile(dir.Join("a.bin")), "0123456789");
  // The same file under another name (a hard link) is refused as well.
  fs::create_hard_link(dir.Join("a.bin"), dir.Join("b.bin"));
  // The two paths differ as text, so only comparing the files themselves can catch this.
  EXPECT_EQ(CopyFilePrefix(dir.Join("a.bin"), dir.Join("b.bin"), 5), 0);
  EXPECT_EQ(ReadFile(dir.Join("a.bin")), "0123456789");
}

TEST(CopyFilePrefix, DestinationInMissingFolderFails) {
  TempDir dir;
  WriteFile(dir.Join("a.bin"), "0123456789");
  EXPECT_EQ(CopyFilePrefix(dir.Join("a.bin"), dir.Join("no/dst.bin"), 5), 0);
  EXPECT_FALSE(fs::exists(dir.Join("no")));
}

struct NameCase {
  std::string path;
  std::string expected;
};

class FileNameOfPathTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameOfPathTest, TakesThePartAfterTheLastSeparator) {
  EXPECT_EQ(FileNameOfPath(GetParam().path), GetParam().expected);
}

// Building the paths from the platform's separator lets one table serve every platform.
const std::string S(1, kSeparator);
// A trailing separator gives an empty name, not that of the last folder, and a path without a
// separator comes back whole. The last case checks that names in multi-byte characters are not
// cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameOfPathTest,
    ::testing::Values(NameCase{S + "Games" + S + "data" + S + "a.pak", "a.pak"},
                      NameCase{"a.pak", "a.pak"}, NameCase{S + "Games" + S + "data" + S, ""},
                      NameCase{"", ""}, NameCase{S + "a.pak", "a.pak"},
                      NameCase{"data" + S + "a b.pak", "a b.pak"},
                      NameCase{S + "游戏" + S + "数据.pak", "数据.pak"}));

// A result of 0 covers missing files, empty files and folders alike, so a caller cannot tell these
// apart by size alone.
TEST(FileSize, MissingEmptyAndSmallFiles) {
  TempDir dir;
  WriteFile(dir.Join("empty"), "");
  WriteFile(dir.Join("seven"), "1234567");
  EXPECT_EQ(FileSize(dir.Join("missing")), 0);
  EXPECT_EQ(FileSize(dir.Join("empty")), 0);
  EXPECT_EQ(FileSize(dir.Join("seven")), 7);
  EXPECT_EQ(FileSize(dir.Str()), 0) << "a folder has no length";
  EXPECT_EQ(FileSize(""), 0);
}

TEST(FileSize, SparseFileAboveTwoGiBIsMeasuredExactly) {
  TempDir dir;
  // That is 3221237817, above the signed 32-bit limit of 2147483647, so a size passed through a
  // 32-bit int would come out wrong.
  const int64_t size = 3LL * 1024 * 1024 * 1024 + 12345;  // 3 GiB and a bit
  const std::string path = dir.Join("big.pak");
  { std::ofstream(path, std::ios::binary).put('x'); }
#ifdef _WIN32
  std::filesystem::resize_file(PathOf(path), static_cast<uintmax_t>(size));  // no 64-bit truncate
#else
  // Extending a file this way leaves a hole, which takes up next to no space where sparse files
  // are supported. It does not create the file, hence the single byte written first.
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
#endif
  EXPECT_EQ(FileSize(path), size);
}

TEST(FileSize, NamedPipeDoesNotBlockAndCountsZero) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no named pipe in a folder (mkfifo)";
#else
  TempDir dir;
  // Opening a pipe to read normally waits for a writer. None ever comes here, so a helper that
  // simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(dir.Join("pipe").c_str(), 0600), 0);
  EXPECT_EQ(FileSize(dir.Join("pipe")), 0);
  EXPECT_FALSE(CanOpenFile(dir.Join("pipe")));
#endif
}

// An empty path must not be taken for the working directory, which exists and has free space.
TEST(EmptyPath, IsRefusedEverywhere) {
  EXPECT_FALSE(CanOpenFile(""));
  EXPECT_FALSE(PathExists(""));
  EXPECT_FALSE(MakeDirectory(""));
  EXPECT_FALSE(IsReadOnlyFile(""));
  EXPECT_FALSE(MakeFileWritable(""));
  EXPECT_FALSE(DeleteFileAt(""));
  EXPECT_EQ(FreeSpaceOf(""), 0u);
  EXPECT_FALSE(CopyFileOver("", ""));
}

// The two helpers part ways on folders: a folder exists but cannot be opened as a file.
TEST(CanOpenFileAndPathExists, FilesFoldersAndMissingPaths) {
  TempDir dir;
  WriteFile(dir.Join("a.dat"), "abc");
  EXPECT_TRUE(CanOpenFile(dir.Join("a.dat")));
  EXPECT_TRUE(PathExists(dir.Join("a.dat")));
  EXPECT_FALSE(CanOpenFile(dir.Str())) << "a folder is not a file";
  EXPECT_TRUE(PathExists(dir.Str())) << "folders exist like files";
  EXPECT_FALSE(CanOpenFile(dir.Join("missing.dat")));
  EXPECT_FALSE(PathExists(dir.Join("missing.dat")));
}

// True means that this very call made the folder, so false does not mean that the folder is
// absent.
TEST(MakeDirectory, CreatesOneLevelOnlyAndOnlyNow) {
  TempDir dir;
  EXPECT_TRUE(MakeDirectory(dir.Join("new")));
  EXPECT_TRUE(fs::is_directory(dir.Join("new")));
  EXPECT_FALSE(MakeDirectory(dir.Join("new"))) << "already exists";
  EXPECT_FALSE(MakeDirectory(dir.Join("a/b"))) << "missing parent";
  // The failed call must not leave the parent behind as half of the work.
  EXPECT_FALSE(fs::exists(dir.Join("a")));
  WriteFile(dir.Join("file"), "x");
  EXPECT_FALSE(MakeDirectory(dir.Join("file")));
}

TEST(ReadOnly, ModeBitRoundTrip) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX mode bits: Windows keeps a read-only attribute instead "
                  "(tests/fs/WindowsPlatformTest.cpp)";
#endif
  TempDir dir;
  const std::string path = dir.Join("ro.dat");
  WriteFile(path, "x");
  // Mode 0441 is an unusual mix on purpose: after the change it must be exactly 0641, so a bit
  // lost or added elsewhere shows.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_exec);
  EXPECT_TRUE(IsReadOnlyFile(path));
  ASSERT_TRUE(MakeFileWritable(path));
  EXPECT_FALSE(IsReadOnlyFile(path));
  // Only the owner write bit was added; the other bits stay.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_exec);
  EXPECT_TRUE(MakeFileWritable(path)) << "already writable is fine";
}

TEST(ReadOnly, MissingPathIsNeitherReadOnlyNorMadeWritable) {
  TempDir dir;
  EXPECT_FALSE(IsReadOnlyFile(dir.Join("missing")));
  EXPECT_FALSE(MakeFileWritable(dir.Join("missing")));
}

TEST(ReadOnly, FileOfAnotherOwnerCannotBeMadeWritable) {
#ifdef _WIN32
  GTEST_SKIP() << test::kNoOtherUser;
#endif
  // A file owned by root, read-only; the check runs as an unprivileged user, for whom the
  // mode change is refused (root itself may change any file's mode).
  TempDir dir;
  // The other user must be able to reach the file, or the checks would fail because of the folder
  // and not the file.
  fs::permissions(dir.Path(), fs::perms::all);
  const std::string path = dir.Join("foreign.dat");
  WriteFile(path, "x");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct stat st {};
  // std::filesystem does not report a file's owner, so the POSIX call is used.
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  if (st.st_uid != 0) GTEST_SKIP() << "needs root to own a file that another user cannot change";
  // The last check in the callback shows that the refused attempt changed nothing.
  EXPECT_TRUE(test::RunsAsUnprivileged(
      [&] { return IsReadOnlyFile(path) && !MakeFileWritable(path) && IsReadOnlyFile(path); }));
  EXPECT_TRUE(IsReadOnlyFile(path));
}

TEST(DeleteFileAt, RemovesFilesAndLinksButNeverFolders) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  WriteFile(dir.Join("a.dat"), "x");
  WriteFile(dir.Join("target.dat"), "keep");
  fs::create_symlink(dir.Join("target.dat"), dir.Join("link.dat"));
  fs::create_directory(dir.Join("folder"));
  EXPECT_TRUE(DeleteFileAt(dir.Join("a.dat")));
  EXPECT_FALSE(fs::exists(dir.Join("a.dat")));
  EXPECT_FALSE(DeleteFileAt(dir.Join("a.dat"))) << "already gone";
  // Deleting acts on the link itself, so the target keeps its content.
  EXPECT_TRUE(DeleteFileAt(dir.Join("link.dat")));
  EXPECT_EQ(ReadFile(dir.Join("target.dat")), "keep");
  EXPECT_FALSE(DeleteFileAt(dir.Join("folder")));
  EXPECT_TRUE(fs::is_directory(dir.Join("folder")));
}

TEST(FreeSpaceOf, ExistingFolderHasSpaceMissingPathHasNone) {
  TempDir dir;
  const uint64_t free = FreeSpaceOf(dir.Str());
  EXPECT_GT(free, 0u);
  const fs::space_info info = fs::space(dir.Path());
  // The same volume, asked the same way; allow for other writers on the machine.
  const uint64_t available = info.available;
  // Both values are unsigned, so the smaller is taken from the larger; the other way round would
  // wrap to a huge number. The tolerance is 1 GiB.
  EXPECT_LT(free > available ? free - available : available - free, 1ull << 30);
  EXPECT_LE(free, static_cast<uint64_t>(info.capacity));
  EXPECT_EQ(FreeSpaceOf(dir.Join("no/such/folder")), 0u);
}

TEST(CopyFileOver, CopiesAndOverwrites) {
  TempDir dir;
  WriteFile(dir.Join("a.dat"), "new content");
  WriteFile(dir.Join("b.dat"), "old content that is longer");
  EXPECT_TRUE(CopyFileOver(dir.Join("a.dat"), dir.Join("b.dat")));
  // The old text is 26 bytes and the new one 11, so without truncation 15 old bytes would remain.
  EXPECT_EQ(ReadFile(dir.Join("b.dat")), "new content");
  EXPECT_TRUE(CopyFileOver(dir.Join("a.dat"), dir.Join("c.dat")));
  EXPECT_EQ(ReadFile(dir.Join("c.dat")), "new content");
  EXPECT_FALSE(CopyFileOver(dir.Join("missing.dat"), dir.Join("d.dat")));
  EXPECT_FALSE(fs::exists(dir.Join("d.dat")));
  EXPECT_FALSE(CopyFileOver(dir.Join("a.dat"), dir.Join("no/e.dat")));
  // Copying a file onto itself is refused, and its content has to survive the attempt.
  EXPECT_FALSE(CopyFileOver(dir.Join("a.dat"), dir.Join("a.dat")));
  EXPECT_EQ(ReadFile(dir.Join("a.dat")), "new content");
}

}  // namespace
}  // namespace mendwell
