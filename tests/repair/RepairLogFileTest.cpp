// The log file a player can send: its lines with their times, the last 1 MiB kept in whole
// lines, never written through a link, and no harm when it cannot be written.
#include "repair/log/RepairLogFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "config/DownloadTorrentFile.h"
#include "fs/InstallFolder.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

TEST(RepairLogFileTest, AppendsEachLineWithItsTime) {
  test::TempDir dir;
  WriteFile(dir.Path() / kRepairLogFileName, "2026-12-13 10:00:00 an earlier repair\n");
  {
    RepairLogFile log(dir.Str());
    ASSERT_TRUE(log.Open());
    log.Append("2026-12-14 08:30:05", "修复开始：安装目录/games/client");
    log.Append("2026-12-14 08:30:06", "two\r\nlines");
  }
  EXPECT_EQ(ReadFile(dir.Path() / kRepairLogFileName),
            "2026-12-13 10:00:00 an earlier repair\n"
            "2026-12-14 08:30:05 修复开始：安装目录/games/client\n"
            "2026-12-14 08:30:06 two  lines\n");
}

TEST(RepairLogFileTest, NeverHoldsMoreThanAMiBAndKeepsTheNewestLinesWhole) {
  test::TempDir dir;
  const fs::path file = dir.Path() / kRepairLogFileName;
  constexpr auto kKept = static_cast<size_t>(RepairLogFile::kKeptBytes);
  constexpr auto kRoom = static_cast<size_t>(RepairLogFile::kRoom);
  std::string old;
  for (int i = 0; old.size() < (size_t{3} << 19); ++i)  // 1.5 MiB of numbered lines
    old += "2026-12-13 10:00:00 line " + std::to_string(i) + " of an earlier repair\n";
  WriteFile(file, old);
  RepairLogFile log(dir.Str());
  std::string kept = ReadFile(file);
  EXPECT_LE(kept.size(), kKept - kRoom);
  EXPECT_GT(kept.size(), kKept - kRoom - 100);
  EXPECT_EQ(kept.rfind("2026-12-13 10:00:00 line ", 0), 0u) << "a whole line first";
  EXPECT_TRUE(old.ends_with(kept));

  // Line by line and in blocks, past the bound many times: never more than 1 MiB on disk,
  // the newest line always there.
  const std::string line(100, 'x');
  size_t largest = 0;
  for (int i = 0; i < 30000; ++i) {
    const std::string text = line + std::to_string(i);
    if (i % 1000 == 999)
      log.Append(std::vector<RepairLogFile::Line>(500, {"2026-12-14 08:30:05", text}));
    else
      log.Append("2026-12-14 08:30:05", text);
    const auto size = static_cast<size_t>(fs::file_size(file));
    largest = std::max(largest, size);
    ASSERT_LE(size, kKept) << "after line " << i;
  }
  EXPECT_GT(largest, kKept - 200) << "the file fills up to its bound before lines go";
  kept = ReadFile(file);
  EXPECT_TRUE(kept.ends_with("2026-12-14 08:30:05 " + line + "29999\n"));
  EXPECT_EQ(kept.rfind("2026-12-14 08:30:05 ", 0), 0u) << "a whole line first";
  EXPECT_FALSE(fs::exists(dir.Path() / "zq5repair.log.trim"));

  // A block larger than the file keeps: its newest lines, whole.
  log.Append(std::vector<RepairLogFile::Line>(20000, {"2026-12-14 08:30:06", line}));
  kept = ReadFile(file);
  EXPECT_LE(kept.size(), kKept);
  EXPECT_GT(kept.size(), kKept - kRoom - 200);
  EXPECT_EQ(kept.rfind("2026-12-14 08:30:06 " + line + "\n", 0), 0u);
}

TEST(RepairLogFileTest, NeverWritesThroughALink) {
  test::TempDir dir;
  const fs::path outside = dir.Path() / "outside.txt";
  fs::create_directories(dir.Path() / "install");
  WriteFile(outside, "not a log");
  fs::create_symlink(outside, dir.Path() / "install" / kRepairLogFileName);
  RepairLogFile log((dir.Path() / "install").string());
  EXPECT_FALSE(log.Open());
  log.Append("2026-12-14 08:30:05", "lost, harmlessly");
  EXPECT_EQ(ReadFile(outside), "not a log");
  EXPECT_TRUE(fs::is_symlink(dir.Path() / "install" / kRepairLogFileName));
  EXPECT_EQ(OpenRepairLogFile((dir.Path() / "install").string(), true), nullptr);
}

TEST(RepairLogFileTest, NoFileWhenTurnedOffOrTheFolderCannotBeWritten) {
  test::TempDir dir;
  EXPECT_EQ(OpenRepairLogFile(dir.Str(), false), nullptr);
  EXPECT_FALSE(fs::exists(dir.Path() / kRepairLogFileName));
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the write as nobody";
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read |
                                  fs::perms::others_exec);  // nobody may not write here
  const int opened = test::RunInChild(
      [&] {
        RepairLogFile log(dir.Str());
        log.Append("2026-12-14 08:30:05", "nowhere to go");
        return log.Open() ? 1 : 0;
      },
      true);
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(fs::exists(dir.Path() / kRepairLogFileName));
}

TEST(UrlWithoutCredentialsTest, LeavesNoUserOrPasswordInALogLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:secret@patch.example/c.torrent", "http://patch.example/c.torrent"},
      {"https://user@patch.example:8443/c.torrent", "https://patch.example:8443/c.torrent"},
      {"http://patch.example/a@b/c.torrent", "http://patch.example/a@b/c.torrent"},
      {"http://127.0.0.1:80/c.torrent", "http://127.0.0.1:80/c.torrent"},
      {"not a url", "not a url"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(UrlWithoutCredentials(url), shown) << url;
}

}  // namespace
}  // namespace mendwell
