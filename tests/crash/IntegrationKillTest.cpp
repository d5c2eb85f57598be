// Step 5 killed at random moments: whatever moment the process dies, an over-long file
// still holds its correct bytes, either at its old length or cut to the expected one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "CrashSeed.h"
#include "repair/backups/Integration.h"
#include "support/TempDir.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Content(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Runs the integration of one over-long file in a child. With a delay of zero or more the
// child is killed after it; a negative delay lets the child finish. Returns how long the
// child ran.
Clock::duration RunIntegration(const FileList& list, const std::string& backupFolder,
                               std::chrono::microseconds delay) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0)
    std::_Exit(IntegrateRepairedData(*CatalogOfList(list), backupFolder) == kIntegrated ? 0 : 1);
  int status = 0;
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
  }
  ::waitpid(pid, &status, 0);
  if (delay.count() < 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return Clock::now() - start;
}

TEST(IntegrationKillTest, OverLongFileIsNeverLeftHalfCopied) {
  const uint64_t seed = test::CrashSeed();
  test::AnnounceSeed(seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);

  constexpr size_t kExpected = 24u << 20;
  constexpr size_t kOnDisk = kExpected + (1u << 20);
  const std::string correct = Content(kOnDisk);
  test::TempDir dir;
  fs::create_directories(dir.Path() / "zq5backup");
  const std::string backupFolder = dir.Join("zq5backup") + "/";
  const fs::path file = dir.Path() / "long.pak";
  FileList list;
  list[0] = FileEntry{file.string(), static_cast<int64_t>(kExpected), 0, 1.0f};

  // One uninterrupted run tells how long the step takes here.
  test::WriteFile(file, correct);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      RunIntegration(list, backupFolder, std::chrono::microseconds(-1)));
  ASSERT_EQ(fs::file_size(file), kExpected);

  const auto deadline = Clock::now() + test::CrashBudget(20);
  int kills = 0;
  int cut = 0;
  while (kills < 60 && (kills < 10 || Clock::now() < deadline)) {
    test::WriteFile(file, correct);
    std::uniform_int_distribution<int64_t> pick(0, whole.count() * 5 / 4);
    const std::chrono::microseconds delay(pick(random));
    RunIntegration(list, backupFolder, delay);
    ++kills;
    const std::string now = test::ReadFile(file);
    SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " us of " +
                 std::to_string(whole.count()) + " us, seed " + std::to_string(seed));
    ASSERT_TRUE(now.size() == kOnDisk || now.size() == kExpected) << "length " << now.size();
    ASSERT_TRUE(now == correct.substr(0, now.size())) << "the file's bytes changed";
    if (now.size() == kExpected) ++cut;
  }
  std::cout << kills << " kills, " << cut << " after the cut" << std::endl;
}

}  // namespace
}  // namespace mendwell
