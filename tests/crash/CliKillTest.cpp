// mendwell-cli killed with SIGKILL at random moments of a real repair (during the check,
// the journal, the download and the integration), many times over. After every kill:
//  (a) no file that was correct before the first run is incorrect,
//  (b) `mendwell-cli --rollback` on a copy returns every file to its bytes, size and
//      permission bits from before the first run, links included, and removes what the
//      repairs created,
// and a final uninterrupted run completes the repair byte-identically.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CrashSeed.h"
#include "repair/UndoJournal.h"
#include "support/ClientFolder.h"
#include "support/FreePort.h"
#include "support/InstallSnapshot.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

extern char** environ;

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kCli = std::string(MENDWELL_BINARY_DIR) + "/cli/mendwell-cli";

std::vector<test::ClientFile> Layout() {
  return {
      {"game.exe", 300000},      {"readme.txt", 1234},        {"data/a.pak", 2000000},
      {"data/big.pak", 6000000}, {"data/long.pak", 12 << 20}, {"data/maps/c.map", 500001},
      {"maps/a.pak", 120000},    {"sound/d.snd", 16000000},
  };
}

// Every file of the installation below root (relative path -> SHA-1), the backup folder
// left out.
std::map<std::string, std::string> Hashes(const fs::path& root) {
  std::map<std::string, std::string> hashes;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), root).string();
    if (relative.rfind("zq5backup/", 0) == 0 || relative == "qn_mw_cfg.xml" ||
        relative == "zq5repair.log")
      continue;
    hashes[relative] = test::FileSha1(entry.path());
  }
  return hashes;
}

// One mendwell-cli run on the installation with its output collected.
class CliRun {
 public:
  explicit CliRun(const fs::path& install, const char* option = nullptr) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    const std::string dir = install.string();
    const std::string port = "MENDWELL_TEST_LISTEN_PORT=" + std::to_string(test::FreePortRange(11));
    std::vector<std::string> env = {port, "TERM=dumb"};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("MENDWELL_TEST_LISTEN_PORT=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {kCli.c_str(), "--install-dir", dir.c_str(), option, nullptr};
    if (posix_spawn(&pid, kCli.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                    envp.data()) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    reader = std::thread([this, fd = fds[0]] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard lock(mutex);
        output.append(buffer, static_cast<size_t>(n));
      }
      ::close(fd);
    });
  }
  ~CliRun() {
    if (pid > 0 && !reaped) Kill();
    if (reader.joinable()) reader.join();
  }
  bool Started() const { return pid > 0; }
  bool OutputHas(const std::string& text) {
    std::lock_guard lock(mutex);
    return output.find(text) != std::string::npos;
  }
  std::string Output() {
    std::lock_guard lock(mutex);
    return output;
  }
  // True when the process has ended (reaped now or before).
  bool Ended() {
    if (reaped) return true;
    if (::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    return reaped;
  }
  void Kill() {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    reaped = true;
  }
  // Exit code after a normal end; -1 when it did not end in time or ended by a signal.
  int Wait(std::chrono::seconds timeout) {
    if (!test::WaitUntil([&] { return Ended(); }, timeout, 20ms)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid = -1;
  int status = 0;
  bool reaped = false;
  std::mutex mutex;
  std::string output;
  std::thread reader;
};

enum class Phase { Anywhere, Check, Backup, Download, Integration };
const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::Anywhere:
      return "anywhere";
    case Phase::Check:
      return "check";
    case Phase::Backup:
      return "backup";
    case Phase::Download:
      return "download";
    case Phase::Integration:
      return "integration";
  }
  return "?";
}

class CliKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "mendwell-cli is not built";
    test::WriteClientFolder(correct, Layout());
    reference = Hashes(correct);
    // The pieces come from a web seed. A seeder and a tracker would not do here: every
    // peer on loopback shares one address, the client keeps one peer per address, and
    // the tracker keeps listing the killed runs, so a rerun may only ever try a dead one.
    test::SwarmOptions options;
    options.tracker = false;
    options.seeder = false;
    options.webSeed = true;
    swarm = std::make_unique<test::TestSwarm>(correct, options);
    // The damaged installation every round starts from.
    test::CopyFolder(correct, damaged);
    test::FlipByte(damaged / "data/a.pak", 1000);
    test::FlipByte(damaged / "data/big.pak", 4000000);
    test::FlipByte(damaged / "maps/a.pak", 50000);
    test::CutFile(damaged / "data/maps/c.map", 100000);
    test::AppendBytes(damaged / "data/long.pak", 1 << 20);  // complete, too long
    test::AppendBytes(damaged / "game.exe", 7000);
    fs::permissions(damaged / "data/a.pak", fs::perms::owner_read | fs::perms::group_read);
    fs::remove(damaged / "readme.txt");
    fs::remove_all(damaged / "sound");
    // A link where a file belongs: replaced by the repair, never written through.
    test::WriteFile(temp.Path() / "outside.pak", "outside");
    fs::remove(damaged / "maps/a.pak");
    fs::create_symlink(temp.Path() / "outside.pak", damaged / "maps/a.pak");
    test::WriteFile(damaged / "qn_mw_cfg.xml",
                    "<root><infoRefreshInt>50</infoRefreshInt><torrentURL>" + swarm->MetainfoUrl() +
                        "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");
    before = Hashes(damaged);
    original = test::Snapshot(damaged);
  }

  // (a) and (b) on the installation after a kill. Once a run of the round has succeeded
  // (which deletes its journal), the next one describes the repaired installation: the
  // rollback then leads back to that.
  void CheckAfterKill(const std::string& what, bool repairedBefore) {
    SCOPED_TRACE(what);
    const auto now = Hashes(install);
    for (const auto& [path, hash] : before) {
      const bool correctBefore = reference.count(path) && reference.at(path) == hash;
      const auto found = now.find(path);
      const bool correctNow =
          found != now.end() && reference.count(path) && reference.at(path) == found->second;
      if (correctBefore) {
        EXPECT_TRUE(correctNow) << path << " was correct and is not any more";
      }
    }
    EXPECT_EQ(test::ReadFile(temp.Path() / "outside.pak"), "outside");
    // A journal names its installation folder, so the rollback runs in place; the state
    // after the kill is kept aside and put back, so that the repairs of the round go on
    // from here.
    fs::remove_all(keptAside);
    fs::copy(install, keptAside, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    CliRun rollback(install, "--rollback");
    ASSERT_TRUE(rollback.Started());
    const int code = rollback.Wait(60s);
    const auto rolledBack = test::Snapshot(install);
    const auto rolledBackHashes = Hashes(install);
    PutBackInPlace(keptAside, install);
    if (code == 0 && repairedBefore) {
      EXPECT_EQ(rolledBackHashes, reference) << rollback.Output();
      return;
    }
    if (code == 0) {
      EXPECT_EQ(rolledBack, original) << rollback.Output();
      return;
    }
    // No journal: either none was sealed yet (nothing was written), or the repair had
    // succeeded (success deletes it, and every file is right).
    EXPECT_EQ(code, 255) << rollback.Output();
    EXPECT_TRUE(rollback.OutputHas("没有需要恢复的修复")) << rollback.Output();
    if (rolledBack != original)
      EXPECT_EQ(rolledBackHashes, reference) << "neither as before nor repaired";
  }

  // Makes folder hold what saved holds, the folder itself staying the same folder.
  static void PutBackInPlace(const fs::path& saved, const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(saved))
      fs::copy(entry.path(), folder / entry.path().filename(),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  test::TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path damaged = temp.Path() / "damaged";
  fs::path install = temp.Path() / "game";
  fs::path keptAside = temp.Path() / "kept-aside";
  std::unique_ptr<test::TestSwarm> swarm;
  std::map<std::string, std::string> reference;
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> original;  // every entry, modes and links included
};

TEST_F(CliKillTest, KilledRepairsLeaveNothingWorseAndARerunCompletes) {
  const uint64_t seed = test::CrashSeed();
  test::AnnounceSeed(seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);

  // One whole run tells how long a repair takes here.
  test::CopyFolder(damaged, install);
  const auto start = Clock::now();
  {
    CliRun run(install);
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(180s), 0) << run.Output();
  }
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  ASSERT_EQ(Hashes(install), reference);
  std::cout << "one whole repair: " << whole.count() << " ms" << std::endl;

  const auto deadline = Clock::now() + test::CrashBudget(90);
  int kills = 0;
  int rounds = 0;
  std::map<std::string, int> killsByPhase;
  while (rounds < 3 || (Clock::now() < deadline && rounds < 40)) {
    ++rounds;
    fs::remove_all(install);
    test::CopyFolder(damaged, install);
    // One to three killed runs, then one that must complete.
    const int killedRuns = std::uniform_int_distribution<int>(1, 3)(random);
    bool repaired = false;  // a run of this round has reached the success
    for (int k = 0; k < killedRuns; ++k) {
      const Phase phase = static_cast<Phase>(std::uniform_int_distribution<int>(0, 4)(random));
      CliRun run(install);
      ASSERT_TRUE(run.Started());
      std::function<bool()> reached;
      std::chrono::milliseconds spread{0};
      switch (phase) {
        case Phase::Anywhere:
          reached = [] { return true; };
          spread = whole;
          break;
        case Phase::Check:
          reached = [&] { return run.OutputHas("【2/5】"); };
          spread = 300ms;
          break;
        case Phase::Backup:
          reached = [&] { return run.OutputHas("【3/5】"); };
          spread = 100ms;
          break;
        case Phase::Download:
          reached = [&] { return run.OutputHas("【4/5】"); };
          spread = 1500ms;
          break;
        case Phase::Integration:
          reached = [&] { return run.OutputHas("【5/5】"); };
          spread = 30ms;
          break;
      }
      // A phase that a resumed repair skips (or that passes unseen) ends the wait early.
      test::WaitUntil([&] { return reached() || run.Ended(); }, 120s, 1ms);
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(0, spread.count() * 1000)(random));
      std::this_thread::sleep_for(delay);
      const bool endedAlready = run.Ended();
      if (!endedAlready) run.Kill();
      ++kills;
      ++killsByPhase[PhaseName(phase)];
      CheckAfterKill("round " + std::to_string(rounds) + ", kill " + std::to_string(k + 1) +
                         " in " + PhaseName(phase) + " after " + std::to_string(delay.count()) +
                         " us, seed " + std::to_string(seed),
                     repaired);
      // A run killed after its success but before printing it left every file right and
      // its journal deleted: the next journal describes the repaired installation.
      repaired = repaired || run.OutputHas("修复成功完成") ||
                 (Hashes(install) == reference && !fs::exists(JournalPathOf(install.string())));
      if (HasFailure()) return;
    }
    CliRun rerun(install);
    ASSERT_TRUE(rerun.Started());
    ASSERT_EQ(rerun.Wait(180s), 0) << "round " << rounds << ", seed " << seed << "\n"
                                   << rerun.Output();
    ASSERT_EQ(Hashes(install), reference) << "round " << rounds << ", seed " << seed;
    if (fs::exists(install / "zq5backup")) {
      for (const auto& entry : fs::recursive_directory_iterator(install / "zq5backup")) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path() << " left after the success";
      }
    }
  }
  std::cout << rounds << " rounds, " << kills << " kills:";
  for (const auto& [phase, count] : killsByPhase) std::cout << " " << phase << " " << count;
  std::cout << std::endl;
}

}  // namespace
}  // namespace mendwell
