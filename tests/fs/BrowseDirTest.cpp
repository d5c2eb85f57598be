/*
 * Checks a recursive folder listing against real temporary trees: the order of files and
 * sub-folders, what is left out, and what comes of a start folder that is missing, relative or
 * itself a link. All tests but the last go through List, which takes one walker through a fixed
 * sequence and ignores a refused start folder. The last derives its own walker to see the visits
 * themselves. The file system may return entries in its own order, so lists are sorted before
 * comparing wherever a folder holds several of them.
 */
#include "fs/BrowseDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/FileHelpers.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "support/Links.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// Held as a string because two chars would be added as numbers, while S + S joins them into a
// doubled separator.
const std::string S(1, kSeparator);

// The same listing the engine offers: clear, set the start folder, walk, copy out.
std::vector<std::string> List(CBrowseDirImpl& walker, const std::string& folder) {
  // Collected paths are kept in the walker, so a reused one is cleared before the next walk.
  walker.ClearCollected();
  // The result is ignored, so the walk also runs after a refused folder and the tests can see that
  // it then collects nothing.
  walker.SetStartFolder(folder);
  walker.StartWalk();
  return walker.CollectedFiles();
}

// Uses a new walker for each call, so nothing from an earlier listing can play a part.
std::vector<std::string> List(const std::string& folder) {
  CBrowseDirImpl walker;
  return List(walker, folder);
}

// Works on its own copy: the caller's list keeps the walk order, and a braced list can be passed
// directly.
std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// With a.dat and b.dat in slots 0 and 1, the rest is either c, d, e or e, c, d in slots 2 to 4. In
// both, d comes right after c, and e is in slot 2 or 4 but never 3.
TEST(BrowseDir, FilesOfAFolderComeBeforeThoseOfItsSubFolders) {
  TempDir dir;
  WriteFile(dir.Join("a.dat"), "a");
  WriteFile(dir.Join("b.dat"), "b");
  WriteFile(dir.Join("sub/c.dat"), "c");
  WriteFile(dir.Join("sub/deeper/d.dat"), "d");
  WriteFile(dir.Join("sub2/e.dat"), "e");
  const std::vector<std::string> files = List(dir.Str());
  ASSERT_EQ(files.size(), 5u);
  const std::string base = dir.Str() + S;
  // a and b in the file system's order, then each sub-folder finished before the next.
  EXPECT_EQ(Sorted({files[0], files[1]}), Sorted({base + "a.dat", base + "b.dat"}));
  // A path that is not found gives end(), hence index 5, which the ASSERT_LT lines below turn into
  // a failure.
  const size_t c =
      std::find(files.begin(), files.end(), base + "sub" + S + "c.dat") - files.begin();
  const size_t d =
      std::find(files.begin(), files.end(), base + "sub" + S + "deeper" + S + "d.dat") -
      files.begin();
  const size_t e =
      std::find(files.begin(), files.end(), base + "sub2" + S + "e.dat") - files.begin();
  ASSERT_LT(c, 5u);
  ASSERT_LT(d, 5u);
  ASSERT_LT(e, 5u);
  EXPECT_EQ(d, c + 1) << "sub's own file, then its sub-folder's, with nothing between";
  EXPECT_TRUE(e == 2 || e == 4) << "sub2 comes wholly before or wholly after sub";
}

// One hidden folder lies directly in the start folder and one a level deeper, so the rule is
// checked during the descent too. The file in .git/objects shows that nothing below a hidden
// folder is reached.
TEST(BrowseDir, HiddenFoldersAreSkippedHiddenFilesListed) {
  TempDir dir;
  WriteFile(dir.Join(".hidden.dat"), "h");
  WriteFile(dir.Join(".git/config"), "x");
  WriteFile(dir.Join(".git/objects/o.dat"), "x");
  WriteFile(dir.Join("data/.cache/c.dat"), "x");
  WriteFile(dir.Join("data/v.dat"), "v");
  const std::string base = dir.Str() + S;
  EXPECT_EQ(Sorted(List(dir.Str())), Sorted({base + ".hidden.dat", base + "data" + S + "v.dat"}));
}

struct EmptyCase {
  const char* name;
  std::vector<std::string> folders;
};

class BrowseDirEmptyTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(BrowseDirEmptyTest, GivesAnEmptyList) {
  TempDir dir;
  // Missing parents are made as well, so "b/d/e" gives three nested folders, and sharing b with
  // "b/c" is no error.
  for (const std::string& folder : GetParam().folders) fs::create_directories(dir.Join(folder));
  EXPECT_TRUE(List(dir.Str()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseDirEmptyTest,
                         ::testing::Values(EmptyCase{"EmptyFolder", {}},
                                           EmptyCase{"OnlyEmptySubFolders", {"a", "b/c", "b/d/e"}}),
                         [](const ::testing::TestParamInfo<EmptyCase>& info) {
                           return info.param.name;
                         });

// Each folder holds a single file, which forces the order a.dat, sub/b.dat, so the lists can be
// compared unsorted.
TEST(BrowseDir, TrailingSeparatorsDoNotChangeTheList) {
  TempDir dir;
  WriteFile(dir.Join("a.dat"), "a");
  WriteFile(dir.Join("sub/b.dat"), "b");
  const std::vector<std::string> plain = List(dir.Str());
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(List(dir.Str() + S), plain);
  EXPECT_EQ(List(dir.Str() + S + S), plain);
  for (const std::string& path : plain) {
    EXPECT_EQ(path.find(S + S), std::string::npos) << path;
    // Searching backwards from position 0 can match only at index 0, so this tests that the path
    // starts with the folder and one separator.
    EXPECT_EQ(path.rfind(dir.Str() + S, 0), 0u) << path;
  }
}

TEST(BrowseDir, RelativeFolderIsResolvedAgainstTheWorkingDirectory) {
  TempDir dir;
  WriteFile(dir.Join("game/a.dat"), "a");
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back right after the listing,
  // before anything is checked.
  fs::current_path(dir.Path());
  const std::vector<std::string> files = List("game");
  fs::current_path(before);
  EXPECT_EQ(files, std::vector<std::string>{dir.Str() + S + "game" + S + "a.dat"});
}

TEST(BrowseDir, SecondListingHoldsOnlyTheSecondFolder) {
  TempDir dir;
  WriteFile(dir.Join("one/a.dat"), "a");
  WriteFile(dir.Join("two/b.dat"), "b");
  CBrowseDirImpl walker;
  // Both calls share one walker; paths left over from the first would show up as an extra entry in
  // the second.
  EXPECT_EQ(List(walker, dir.Join("one")), std::vector<std::string>{dir.Join("one") + S + "a.dat"});
  EXPECT_EQ(List(walker, dir.Join("two")), std::vector<std::string>{dir.Join("two") + S + "b.dat"});
}

TEST(BrowseDir, MissingOrUnlistableFolderGivesNothingAfterAGoodListing) {
  TempDir dir;
  WriteFile(dir.Join("good/a.dat"), "a");
  WriteFile(dir.Join("plain.dat"), "p");
  CBrowseDirImpl walker;
  // This listing gives the walker a previous folder; without one, a fallback to it could not show
  // in the checks below.
  ASSERT_EQ(List(walker, dir.Join("good")).size(), 1u);
  // The walker must not fall back to the previous folder or the working directory.
  EXPECT_FALSE(walker.SetStartFolder(dir.Join("missing")));
  EXPECT_TRUE(List(walker, dir.Join("missing")).empty());
  EXPECT_TRUE(List(walker, dir.Join("plain.dat")).empty()) << "a file is not a folder";
  EXPECT_TRUE(List(walker, "").empty());
}

TEST(BrowseDir, LinksToOutsideAreNeverFollowed) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir outside;
  WriteFile(outside.Join("precious.dat"), "keep");
  WriteFile(outside.Join("tree/deep.dat"), "keep");
  TempDir dir;
  WriteFile(dir.Join("backup/a.pak"), "a");
  WriteFile(dir.Join("backup/inner.dat"), "i");
  fs::create_directory_symlink(outside.Path(), dir.Join("backup/outdir"));
  fs::create_symlink(outside.Join("precious.dat"), dir.Join("backup/outfile.dat"));
  fs::create_symlink(dir.Join("backup/inner.dat"), dir.Join("backup/innerlink.dat"));
  fs::create_symlink(dir.Join("backup/nothing"), dir.Join("backup/dangling.dat"));
  // Following this link would lead the walk back into backup again and again.
  fs::create_directory_symlink(dir.Join("backup"), dir.Join("backup/loop"));

  const std::string base = dir.Join("backup") + S;
  const std::vector<std::string> files = List(dir.Join("backup"));
  // The link innerlink.dat stays because its target lies inside the listed folder. The deletion
  // below may remove inner.dat first and leave that link dangling, and deleting it must still
  // succeed.
  EXPECT_EQ(Sorted(files), Sorted({base + "a.pak", base + "inner.dat", base + "innerlink.dat"}));

  // Deleting everything listed, as the backup clean-up does, leaves the outside alone.
  for (const std::string& path : files) EXPECT_TRUE(DeleteFileAt(path));
  EXPECT_TRUE(fs::exists(outside.Join("precious.dat")));
  EXPECT_TRUE(fs::exists(outside.Join("tree/deep.dat")));
}

// The start folder may be a link although linked sub-folders are not entered. alias.dat points to
// real/a.dat, whose path does not begin with game, so it is listed only if "inside" is judged by
// the real location and not by the text of the paths.
TEST(BrowseDir, StartFolderReachedThroughALinkIsListedUnderTheGivenName) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  TempDir dir;
  WriteFile(dir.Join("real/a.dat"), "a");
  fs::create_symlink(dir.Join("real/a.dat"), dir.Join("real/alias.dat"));
  fs::create_directory_symlink(dir.Join("real"), dir.Join("game"));
  const std::string base = dir.Join("game") + S;
  EXPECT_EQ(Sorted(List(dir.Join("game"))), Sorted({base + "a.dat", base + "alias.dat"}));
}

TEST(BrowseDir, LeavesTheWorkingDirectoryAlone) {
  TempDir dir;
  // Two levels of sub-folders make the walk descend, so a walker that changed directory on its way
  // would be noticed.
  WriteFile(dir.Join("sub/deeper/a.dat"), "a");
  const fs::path before = fs::current_path();
  CBrowseDirImpl walker;
  ASSERT_EQ(List(walker, dir.Str()).size(), 1u);
  EXPECT_EQ(fs::current_path(), before);
}

TEST(BrowseDir, UnreadableSubFolderIsSkippedWithEverythingBelowIt) {
#ifdef _WIN32
  GTEST_SKIP() << test::kNoOtherUser;
#endif
  TempDir dir;
  WriteFile(dir.Join("a.dat"), "a");
  WriteFile(dir.Join("locked/b.dat"), "b");
  // Everyone may enter the temporary folder, so that the locked sub-folder is the only obstacle
  // for the unprivileged user. Both files are written before the lock is set.
  fs::permissions(dir.Path(), fs::perms::all);
  fs::permissions(dir.Join("locked"), fs::perms::none);
  const std::vector<std::string> expected{dir.Str() + S + "a.dat"};
  // Root ignores permission bits, so the listing runs as an unprivileged user.
  EXPECT_TRUE(test::RunsAsUnprivileged([&] { return List(dir.Str()) == expected; }));
}

// A walker that records the visits and can stop at a given file.
class RecordingWalker : public CBrowseDir {
 public:
  std::vector<std::string> visits;
  // Stays empty in a full walk: no visited path is empty, so nothing stops it.
  std::string stopAt;

 protected:
  bool VisitFile(const std::string& path) override {
    visits.push_back("file " + path);
    // False ends the walk. The visit is recorded first, so the file that stopped it is the last
    // entry.
    return path != stopAt;
  }
  bool VisitDirectory(const std::string& folder, const std::string& parent) override {
    visits.push_back("dir " + folder + " in " + parent);
    return true;
  }
};

// A full walk makes four visits: the start folder with an empty parent, sub, and its two files.
// Folders are reported with a trailing separator, files without one.
TEST(BrowseDir, VisitsFoldersBeforeEnteringThemAndStopsWhenAsked) {
  TempDir dir;
  WriteFile(dir.Join("sub/a.dat"), "a");
  WriteFile(dir.Join("sub/b.dat"), "b");
  const std::string base = dir.Str() + S;
  const std::string sub = base + "sub" + S;
  {
    RecordingWalker walker;
    ASSERT_TRUE(walker.SetStartFolder(dir.Str()));
    EXPECT_EQ(walker.StartFolder(), base);
    EXPECT_TRUE(walker.StartWalk());
    ASSERT_EQ(walker.visits.size(), 4u);
    EXPECT_EQ(walker.visits[0], "dir " + base + " in ");
    EXPECT_EQ(walker.visits[1], "dir " + sub + " in " + base);
  }
  {
    RecordingWalker walker;
    ASSERT_TRUE(walker.SetStartFolder(dir.Str()));
    walker.stopAt = sub + "a.dat";
    walker.visits.clear();
    // Whichever file comes first: stopping on a.dat ends the walk there.
    EXPECT_FALSE(walker.StartWalk());
    // If b.dat was read first it is in the list already, so only the last entry is certain.
    EXPECT_EQ(walker.visits.back(), "file " + sub + "a.dat");
  }
}

}  // namespace
}  // namespace mendwell
