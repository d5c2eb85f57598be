// The empty files of a torrent handed to the library without its look at the files: the
// missing ones are made with their folders, nothing else is touched, a link in a file's
// place is never written through, and a torrent with link entries keeps the library's look.
#include "engine/EmptyFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "fs/FileError.h"
#include "support/ClientCatalog.h"
#include "support/ClientFolder.h"
#include "support/Metainfo.h"
#include "support/TempDir.h"
#include "support/Links.h"

namespace mendwell::test {
namespace {

namespace fs = std::filesystem;

// An installation of a small client with two empty files, one in folders of its own.
struct Installed : ClientCatalog {
  TempDir temp;
  fs::path install = temp.Path() / "install";

  Installed() {
    WriteClientFolder(install, {{"a.bin", 70000}, {"empty/deeper/one.dat", 0}, {"two.dat", 0}});
    WriteFile(temp.Join("client.torrent"), MakeMetainfo(install, {}).bytes);
    static_cast<ClientCatalog&>(*this) = LoadClientCatalog(temp.Join("client.torrent"), install);
  }
};

TEST(EmptyFiles, TheMissingOnesAreMadeWithTheirFoldersAndNothingElseChanges) {
  Installed client;
  fs::remove_all(client.install / "empty");
  fs::remove(client.install / "two.dat");
  const std::string before = ReadFile(client.install / "a.bin");
  const auto verdict = client.Check();
  ASSERT_TRUE(verdict);

  EXPECT_FALSE(CreateMissingEmptyFiles(*verdict, *client.catalog, client.info->files()));
  for (const char* made : {"empty/deeper/one.dat", "two.dat"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(client.install / made))) << made;
    EXPECT_EQ(fs::file_size(client.install / made), 0u) << made;
  }
  EXPECT_EQ(ReadFile(client.install / "a.bin"), before);
  // Made already: a second call finds nothing to do and fails on nothing.
  EXPECT_FALSE(CreateMissingEmptyFiles(*verdict, *client.catalog, client.info->files()));
}

TEST(EmptyFiles, ALinkInAFilesPlaceIsNeverWrittenThrough) {
  SKIP_WITHOUT_SYMBOLIC_LINKS();
  Installed client;
  fs::remove(client.install / "two.dat");
  const auto verdict = client.Check();
  ASSERT_TRUE(verdict);
  // After the check a link appears where the missing file must go, pointing out of the
  // installation at a file that does not exist.
  const fs::path outside = client.temp.Path() / "outside.dat";
  fs::create_symlink(outside, client.install / "two.dat");

  const auto failed = CreateMissingEmptyFiles(*verdict, *client.catalog, client.info->files());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->relativePath, "two.dat");
  EXPECT_EQ(FaultOf(failed->error), FileFault::LinkInTheWay);
  EXPECT_FALSE(failed->message.empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
}

TEST(EmptyFiles, ATorrentWithLinkEntriesKeepsTheLibrarysLook) {
  lt::file_storage plain;
  plain.add_file("client/a.bin", 1000);
  plain.add_file("client/empty.dat", 0);
  EXPECT_TRUE(LibraryNeedNotLook(plain));

  lt::file_storage withLink = plain;
  withLink.add_file("client/link", 0, lt::file_storage::flag_symlink, 0, "a.bin");
  EXPECT_FALSE(LibraryNeedNotLook(withLink));
}

}  // namespace
}  // namespace mendwell::test
