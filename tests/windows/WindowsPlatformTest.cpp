// What the Windows side of the platform layer does differently from POSIX: the read-only
// and hidden attributes, UTF-16 names, sharing violations, the lock file, file ids. Built
// for Windows only (run under wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fs/BrowseDir.h"
#include "fs/File.h"
#include "fs/FileError.h"
#include "fs/FileHelpers.h"
#include "fs/Folder.h"
#include "fs/InstallFolder.h"
#include "fs/InstallLock.h"
#include "fs/Paths.h"
#include "fs/System.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

using test::TempDir;
using test::WriteFile;

// On Windows a path's wstring is its native UTF-16 form, which the W functions called directly by
// these tests need.
std::wstring Wide(const std::string& utf8) { return PathOf(utf8).wstring(); }

// Asks Windows itself, so a check does not rest on the platform layer it tests. For a missing path
// the result is INVALID_FILE_ATTRIBUTES, which has every bit set, so single bits mean something
// only when the path exists.
DWORD AttributesOf(const std::string& path) { return ::GetFileAttributesW(Wide(path).c_str()); }

// The attributes read while both bits are set serve as the stored value. Later steps change the
// file and put that value back, each time comparing with what Windows or a new look-up reports.
TEST(WindowsAttributes, ReadOnlyAndHiddenAreTheAttributesAndComeBackAsTheyWere) {
  TempDir dir;
  const std::string path = dir.Join("game.pak");
  WriteFile(PathOf(path), "bytes");
  ASSERT_TRUE(
      ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  const std::optional<EntryInfo> info = LookUp(path, LinkRule::NoFollow);
  ASSERT_TRUE(info);
  EXPECT_TRUE(IsReadOnly(info->attributes));
  EXPECT_TRUE(IsReadOnlyFile(path));
  // Lifting the read-only state keeps the hidden one.
  ASSERT_TRUE(MakeFileWritable(path));
  EXPECT_FALSE(IsReadOnlyFile(path));
  // Only the two bits under test are compared, because Windows may set others, such as the archive
  // bit, on an ordinary file.
  EXPECT_EQ(AttributesOf(path) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
            DWORD{FILE_ATTRIBUTE_HIDDEN});
  // The stored value puts both back, through a path and through an open file.
  std::error_code error;
  ASSERT_TRUE(SetAttributes(path, info->attributes, error)) << error.message();
  EXPECT_EQ(LookUp(path, LinkRule::NoFollow)->attributes, info->attributes);
  // The file is read-only again at this point, so it is opened for reading. Changing its
  // attributes has to work through such a handle too, without write access to the data.
  const File file = File::Open(path, {.access = FileAccess::Read}, error);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.SetAttributes(WithoutReadOnly(info->attributes), error)) << error.message();
  EXPECT_FALSE(IsReadOnlyFile(path));
  ASSERT_TRUE(file.SetAttributes(FileAttributes{}, error));  // none at all
  EXPECT_EQ(AttributesOf(path) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
  // A value no Windows file has given is no valid stored value.
  EXPECT_TRUE(IsValidAttributes(info->attributes.value));
  // The directory bit can't belong to a file, so a stored value that carries it is refused.
  EXPECT_FALSE(IsValidAttributes(FILE_ATTRIBUTE_DIRECTORY));
}

// Windows itself refuses to delete a read-only file or to move another over it, while POSIX asks
// only for rights on the folder. Both operations therefore have to get past the attribute.
TEST(WindowsAttributes, ReadOnlyFilesAreRemovedAndReplacedAsOnPosix) {
  TempDir dir;
  const std::string kept = dir.Join("kept.dat");
  const std::string gone = dir.Join("gone.dat");
  WriteFile(PathOf(kept), "old");
  WriteFile(PathOf(gone), "x");
  ASSERT_TRUE(::SetFileAttributesW(Wide(kept).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::SetFileAttributesW(Wide(gone).c_str(), FILE_ATTRIBUTE_READONLY));
  std::error_code error;
  EXPECT_TRUE(RemoveFile(gone, error)) << error.message();
  EXPECT_FALSE(PathExists(gone));
  WriteFile(dir.Path() / "new.dat", "new");
  const Folder folder = Folder::Open(dir.Str(), error);
  ASSERT_TRUE(folder.IsOpen());
  // The target kept.dat exists and is read-only. The names are relative to the open folder, and
  // the content read afterwards shows that the old file was replaced.
  EXPECT_TRUE(folder.Rename("new.dat", "kept.dat", error)) << error.message();
  EXPECT_EQ(test::ReadFile(PathOf(kept)), "new");
  EXPECT_TRUE(folder.Sync(error)) << error.message();
  // A folder is never removed as a file.
  ASSERT_TRUE(MakeDirectory(dir.Join("sub")));
  // The fault must tell a folder from other failures, so a caller can see why nothing was removed.
  EXPECT_FALSE(RemoveFile(dir.Join("sub"), error));
  EXPECT_EQ(FaultOf(error), FileFault::IsAFolder);
}

TEST(WindowsNames, ChineseNamesAreUtf8InsideAndUtf16AtEveryCall) {
  TempDir dir;
  const std::string folder = dir.Join("数据");
  ASSERT_TRUE(MakeDirectory(folder));
  std::error_code error;
  // CreateNew succeeds only if the name is not there yet, so this handle belongs to a new, empty
  // file.
  const File file =
      File::Open(folder + "\\地图.pak",
                 {.access = FileAccess::ReadWrite, .creation = FileCreation::CreateNew}, error);
  ASSERT_TRUE(file.IsOpen()) << error.message();
  // The empty part in the middle must neither end the write nor leave a gap. The parts make 2 + 0
  // + 3 = 5 bytes, written at offset 4, so the file's size becomes 9.
  const ByteSpan parts[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
  ASSERT_TRUE(file.WriteAt(4, parts, error));
  EXPECT_EQ(*file.Size(error), 9);
  char read[5] = {};
  ASSERT_TRUE(file.ReadAt(4, read, 5, error));
  EXPECT_EQ(std::string(read, 5), "abcde");
  // Five bytes from offset 6 would reach offset 11, but the file ends at 9. False with a clear
  // error is how a caller tells the end of the file from a failed read.
  EXPECT_FALSE(file.ReadAt(6, read, 5, error));  // the file ends first: no error
  EXPECT_FALSE(error);
  ASSERT_TRUE(file.SyncData(error));
  // The system sees the UTF-16 name; the listing gives it back as UTF-8.
  EXPECT_NE(AttributesOf(dir.Join("数据\\地图.pak")), INVALID_FILE_ATTRIBUTES);
  const Folder open = Folder::Open(folder, error);
  FolderReader reader(open);
  FolderEntry entry;
  ASSERT_TRUE(reader.Next(entry));
  EXPECT_STREQ(entry.name, "地图.pak");
  // The one file is the whole listing: the entries "." and ".." are not handed out.
  EXPECT_FALSE(reader.Next(entry));
  EXPECT_EQ(FileNameOfPath(folder + "\\地图.pak"), "地图.pak");
  EXPECT_EQ(FileNameOfPath(folder + "/地图.pak"), "地图.pak");  // Windows takes both
}

// Hidden files and hidden folders are treated differently: the walk still collects hidden.dat, but
// nothing below the hidden folder secret.
TEST(WindowsNames, HiddenFoldersAreHiddenByTheirAttributeAndSkippedByTheWalk) {
  TempDir dir;
  WriteFile(dir.Path() / "a.dat", "a");
  WriteFile(dir.Path() / ".dotted" / "b.dat", "b");
  WriteFile(dir.Path() / "secret" / "c.dat", "c");
  WriteFile(dir.Path() / "hidden.dat", "h");
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir.Join("secret")).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesW(Wide(dir.Join("hidden.dat")).c_str(), FILE_ATTRIBUTE_HIDDEN));
  // Windows hides by the attribute alone; wine also gives it to Unix dot names.
  const bool dotHidden = (AttributesOf(dir.Join(".dotted")) & FILE_ATTRIBUTE_HIDDEN) != 0;
  // The two sets differ in form: the folder reader gives bare names, the walk gives full paths.
  // Sets are used because neither order is part of the check.
  std::set<std::string> wantHidden{"hidden.dat", "secret"};
  std::set<std::string> wantListed{dir.Join("a.dat"), dir.Join("hidden.dat")};
  if (dotHidden)
    wantHidden.insert(".dotted");
  else
    wantListed.insert(dir.Join(".dotted\\b.dat"));
  std::error_code error;
  const Folder open = Folder::Open(dir.Str(), error);
  FolderReader reader(open);
  std::set<std::string> hidden;
  for (FolderEntry entry; reader.Next(entry);)
    if (entry.hidden) hidden.insert(entry.name);
  EXPECT_EQ(hidden, wantHidden);
  CBrowseDirImpl walker;
  // The start folder is set before the walk starts, and the collected files are read only after it
  // has run.
  ASSERT_TRUE(walker.SetStartFolder(dir.Str()));
  ASSERT_TRUE(walker.StartWalk());
  const std::vector<std::string>& files = walker.CollectedFiles();
  const std::set<std::string> listed(files.begin(), files.end());
  EXPECT_EQ(listed, wantListed);
}

TEST(WindowsFaults, AFileAnotherProgramHoldsIsInUse) {
  TempDir dir;
  const std::string path = dir.Join("held.dat");
  WriteFile(PathOf(path), "x");
  // Another program opens it without sharing (as a running game holds its files).
  HANDLE held = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::error_code error;
  // The handle above was opened with share mode 0, so Windows refuses any further open for reading
  // or writing until it is closed.
  EXPECT_FALSE(File::Open(path, {.access = FileAccess::ReadWrite}, error).IsOpen());
  EXPECT_EQ(FaultOf(error), FileFault::InUse);
  EXPECT_FALSE(error.message().empty());
  ::CloseHandle(held);
  // Clears the sharing fault, so the next check can't pass or fail on an old value.
  error.clear();
  // held.dat is a file, so a path that goes on below it must give NotAFolder rather than NotFound.
  EXPECT_FALSE(File::Open(dir.Join("held.dat\\x"), {}, error).IsOpen());
  EXPECT_EQ(FaultOf(error), FileFault::NotAFolder);
  EXPECT_FALSE(File::Open(dir.Join("missing.dat"), {}, error).IsOpen());
  EXPECT_EQ(FaultOf(error), FileFault::NotFound);
  // A folder can't be opened for writing as a file, and the caller gets IsAFolder instead of a
  // plain refusal.
  EXPECT_FALSE(File::Open(dir.Str(), {.access = FileAccess::Write}, error).IsOpen());
  EXPECT_EQ(FaultOf(error), FileFault::IsAFolder);
}

TEST(WindowsFiles, IdsNameTheFileWhateverThePathSays) {
  TempDir dir;
  WriteFile(dir.Path() / "sub" / "a.dat", "a");
  WriteFile(dir.Path() / "b.dat", "b");
  const std::optional<FileIdentity> a = IdentityOf(dir.Join("sub\\a.dat"));
  ASSERT_TRUE(a);
  // The same file by another spelling, with forward slashes and a step through "..", must give the
  // same identity.
  EXPECT_EQ(IdentityOf(dir.Str() + "/sub/../sub/a.dat"), a);
  EXPECT_NE(IdentityOf(dir.Join("b.dat")), a);
  std::error_code error;
  const File file = File::Open(dir.Join("sub\\a.dat"), {}, error);
  // The identity taken from an open handle must equal the one taken from the path, so the two can
  // be compared with each other.
  EXPECT_EQ(file.Identity(), a);
  EXPECT_TRUE(IdentityOf(dir.Str()));  // a folder has one too
}

TEST(WindowsFolders, AreMadeListedAndRemovedOnlyWhenEmpty) {
  TempDir dir;
  std::error_code error;
  // Makes all the missing levels at once; MakeFolder below makes a single one and fails if it is
  // already there.
  ASSERT_TRUE(MakeFolders(dir.Join("a\\b\\c"), error)) << error.message();
  EXPECT_FALSE(MakeFolder(dir.Join("a"), error));  // one that was there is not made now
  EXPECT_EQ(FaultOf(error), FileFault::Other);     // EEXIST
  WriteFile(dir.Path() / "a" / "one.dat", "");
  WriteFile(dir.Path() / "a" / "b" / "c" / "two.dat", "");
  std::vector<std::string> files = FilesBelow(dir.Join("a"));
  // The order of the listing is not relied on. Sorted, the file below a\b comes first because "b"
  // sorts before "one.dat".
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{dir.Join("a\\b\\c\\two.dat"), dir.Join("a\\one.dat")}));
  // Kept covers three cases here: a folder that still holds something (a\b holds c), a path that
  // does not exist, and a path that names a file.
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("a\\b")), FolderRemoval::Kept);
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("nothing")), FolderRemoval::Kept);
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("a\\one.dat")), FolderRemoval::Kept);
  ASSERT_TRUE(RemoveFile(dir.Join("a\\b\\c\\two.dat"), error));
  // two.dat was the only entry in c, so the folder is now empty and can go.
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("a\\b\\c")), FolderRemoval::Removed);
  EXPECT_FALSE(PathExists(dir.Join("a\\b\\c")));
  EXPECT_TRUE(SyncFolder(dir.Join("a"), error)) << error.message();
}

TEST(WindowsSystem, ProgramPathFreeSpaceAndCores) {
  const std::string program = ProgramPath();
  EXPECT_EQ(program.substr(program.size() - 4), ".exe");
  EXPECT_TRUE(PathExists(program));
  TempDir dir;
  EXPECT_GT(FreeSpaceOf(dir.Str()), 0u);
  // An empty path gives 0 bytes free, not the space of the current folder's drive.
  EXPECT_EQ(FreeSpaceOf(""), 0u);
  EXPECT_GE(UsableCoreCount(), 1u);
}

// The first call takes the lock and leaves a hidden lock file in the folder. The result is not
// reentrant: a second call from the same process gets Taken, just as another process would.
TEST(WindowsLock, OneRepairPerFolderHoldsALockFileThatGoesWithItsHandle) {
  TempDir dir;
  EXPECT_EQ(LockInstallation(dir.Str()), InstallLockResult::Held);
  const std::string lockFile = dir.Join(kInstallLockFileName);
  EXPECT_NE(AttributesOf(lockFile) & FILE_ATTRIBUTE_HIDDEN, 0u);
  // A second lock (of another process, or this one) is refused while the first is held.
  EXPECT_EQ(LockInstallation(dir.Str()), InstallLockResult::Taken);
  // A folder that does not exist gives Failed, which a caller can tell apart from a lock held
  // elsewhere.
  EXPECT_EQ(LockInstallation(dir.Join("missing")), InstallLockResult::Failed);
}

}  // namespace
}  // namespace mendwell
