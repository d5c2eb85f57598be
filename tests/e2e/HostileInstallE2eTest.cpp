// mendwell-cli in a hostile installation and against a careless user: files it cannot
// read or write (as the unprivileged user "nobody"), links into and out of the
// installation and the backup folder, a second repair at once, odd configurations and
// metainfo. Each run must end within its bounded wait with a clear outcome, and touch
// nothing it must not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/hasher.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/CliProcess.h"
#include "E2eClient.h"
#include "support/ClientFolder.h"
#include "support/HttpTestServer.h"
#include "support/InstallSnapshot.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace fs = std::filesystem;

namespace mendwell::test {
namespace {

using namespace std::chrono_literals;

constexpr int kNobody = 65534;
const char* const kFolderFailed =
    "创建zq5backup备份目录失败，可能是已经存在该目录\n"
    "如果你确定该目录中的文件不需要，请手工删除后，在启动修复程序";

// Every file and folder below root handed to "nobody", so that it may repair them.
void GiveToNobody(const fs::path& root) {
  ASSERT_EQ(::lchown(root.c_str(), kNobody, kNobody), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
}

class HostileInstallE2e : public testing::Test {
 protected:
  void SetUp() override {
    WriteClientFolder(client, E2eLayout());
    CopyFolder(client, install);
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::others_read |
                                     fs::perms::others_exec);
  }
  std::vector<std::string> Args(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> args = {"--install-dir", install.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // mendwell-cli without root's privileges, where permission bits hold.
  CliResult RunAsNobody(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--reuid=" + std::to_string(kNobody),
                                    "--regid=" + std::to_string(kNobody), "--clear-groups",
                                    kMendwellCli};
    all.insert(all.end(), args.begin(), args.end());
    CliProcess process(all, LoopbackEngineEnv(), "/usr/bin/setpriv");
    return process.Wait(120s);
  }

  TempDir temp;
  fs::path client = temp.Path() / "client";
  fs::path install = temp.Path() / "install";
  fs::path outside = temp.Path() / "outside";
};

struct UnusableFile {
  const char* name;
  std::function<void(const fs::path& install)> damage;  // on an installation of nobody's
  const char* message;                                  // the box's text on stderr
};

// Files the repair cannot read or write end it before anything is written, within
// seconds, with a message naming the file and the reason.
TEST_F(HostileInstallE2e, FilesTheRepairCannotUseEndItBeforeAnyWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to two users";
  const UnusableFile cases[] = {
      {"an installed file nobody may read",
       [](const fs::path& in) {
         ASSERT_EQ(::chown((in / "data/config.ini").c_str(), 0, 0), 0);
         fs::permissions(in / "data/config.ini", fs::perms::none);
       },
       "读取文件data/config.ini失败：没有访问权限"},
      {"a damaged file it may read but not write",
       [](const fs::path& in) {
         FlipByte(in / "data/maps/world.pak", 1000);
         ASSERT_EQ(::chown((in / "data/maps/world.pak").c_str(), 0, 0), 0);
       },
       "写入文件data/maps/world.pak失败：没有访问权限"},
      {"a read-only folder that must receive a missing file",
       [](const fs::path& in) {
         fs::remove(in / "data/sound/music.pak");
         ASSERT_EQ(::chown((in / "data/sound").c_str(), 0, 0), 0);
       },
       "写入文件data/sound/music.pak失败：没有访问权限"},
      {"a folder where the metainfo has a file",
       [](const fs::path& in) {
         fs::remove(in / "readme.txt");
         fs::create_directory(in / "readme.txt");
         ASSERT_EQ(::chown((in / "readme.txt").c_str(), kNobody, kNobody), 0);
       },
       "无法修复文件readme.txt：同名目录已存在"},
  };
  TestSwarm swarm(client);
  for (const UnusableFile& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(install);
    CopyFolder(client, install);
    WriteRepairConfig(install, swarm.MetainfoUrl());
    GiveToNobody(install);
    c.damage(install);
    const auto before = Snapshot(install);
    const CliResult result = RunAsNobody(Args());
    ASSERT_TRUE(result.exited) << "still running: " << result.out << result.err;
    EXPECT_EQ(result.exitCode, 255) << result.out << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(Snapshot(install), before);
    EXPECT_EQ(FilesBelow(install / "zq5backup"), std::vector<std::string>{});
  }
}

// A path longer than the system allows (the library already shortens a single name that
// is too long): the check says so instead of waiting.
TEST_F(HostileInstallE2e, APathTooLongEndsTheRepair) {
  std::string longName;
  for (int level = 0; level < 30; ++level) longName += std::string(200, 'a' + level) + "/";
  longName += "x.pak";
  lt::file_storage files;
  files.add_file("client/" + longName, 40000);
  files.add_file("client/readme.txt", 1234);
  lt::create_torrent maker(files, 16384, lt::create_torrent::v1_only);
  // The hashes do not matter: the file cannot exist, so the check never compares them.
  for (lt::piece_index_t p(0); p < maker.end_piece(); ++p)
    maker.set_hash(p, lt::hasher("any bytes", 9).final());
  lt::entry metainfo = maker.generate();
  metainfo["info"]["name"] = ".";
  std::string bytes;
  lt::bencode(std::back_inserter(bytes), metainfo);
  HttpTestServer http;
  http.ServeText("/client.torrent", 200, bytes);
  http.Start();
  WriteRepairConfig(install, http.Url("/client.torrent"));
  const auto before = Snapshot(install);
  const CliResult result = RunCli(Args(), LoopbackEngineEnv(), 120s);
  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_NE(result.err.find("失败：文件名过长"), std::string::npos) << result.err;
  EXPECT_EQ(Snapshot(install), before);
}

// Installed files that are links are repaired as files of their own: the repair never
// reads, writes or creates anything through them.
TEST_F(HostileInstallE2e, LinksOutOfTheInstallationAreReplacedNotFollowed) {
  TestSwarm swarm(client);
  WriteRepairConfig(install, swarm.MetainfoUrl());
  WriteFile(outside / "world.pak", "an outside file");
  fs::remove(install / "data/maps/world.pak");
  fs::create_symlink(outside / "world.pak", install / "data/maps/world.pak");
  fs::remove(install / "readme.txt");
  fs::create_symlink(outside / "nothing" / "readme.txt", install / "readme.txt");  // dangling
  const CliResult result = RunCli(Args(), LoopbackEngineEnv(), 120s);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(ReadFile(outside / "world.pak"), "an outside file");
  EXPECT_FALSE(fs::exists(outside / "nothing"));
  EXPECT_FALSE(fs::is_symlink(install / "data/maps/world.pak"));
  EXPECT_FALSE(fs::is_symlink(install / "readme.txt"));
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
}

struct PlantedLink {
  const char* name;
  std::function<void(const fs::path& install, const fs::path& outside)> plant;
  int exitCode;
};

// Links planted in the backup folder are refused; nothing is written through them.
TEST_F(HostileInstallE2e, LinksPlantedInTheBackupFolderAreNeverWrittenThrough) {
  const PlantedLink cases[] = {
      {"the backup folder a link to an outside folder",
       [](const fs::path& in, const fs::path& out) {
         fs::create_directories(out);
         fs::create_directory_symlink(out, in / "zq5backup");
       },
       255},
      {"the journal's name a link to an outside file",
       [](const fs::path& in, const fs::path& out) {
         fs::create_directories(in / "zq5backup");
         fs::create_symlink(out / "victim.dat", in / "zq5backup" / "zq5undo.journal");
       },
       255},
      {"a link named like the old temporary file of step 5",
       [](const fs::path& in, const fs::path& out) {
         fs::create_directories(in / "zq5backup");
         fs::create_symlink(out / "victim.dat", in / "zq5backup" / "zq5patchdata.tmp");
       },
       0},
  };
  TestSwarm swarm(client);
  for (const PlantedLink& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(install);
    fs::remove_all(outside);
    CopyFolder(client, install);
    WriteRepairConfig(install, swarm.MetainfoUrl());
    const DamageSet damage = DamageInstallation(install);
    WriteFile(outside / "victim.dat", "victim");
    c.plant(install, outside);
    const CliResult result = RunCli(Args(), LoopbackEngineEnv(), 120s);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    if (c.exitCode == 255) EXPECT_NE(result.err.find(kFolderFailed), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(outside / "victim.dat"), "victim");
    std::vector<std::string> outsideFiles;
    for (const auto& entry : fs::recursive_directory_iterator(outside))
      outsideFiles.push_back(entry.path().filename().string());
    EXPECT_EQ(outsideFiles, std::vector<std::string>{"victim.dat"});
  }
}

// A second repair of the same installation ends at once and touches nothing; the first
// goes on to a correct installation.
TEST_F(HostileInstallE2e, ASecondRepairOfTheSameInstallationEndsAtOnce) {
  SwarmOptions options;
  options.uploadRateLimit = 256 * 1024;  // the first repair runs for a while
  TestSwarm swarm(client, options);
  WriteRepairConfig(install, swarm.MetainfoUrl());
  DamageInstallation(install);
  CliProcess first(Args(), LoopbackEngineEnv());
  ASSERT_TRUE(WaitUntil([&] { return first.Stdout().find("下载：") != std::string::npos; }, 90s,
                        50ms))
      << first.Stdout() << first.Stderr();
  const CliResult second = RunCli(Args(), LoopbackEngineEnv(), 60s);
  EXPECT_TRUE(second.exited);
  EXPECT_EQ(second.exitCode, 255);
  EXPECT_NE(second.err.find("修复程序已经在修复这个目录"), std::string::npos) << second.err;
  const CliResult rollback = RunCli(Args({"--rollback"}), {}, 60s);
  EXPECT_EQ(rollback.exitCode, 255);
  EXPECT_NE(rollback.err.find("修复程序正在修复"), std::string::npos) << rollback.err;
  swarm.SetUploadRateLimit(0);
  const CliResult firstResult = first.Wait(120s);
  EXPECT_EQ(firstResult.exitCode, 0) << firstResult.out << firstResult.err;
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
}

struct OddInput {
  const char* name;
  std::function<void(const fs::path& install, const std::string& url)> prepare;
  int exitCode;
  const char* message;  // on stderr; "" for none asked
};

// Odd configurations and metainfo: a sane outcome in bounded time, never a hang or a
// deleted client file.
TEST_F(HostileInstallE2e, OddConfigurationsAndMetainfoEndCleanly) {
  TempDir published;
  const fs::path withBackupFolder = published.Path() / "client";
  WriteClientFolder(withBackupFolder, E2eLayout());
  WriteFile(withBackupFolder / "zq5backup" / "x.dat", "listed by the metainfo");
  TestSwarm listsBackup(withBackupFolder);
  const std::string badUrl = listsBackup.MetainfoUrl();
  const OddInput cases[] = {
      {"a refresh pace of 0",
       [](const fs::path& in, const std::string& url) {
         WriteFile(in / "qn_mw_cfg.xml", "<root><infoRefreshInt>0</infoRefreshInt><torrentURL>" +
                                             url + "</torrentURL></root>");
       },
       0, ""},
      {"a refresh pace of 100000",
       [](const fs::path& in, const std::string& url) {
         WriteFile(in / "qn_mw_cfg.xml",
                   "<root><infoRefreshInt>100000</infoRefreshInt><torrentURL>" + url +
                       "</torrentURL></root>");
       },
       0, ""},
      {"the metainfo saved under the configuration's name",
       [](const fs::path& in, const std::string& url) {
         WriteFile(in / "qn_mw_cfg.xml", "<root><torrentURL>" + url +
                                             "</torrentURL><torrentSavename>qn_mw_cfg.xml"
                                             "</torrentSavename></root>");
       },
       0, ""},
      {"a configuration that is a pipe",
       [](const fs::path& in, const std::string&) {
         ASSERT_EQ(::mkfifo((in / "qn_mw_cfg.xml").c_str(), 0644), 0);
       },
       255, "连接BT服务器下载.torrent文件失败！"},
      {"a metainfo that lists the backup folder",
       [badUrl](const fs::path& in, const std::string&) {
         WriteRepairConfig(in, badUrl);
       },
       255, "Torrent文件不存在。"},
  };
  for (const OddInput& c : cases) {
    SCOPED_TRACE(c.name);
    // A swarm of its own: the tracker would list the earlier repairs' dead ports beside the
    // seeder's.
    TestSwarm swarm(client);
    fs::remove_all(install);
    CopyFolder(client, install);
    DamageInstallation(install);
    c.prepare(install, swarm.MetainfoUrl());
    const auto configBefore = fs::is_regular_file(install / "qn_mw_cfg.xml")
                                  ? ReadFile(install / "qn_mw_cfg.xml")
                                  : std::string();
    const auto before = FolderFiles(install);
    const CliResult result = RunCli(Args(), LoopbackEngineEnv(), 120s);
    ASSERT_TRUE(result.exited) << "still running: " << result.out << result.err;
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
      EXPECT_EQ(ReadFile(install / "qn_mw_cfg.xml"), configBefore);
    } else {
      // A start-up failure leaves the downloaded metainfo where it was saved.
      auto after = FolderFiles(install);
      after.erase("tmpTorrent.torrent");
      EXPECT_EQ(Differences(before, after), "");
      EXPECT_FALSE(fs::exists(install / "zq5backup" / "x.dat"));
    }
  }
}

}  // namespace
}  // namespace mendwell::test
