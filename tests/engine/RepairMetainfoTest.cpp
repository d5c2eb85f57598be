// Metainfo the repair cannot honour is refused, with the first path concerned: a v2-only
// metainfo, names that collide without case or as file and folder, and every path the
// library would save under another name than the metainfo's.
#include "engine/RepairMetainfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ClientFolder.h"
#include "support/Metainfo.h"
#include "fs/PathText.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

using Kind = MetainfoRefusal::Kind;
using test::HandFile;

// kind and path are looked at only when usable is false; the cases that are taken leave them
// empty.
struct RefusalCase {
  std::string name;
  std::string metainfoName;
  std::vector<HandFile> files;
  bool singleFile;
  bool usable;
  Kind kind;
  std::string path;  // the path the refusal names
};

// gtest finds this by the argument's type and prints the case's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RepairMetainfoTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RepairMetainfoTest, TakesOnlyWhatItCanHonour) {
  const RefusalCase& c = GetParam();
  const MetainfoForRepair taken = UseForRepair(
      DecodeMetainfo(test::HandMadeMetainfo(c.metainfoName, c.files, c.singleFile)), "/game");
  // Stops here on a mismatch, since the lines below read usable in one case and the refusal in the
  // other.
  ASSERT_EQ(taken.usable.has_value(), c.usable) << RefusalText(taken.refusal);
  if (c.usable) {
    // No file may be dropped or added: the two files of the case Plain give two catalog entries.
    EXPECT_EQ(taken.usable->catalog->files.size(), c.files.size());
    return;
  }
  EXPECT_EQ(taken.refusal.kind, c.kind) << RefusalText(taken.refusal);
  // A path in the backup folder is named as it lies in the installation: with the
  // platform's separators.
  std::string path = c.path;
  if (c.kind == Kind::BackupFolder) std::replace(path.begin(), path.end(), '/', kSeparator);
  EXPECT_EQ(taken.refusal.path, path);
  EXPECT_NE(RefusalText(taken.refusal).find(path), std::string::npos)
      << RefusalText(taken.refusal);
}

// The refused paths start with the metainfo's name, joined by a slash even when the part begins
// with one, hence game//srv/a/x.bin; the name "." leaves no trace, while ".." stays. Of two paths
// that differ only in case, the later one is named (A.bin after a.bin). In a clash of file and
// folder it is the file, whichever comes first: d before d/x.bin and D/x.bin before d both give
// game/d.
INSTANTIATE_TEST_SUITE_P(
    Names, RepairMetainfoTest,
    ::testing::Values(
        RefusalCase{"Plain", "game", {{{"a.bin"}}, {{"data", "b.bin"}}}, false, true, {}, ""},
        RefusalCase{"DotNameInTheFolder", ".", {{{"a.bin"}}, {{"data", "b.bin"}}}, false, true,
                    {}, ""},
        RefusalCase{"OneFile", "game.bin", {{{}}}, true, true, {}, ""},
        RefusalCase{"CaseOnly", "game", {{{"data", "a.bin"}}, {{"data", "A.bin"}}}, false, false,
                    Kind::CaseCollision, "game/data/A.bin"},
        RefusalCase{"FileAndFolder", "game", {{{"d"}}, {{"d", "x.bin"}}}, false, false,
                    Kind::FileFolderClash, "game/d"},
        RefusalCase{"FolderAndFileInCase", "game", {{{"D", "x.bin"}}, {{"d"}}}, false, false,
                    Kind::FileFolderClash, "game/d"},
        RefusalCase{"ParentPart", "game", {{{"..", "x.bin"}}}, false, false, Kind::RewrittenPath,
                    "game/../x.bin"},
        RefusalCase{"DotPart", "game", {{{"a", ".", "x.bin"}}}, false, false, Kind::RewrittenPath,
                    "game/a/./x.bin"},
        RefusalCase{"EmptyPart", "game", {{{"a", "", "x.bin"}}}, false, false,
                    Kind::RewrittenPath, "game/a//x.bin"},
        RefusalCase{"AbsolutePath", "game", {{{"/srv/a/x.bin"}}}, false, false,
                    Kind::RewrittenPath, "game//srv/a/x.bin"},
        RefusalCase{"NameOfTwoDots", "..", {{{"x.bin"}}}, false, false, Kind::RewrittenPath,
                    "../x.bin"},
        RefusalCase{"InTheBackupFolder", ".", {{{"zq5backup", "x.bin"}}}, false, false,
                    Kind::BackupFolder, "zq5backup/x.bin"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(RepairMetainfoV2Test, AV2OnlyMetainfoIsRefusedAndAHybridOneTaken) {
  test::TempDir dir;
  test::WriteClientFolder(dir.Path() / "client", {{"a.bin", 100000}, {"data/b.bin", 5000}});
  test::MetainfoOptions options;
  options.v2Only = true;
  const MetainfoForRepair v2 =
      UseForRepair(DecodeMetainfo(test::MakeMetainfo(dir.Path() / "client", options).bytes), "/g");
  ASSERT_FALSE(v2.usable);
  EXPECT_EQ(v2.refusal.kind, Kind::NoV1Hashes);
  EXPECT_NE(RefusalText(v2.refusal).find("v1区块校验值"), std::string::npos);

  options.v2Only = false;
  options.v1Only = false;  // hybrid, with pad files between the files
  const MetainfoForRepair hybrid =
      UseForRepair(DecodeMetainfo(test::MakeMetainfo(dir.Path() / "client", options).bytes), "/g");
  ASSERT_TRUE(hybrid.usable) << RefusalText(hybrid.refusal);
  // Pad files are not the client's and must not be counted. One is needed after a.bin because
  // 100000 bytes do not fill whole pieces: at 16384 bytes, for example, six pieces hold 98304 and
  // 1696 remain.
  EXPECT_EQ(hybrid.usable->catalog->files.size(), 2u);
}

}  // namespace
}  // namespace mendwell
