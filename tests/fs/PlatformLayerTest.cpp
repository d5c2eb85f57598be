// The platform layer's contract, as the core relies on it on every platform: positional
// reads and writes, refusals sorted by FileFault, lookups inside an open folder, links
// never followed unless asked, read-only as a concept, and UTF-8 paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fs/File.h"
#include "fs/FileError.h"
#include "fs/Folder.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "support/TempDir.h"
#include "support/Links.h"

namespace mendwell {
namespace {

namespace stdfs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The file is made on first open, and read-write access lets one handle read back what it wrote.
constexpr OpenOptions kReadWrite{.access = FileAccess::ReadWrite,
                                 .creation = FileCreation::CreateIfMissing};

// Each call carries its own offset, so the order of the writes does not matter: "world" goes to
// bytes 4 to 8 first and "hey " then fills bytes 0 to 3.
TEST(PlatformFile, ReadsAndWritesAtOffsetsAndTellsAShortReadFromAFailure) {
  TempDir dir;
  std::error_code error;
  const File file = File::Open(dir.Join("data.bin"), kReadWrite, error);
  ASSERT_TRUE(file.IsOpen()) << error.message();
  ASSERT_TRUE(file.WriteAt(4, "world", 5, error));
  ASSERT_TRUE(file.WriteAt(0, "hey ", 4, error));
  // Parts of a gathered write land one after the other, empty ones left out.
  const std::vector<ByteSpan> parts{{"!", 1}, {nullptr, 0}, {"?!", 2}};
  // "!" lands at byte 9 and "?!" at bytes 10 and 11, which makes 12 in all. The empty part has a
  // null pointer, so it must add nothing and not be read from.
  ASSERT_TRUE(file.WriteAt(9, parts, error));
  EXPECT_EQ(file.Size(error), 12);

  char bytes[12] = {};
  ASSERT_TRUE(file.ReadAt(0, bytes, sizeof bytes, error));
  // The array has no terminating zero, so the length is passed along.
  EXPECT_EQ(std::string(bytes, sizeof bytes), "hey world!?!");
  // Past the end: false, and no error.
  EXPECT_FALSE(file.ReadAt(8, bytes, 8, error));
  // A false result with an empty error means the end of the file, so callers have to look at both
  // to tell it from a failed read.
  EXPECT_FALSE(error);
  // Four bytes are left from offset 8 in a file of 12. ReadAt wants all 8 and refuses, while
  // ReadUpTo hands over what is there and returns the count.
  EXPECT_EQ(file.ReadUpTo(8, bytes, 8, error), size_t{4});

  ASSERT_TRUE(file.Truncate(3, error));
  // The size is asked of the handle that did the cutting, and the content is then read by path, so
  // both views must agree.
  EXPECT_EQ(file.Size(error), 3);
  EXPECT_EQ(ReadFile(dir.Join("data.bin")), "hey");
}

TEST(PlatformFile, AppendsAtTheEndOfAFileOpenedToAppend) {
  TempDir dir;
  WriteFile(dir.Path() / "log.txt", "one\n");
  std::error_code error;
  // No offset is given to Append: the 4 new bytes have to follow the 4 already in the file, and
  // the result is the number written.
  const File file =
      File::Open(dir.Join("log.txt"), {.access = FileAccess::Write, .append = true}, error);
  ASSERT_TRUE(file.IsOpen()) << error.message();
  EXPECT_EQ(file.Append("two\n", 4), 4);
  EXPECT_EQ(ReadFile(dir.Join("log.txt")), "one\ntwo\n");
}

// What stands in the way of an open, as the core decides on it.
struct RefusedOpen {
  const char* label;
  const char* path;  // in a folder holding file.dat, folder/ and link -> file.dat
  // Four of the five cases leave this as {}: the defaults read an existing file and do not follow
  // links.
  OpenOptions options;
  FileFault fault;
};

class RefusedOpenTest : public ::testing::TestWithParam<RefusedOpen> {};

// The same folder is built for each case, so path and options alone decide the fault.
TEST_P(RefusedOpenTest, SortsTheFailure) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  WriteFile(dir.Path() / "file.dat", "x");
  stdfs::create_directory(dir.Path() / "folder");
  // The target is relative and is resolved from the folder that holds the link, not from the
  // working directory.
  stdfs::create_symlink("file.dat", dir.Path() / "link");
  std::error_code error;
  EXPECT_FALSE(File::Open(dir.Join(GetParam().path), GetParam().options, error).IsOpen());
  EXPECT_EQ(FaultOf(error), GetParam().fault) << error.message();
}

// A folder gives NotAFile when opened to read but IsAFolder when opened to write, so a caller who
// cares about folders has to expect both. POSIX systems let a folder be opened for reading, so
// that refusal needs a check of what was opened, while opening one for writing is refused by the
// system itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOpenTest,
    ::testing::Values(RefusedOpen{"Missing", "nothing.dat", {}, FileFault::NotFound},
                      RefusedOpen{
                          "FileInAFoldersPlace", "file.dat/a.dat", {}, FileFault::NotAFolder},
                      RefusedOpen{"LinkNotFollowed", "link", {}, FileFault::LinkInTheWay},
                      RefusedOpen{"FolderWhereAFileIsRead", "folder", {}, FileFault::NotAFile},
                      RefusedOpen{"FolderWhereAFileIsWritten",
                                  "folder",
                                  {.access = FileAccess::Write},
                                  FileFault::IsAFolder}),
    [](const auto& info) { return std::string(info.param.label); });

// No path is given or returned, so the open handle is the only way to the bytes, and writing and
// reading have to go through the same one.
TEST(PlatformFile, ATemporaryFileIsWrittenAndReadBackWithoutAName) {
  std::error_code error;
  const File file = File::OpenTemporary(error);
  ASSERT_TRUE(file.IsOpen()) << error.message();
  ASSERT_TRUE(file.WriteAt(0, "metainfo", 8, error));
  char bytes[8];
  ASSERT_TRUE(file.ReadAt(0, bytes, 8, error));
  EXPECT_EQ(std::string(bytes, 8), "metainfo");
  EXPECT_EQ(file.Size(error), 8);
}

TEST(PlatformFile, CreatesANewFileOnlyWhereNothingIs) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  WriteFile(dir.Path() / "file.dat", "kept");
  // The link dangles: following it would find nothing there and create "nowhere" outside the name
  // that was asked for.
  stdfs::create_symlink("nowhere", dir.Path() / "link");
  constexpr OpenOptions kNew{.access = FileAccess::Write, .creation = FileCreation::CreateNew};
  std::error_code error;
  EXPECT_FALSE(File::Open(dir.Join("file.dat"), kNew, error).IsOpen());
  // Comparing with a std::errc condition, not a raw number, lets the check hold for each
  // platform's own error codes.
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(ReadFile(dir.Path() / "file.dat"), "kept");
  EXPECT_FALSE(File::Open(dir.Join("link"), kNew, error).IsOpen());  // a link is something
  EXPECT_FALSE(stdfs::exists(dir.Path() / "nowhere"));
  // The same options succeed on a free name, which shows that the refusals above came from what
  // was in the way.
  EXPECT_TRUE(File::Open(dir.Join("new.dat"), kNew, error).IsOpen());
  EXPECT_TRUE(stdfs::is_regular_file(dir.Path() / "new.dat"));
}

TEST(PlatformFile, FollowsALinkOnlyWhenAsked) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  WriteFile(dir.Path() / "file.dat", "bytes");
  stdfs::create_symlink("file.dat", dir.Path() / "link");
  std::error_code error;
  const File file = File::Open(dir.Join("link"), {.links = LinkRule::Follow}, error);
  ASSERT_TRUE(file.IsOpen()) << error.message();
  EXPECT_EQ(file.Size(error), 5);
  // Reaching the file through the link or by its own path must give one identity, since identity
  // belongs to the file and not to the name.
  EXPECT_EQ(file.Identity(), IdentityOf(dir.Join("file.dat")));
  // Guards against an identity that is the same for everything, which would pass the line above.
  EXPECT_NE(IdentityOf(dir.Join("file.dat")), IdentityOf(dir.Str()));
}

TEST(PlatformFolder, LooksNamesUpInsideItAndNeverThroughALinkUnlessAsked) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  WriteFile(dir.Path() / "file.dat", "12345");
  stdfs::create_directory(dir.Path() / "sub");
  stdfs::create_symlink("file.dat", dir.Path() / "link");
  std::error_code error;
  const Folder folder = Folder::OpenForLookups(dir.Str(), error);
  ASSERT_TRUE(folder.IsOpen()) << error.message();

  // A failed lookup is reported as Other, which none of the checks below expects, so a failure
  // cannot pass for a match.
  const auto kind = [&](const char* name, LinkRule links) {
    std::error_code lookupError;
    const std::optional<EntryInfo> info = folder.LookUp(name, links, lookupError);
    return info ? info->kind : EntryKind::Other;
  };
  EXPECT_EQ(kind("file.dat", LinkRule::NoFollow), EntryKind::Regular);
  EXPECT_EQ(kind("sub", LinkRule::NoFollow), EntryKind::Folder);
  // One name, two answers: without following, the link itself is described, and with following,
  // the file it leads to.
  EXPECT_EQ(kind("link", LinkRule::NoFollow), EntryKind::Link);
  EXPECT_EQ(kind("link", LinkRule::Follow), EntryKind::Regular);
  // The result is used without a test because file.dat was already found in the same folder above.
  EXPECT_EQ(folder.LookUp("file.dat", LinkRule::NoFollow, error)->size, 5);
  EXPECT_FALSE(folder.LookUp("none", LinkRule::NoFollow, error));
  EXPECT_EQ(FaultOf(error), FileFault::NotFound);

  // A file opened by name reads like one opened by its path.
  const File file = folder.OpenFile("file.dat", {}, error);
  char bytes[5];
  // IsOpen is asked first, so a file that failed to open is not read.
  ASSERT_TRUE(file.IsOpen() && file.ReadAt(0, bytes, 5, error));
  EXPECT_EQ(std::string(bytes, 5), "12345");
}

// OpenReal takes the parent path and one name, and the flag says whether a missing folder may be
// created. The name "made" is tried without the flag first, which must fail and create nothing,
// and then with it.
TEST(PlatformFolder, OpensOnlyARealFolderByNameAndCreatesItWhenAsked) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  stdfs::create_directory(dir.Path() / "real");
  stdfs::create_directory_symlink("real", dir.Path() / "linked");
  std::error_code error;
  EXPECT_TRUE(Folder::OpenReal(dir.Str(), "real", false, error).IsOpen());
  EXPECT_FALSE(Folder::OpenReal(dir.Str(), "linked", false, error).IsOpen());
  // The exact fault is left open, but it must not be NotFound: a caller would take the link for a
  // missing folder that can be created.
  EXPECT_NE(FaultOf(error), FileFault::NotFound);
  EXPECT_FALSE(Folder::OpenReal(dir.Str(), "made", false, error).IsOpen());
  EXPECT_EQ(FaultOf(error), FileFault::NotFound);
  const Folder made = Folder::OpenReal(dir.Str(), "made", true, error);
  ASSERT_TRUE(made.IsOpen());
  EXPECT_TRUE(stdfs::is_directory(dir.Path() / "made"));
  EXPECT_EQ(made.Path(), dir.Join("made"));
  // A link inside an open folder is refused the same way.
  const Folder top = Folder::Open(dir.Str(), error);
  EXPECT_TRUE(top.OpenFolder("real", error).IsOpen());
  // The refusal has to hold for lookups from an open handle too, or a link could lead out of the
  // folder.
  EXPECT_FALSE(top.OpenFolder("linked", error).IsOpen());
}

TEST(PlatformFolder, RemovesARenamesAndSyncsEntriesByName) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  WriteFile(dir.Path() / "target.dat", "kept");
  WriteFile(dir.Path() / "new.dat", "new");
  WriteFile(dir.Path() / "old.dat", "old");
  stdfs::create_symlink("target.dat", dir.Path() / "link");
  std::error_code error;
  const Folder folder = Folder::Open(dir.Str(), error);
  ASSERT_TRUE(folder.RemoveFile("link", error));
  EXPECT_EQ(ReadFile(dir.Path() / "target.dat"), "kept");  // a link goes, its target stays
  // The target name is already taken: renaming replaces old.dat in one step, without deleting it
  // first.
  ASSERT_TRUE(folder.Rename("new.dat", "old.dat", error));
  EXPECT_EQ(ReadFile(dir.Path() / "old.dat"), "new");
  EXPECT_FALSE(stdfs::exists(dir.Path() / "new.dat"));
  // Success is all that can be observed, since a sync does not change what later reads return.
  EXPECT_TRUE(folder.Sync(error)) << error.message();
  // The rename above took this name away, so removing it has to report NotFound and not succeed
  // quietly.
  EXPECT_FALSE(folder.RemoveFile("new.dat", error));
  EXPECT_EQ(FaultOf(error), FileFault::NotFound);
}

// Five entries are made, one for each mix that matters: plain and hidden files, plain and hidden
// folders, and a link to a folder. "." and ".." would raise the count to seven.
TEST(PlatformFolder, ReadsEveryEntryOnceWithoutTheDotEntries) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  WriteFile(dir.Path() / "a.dat", "");
  WriteFile(dir.Path() / ".hidden.dat", "");
  stdfs::create_directory(dir.Path() / "sub");
  stdfs::create_directory(dir.Path() / ".cache");
  stdfs::create_directory_symlink("sub", dir.Path() / "to-sub");
  std::error_code error;
  const Folder folder = Folder::Open(dir.Str(), error);
  std::vector<std::string> seen;
  FolderReader entries(folder);
  ASSERT_TRUE(entries.IsOpen());
  // Next fills the entry and returns false at the end, so the entry needs to live only as long as
  // the loop.
  for (FolderEntry entry; entries.Next(entry);) {
    // The name is copied into a string at once because the entry is filled anew by the next call.
    // The flags are added as text, so that one comparison covers name, kind and visibility.
    seen.push_back(std::string(entry.name) + (entry.isFolder ? "/" : "") +
                   (entry.hidden ? " hidden" : ""));
  }
  // Folders are read in no fixed order. After sorting, names with a leading dot come first, as "."
  // sorts before letters.
  std::sort(seen.begin(), seen.end());
  // A link to a folder is no folder of the listing.
  EXPECT_EQ(seen, (std::vector<std::string>{".cache/ hidden", ".hidden.dat hidden", "a.dat", "sub/",
                                            "to-sub"}));
  // A second reader of the same folder starts from the beginning again.
  FolderReader again(folder);
  // The first reader has run to the end of the folder; if the two shared a position, this one
  // would count 0 and not 5.
  int count = 0;
  for (FolderEntry entry; again.Next(entry);) ++count;
  EXPECT_EQ(count, 5);
}

TEST(PlatformPaths, ReadOnlyIsAStateOfTheFileLiftedWithItsOtherAttributesKept) {
  TempDir dir;
  WriteFile(dir.Path() / "file.dat", "x");
  stdfs::permissions(dir.Path() / "file.dat", stdfs::perms::owner_read | stdfs::perms::group_read);
  std::error_code error;
  // The attributes are kept as read, both to derive the writable state from and to restore later.
  const FileAttributes before = LookUp(dir.Join("file.dat"), LinkRule::NoFollow)->attributes;
  EXPECT_TRUE(IsReadOnly(before));
  // The new state is derived from the old one, so what else the attributes hold is handed back
  // unchanged.
  ASSERT_TRUE(SetAttributes(dir.Join("file.dat"), WithoutReadOnly(before), error));
  const FileAttributes lifted = LookUp(dir.Join("file.dat"), LinkRule::NoFollow)->attributes;
  EXPECT_FALSE(IsReadOnly(lifted));
  // Lifting read-only from a file that is already writable changes nothing, so it can be applied
  // without asking first.
  EXPECT_EQ(WithoutReadOnly(lifted), lifted);
  // Put back as it was, through an open file.
  const File file = File::Open(dir.Join("file.dat"), {}, error);
  // The handle was opened while the file was writable, with default options, and changing the
  // attributes needs no write access to the content.
  ASSERT_TRUE(file.SetAttributes(before, error));
  EXPECT_EQ(LookUp(dir.Join("file.dat"), LinkRule::NoFollow)->attributes, before);
  // Attributes can be turned into a plain number, and one that came from a real file has to pass
  // the check.
  EXPECT_TRUE(IsValidAttributes(before.value));
}

TEST(PlatformPaths, LinksAreMadeAndReadAsTheirText) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  std::error_code error;
  ASSERT_TRUE(MakeLink("../elsewhere/数据.pak", dir.Join("link"), error)) << error.message();
  // The text comes back exactly as given, neither resolved nor made absolute, and the target need
  // not exist.
  EXPECT_EQ(ReadLink(dir.Join("link")), "../elsewhere/数据.pak");
  EXPECT_EQ(LookUp(dir.Join("link"), LinkRule::NoFollow)->kind, EntryKind::Link);
  EXPECT_FALSE(LookUp(dir.Join("link"), LinkRule::Follow, error));  // it leads nowhere
  WriteFile(dir.Path() / "file.dat", "");
  // A file that is no link gives an empty text, not an error.
  EXPECT_EQ(ReadLink(dir.Join("file.dat")), "");
  // A name that is taken is refused and not replaced.
  EXPECT_FALSE(MakeLink("x", dir.Join("file.dat"), error));
  ASSERT_TRUE(RemoveFile(dir.Join("link"), error));
  // Asks about the link itself: exists() follows links and would be false for this dangling one
  // even if it were still there.
  EXPECT_FALSE(stdfs::is_symlink(dir.Path() / "link"));
}

// Kept covers several reasons: a folder with content, a missing path, a file and a link. A caller
// learns only that nothing was removed. The link is tried while its target is still empty, so it
// is kept for being a link and not for where it leads.
TEST(PlatformPaths, RemovesAFolderOnlyWhenItIsEmpty) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  stdfs::create_directory(dir.Path() / "empty");
  WriteFile(dir.Path() / "full" / "a.dat", "");
  WriteFile(dir.Path() / "file.dat", "");
  stdfs::create_directory_symlink("empty", dir.Path() / "link");
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("full")), FolderRemoval::Kept);
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("nothing")), FolderRemoval::Kept);
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("file.dat")), FolderRemoval::Kept);
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("link")), FolderRemoval::Kept);
  EXPECT_TRUE(stdfs::is_symlink(dir.Path() / "link"));
  EXPECT_EQ(RemoveEmptyFolder(dir.Join("empty")), FolderRemoval::Removed);
  EXPECT_FALSE(stdfs::exists(dir.Path() / "empty"));
}

TEST(PlatformPaths, MakesFoldersAndListsTheFilesBelowOne) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  std::error_code error;
  // Missing parents are created on the way, so one call makes three folders.
  ASSERT_TRUE(MakeFolders(dir.Join("a/b/c"), error));
  EXPECT_FALSE(MakeFolder(dir.Join("a"), error));  // one that was there is not made now
  WriteFile(dir.Path() / "a" / "one.dat", "");
  WriteFile(dir.Path() / "a" / "b" / "c" / "two.dat", "");
  stdfs::create_directory_symlink(dir.Path() / "a" / "b", dir.Path() / "a" / "to-b");
  std::vector<std::string> files = FilesBelow(dir.Join("a"));
  std::sort(files.begin(), files.end());
  // The link to-b appears as an entry of its own but is not entered; otherwise two.dat would turn
  // up a second time as a/to-b/c/two.dat.
  EXPECT_EQ(files, (std::vector<std::string>{dir.Join("a/b/c/two.dat"), dir.Join("a/one.dat"),
                                             dir.Join("a/to-b")}));
  EXPECT_TRUE(FilesBelow(dir.Join("a/to-b")).empty());  // a link is no real folder
}

TEST(PlatformPaths, ReadsAWholeFileUpToALimit) {
  TempDir dir;
  WriteFile(dir.Path() / "file.dat", "0123456789");
  // The limit is inclusive: 10 bytes pass with a limit of 10. With 9 the read below is refused
  // outright, so a caller never gets a cut-off file.
  const auto bytes = ReadWholeFile(dir.Join("file.dat"), 10);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0123456789");
  EXPECT_FALSE(ReadWholeFile(dir.Join("file.dat"), 9));
  EXPECT_FALSE(ReadWholeFile(dir.Str(), 100));  // a folder is no file
  EXPECT_FALSE(ReadWholeFile(dir.Join("none"), 100));
}

TEST(PlatformPaths, UsesUtf8PathsAsTheyAre) {
  TempDir dir;
  const std::string name = dir.Join("修复") + kSeparator + "客户端.dat";
  std::error_code error;
  // The folder and the file have to exist before CanonicalPath is tried, because
  // std::filesystem::canonical fails on a missing path.
  ASSERT_TRUE(MakeFolders(ParentPath(name), error)) << error.message();
  const File file = File::Open(
      name, {.access = FileAccess::Write, .creation = FileCreation::CreateIfMissing}, error);
  ASSERT_TRUE(file.IsOpen()) << error.message();
  // Going to a native path and back must return the same bytes, or names would change between
  // storing and opening them.
  EXPECT_EQ(Utf8Of(PathOf(name)), name);
  EXPECT_EQ(CanonicalPath(name), Utf8Of(stdfs::canonical(PathOf(name))));
  EXPECT_EQ(JoinPath(ParentPath(name), "客户端.dat"), name);
  // "./" is dropped and "x/.." cancels out. No folder x exists, so the path is cleaned as text
  // without asking the disk.
  EXPECT_EQ(NormalPath(dir.Join("修复/./x/../客户端.dat")), name);
#ifndef _WIN32
  // POSIX names are bytes: one that is no UTF-8 passes through unchanged.
  const std::string bytes = dir.Join("\xff\xfe.dat");
  EXPECT_EQ(Utf8Of(PathOf(bytes)), bytes);
#endif
}

TEST(PlatformErrors, SortsTheStandardErrorsOnEveryPlatform) {
  // Builds codes of the generic category, which every platform has, so the table below needs no
  // platform branches.
  const auto fault = [](std::errc code) { return FaultOf(std::make_error_code(code)); };
  EXPECT_EQ(FaultOf({}), FileFault::None);
  EXPECT_EQ(fault(std::errc::no_such_file_or_directory), FileFault::NotFound);
  EXPECT_EQ(fault(std::errc::not_a_directory), FileFault::NotAFolder);
  EXPECT_EQ(fault(std::errc::is_a_directory), FileFault::IsAFolder);
  EXPECT_EQ(fault(std::errc::too_many_symbolic_link_levels), FileFault::LinkInTheWay);
  EXPECT_EQ(fault(std::errc::permission_denied), FileFault::AccessDenied);
  EXPECT_EQ(fault(std::errc::no_space_on_device), FileFault::DiskFull);
  EXPECT_EQ(fault(std::errc::read_only_file_system), FileFault::ReadOnlyDisk);
  EXPECT_EQ(fault(std::errc::filename_too_long), FileFault::NameTooLong);
  EXPECT_EQ(fault(std::errc::io_error), FileFault::DiskError);
  // Both the limit of the process and that of the whole system give one fault, since the two mean
  // the same to the caller: no more files can be opened for now.
  EXPECT_EQ(fault(std::errc::too_many_files_open), FileFault::TooManyOpenFiles);
  EXPECT_EQ(fault(std::errc::too_many_files_open_in_system), FileFault::TooManyOpenFiles);
  EXPECT_EQ(fault(std::errc::device_or_resource_busy), FileFault::InUse);
  EXPECT_EQ(fault(std::errc::text_file_busy), FileFault::InUse);
  EXPECT_EQ(fault(std::errc::not_enough_memory), FileFault::OutOfMemory);
  // A code without a fault of its own falls back to Other and not to None, so an unknown error is
  // never taken for success.
  EXPECT_EQ(fault(std::errc::interrupted), FileFault::Other);
  // This code belongs to the iostream category, whose numbers mean something else than the generic
  // ones, so sorting by number alone would go wrong.
  EXPECT_EQ(FaultOf(std::make_error_code(std::io_errc::stream)), FileFault::Other);
}

}  // namespace
}  // namespace mendwell
