// mendwell-cli killed with SIGKILL at random moments of a real repair, many times over, in
// every step: the listing of step 1, the check, the journal before its seal, the seal before
// the hand-over, the download and the integration (the test hook MENDWELL_TEST_PAUSE_MS
// gives the short steps some length). After every kill:
//  (a) no file that was correct before the first run is incorrect,
//  (b) `mendwell-cli --rollback` on a copy returns every file to its bytes, size and
//      permission bits from before the first run, links included, and removes what the
//      repairs created,
// and a final uninterrupted run completes the repair byte-identically. The kills are counted
// by the step they landed in.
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
#include "repair/journal/HandOverMark.h"
#include "repair/journal/JournalLocation.h"
#include "repair/journal/JournalReader.h"
#include "repair/journal/JournalRecords.h"
#include "repair/journal/UndoJournal.h"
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

// The pause the test hook makes at each moment a kill aims at.
constexpr int kPauseMs = 150;

// One mendwell-cli run on the installation with its output collected.
class CliRun {
 public:
  explicit CliRun(const fs::path& install, const std::vector<std::string>& extra = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    const std::string dir = install.string();
    const std::string port = "MENDWELL_TEST_LISTEN_PORT=" + std::to_string(test::FreePortRange(11));
    const std::string pause = "MENDWELL_TEST_PAUSE_MS=" + std::to_string(kPauseMs);
    std::vector<std::string> env = {port, pause, "TERM=dumb"};
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (entry.rfind("MENDWELL_TEST_LISTEN_PORT=", 0) != 0 &&
          entry.rfind("MENDWELL_TEST_PAUSE_MS=", 0) != 0)
        env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {kCli, "--install-dir", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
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

// Where a kill is aimed: the line that starts the step, and how long after it the kill
// may come (beyond it, it lands in a later step).
struct Aim {
  const char* name;
  const char* line;  // nullptr: from the start
  std::chrono::milliseconds spread;
};
std::vector<Aim> Aims(std::chrono::milliseconds whole) {
  const std::chrono::milliseconds pause{kPauseMs};
  return {
      {"step 1", "【1/5】", pause},
      {"the check", "【2/5】", std::chrono::milliseconds(50)},
      {"the journal and its seal", "【3/5】", 3 * pause},  // before the seal, after, the mark
      {"the download", "【4/5】", std::chrono::milliseconds(1000)},
      {"the integration", "【5/5】", 3 * pause},  // each file cut, then the journal's end
      {"anywhere", nullptr, whole},
  };
}

// The journal as a kill leaves it: the end of its last seal, and whether the hand-over
// mark names that seal.
struct JournalView {
  int64_t sealedEnd = 0;
  bool markNamesLastSeal = false;
  bool exists = false;
};
JournalView ViewJournal(const fs::path& install) {
  JournalView view;
  journal::OpenedJournal opened = journal::OpenJournalToRead(install.string());
  if (!opened.file.IsOpen()) return view;
  view.exists = true;
  const journal::HandOverMark mark = journal::ReadHandOverMark(opened.folder);
  view.sealedEnd = journal::ReadJournal(opened.file, mark).sealedEnd;
  view.markNamesLastSeal =
      mark.state == journal::HandOverMark::State::Valid &&
      mark.seal.offset + static_cast<int64_t>(journal::kHeaderSize + journal::kSealPayloadSize) ==
          view.sealedEnd;
  return view;
}

// The step a kill landed in: the last step line printed, told apart further by the journal
// (sealed by this run or not, handed over under its seal or not, still there or not).
std::string LandedIn(const std::string& output, const JournalView& before,
                     const JournalView& after) {
  if (output.find("修复成功完成") != std::string::npos) return "after the success";
  int step = 0;
  size_t last = 0;
  for (int n = 1; n <= 5; ++n) {
    const size_t at = output.rfind("【" + std::to_string(n) + "/5】");
    if (at != std::string::npos && (step == 0 || at > last)) {
      step = n;
      last = at;
    }
  }
  const bool sealedNow = after.sealedEnd > before.sealedEnd;
  switch (step) {
    case 0:
      return "the start-up";
    case 3:
      return sealedNow ? "3/5 sealed, not handed over" : "3/5 the journal before its seal";
    case 4:
      return after.markNamesLastSeal && sealedNow ? "4/5 handed over (the download)"
                                                  : "4/5 sealed, not handed over";
    case 5:
      return after.exists ? "5/5 the integration" : "5/5 integrated, the journal gone";
    default:
      return std::to_string(step) + "/5";
  }
}

// Every step a kill must have landed in.
const std::vector<std::string> kStepsToReach = {"1/5",
                                                "2/5",
                                                "3/5 the journal before its seal",
                                                "3/5 sealed, not handed over",
                                                "4/5 handed over (the download)",
                                                "5/5 the integration"};

class CliKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "mendwell-cli is not built";
    test::WriteClientFolder(correct, Layout());
    reference = Hashes(correct);
    // The pieces come from a web seed: one source for every run, whatever runs were
    // killed before.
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
    CliRun rollback(install, {"--rollback"});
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
  const std::vector<Aim> aims = Aims(whole);
  int kills = 0;
  int rounds = 0;
  int aimed = 0;  // the aims are taken in turn, so that each has its share
  std::map<std::string, int> killsByStep;
  const auto reachedAll = [&] {
    for (const std::string& step : kStepsToReach)
      if (!killsByStep.count(step)) return false;
    return true;
  };
  while (rounds < 3 || (Clock::now() < deadline && rounds < 40) || (!reachedAll() && rounds < 60)) {
    ++rounds;
    fs::remove_all(install);
    test::CopyFolder(damaged, install);
    // One to three killed runs, then one that must complete.
    const int killedRuns = std::uniform_int_distribution<int>(1, 3)(random);
    bool repaired = false;  // a run of this round has reached the success
    for (int k = 0; k < killedRuns; ++k) {
      const Aim& aim = aims[static_cast<size_t>(aimed++) % aims.size()];
      const JournalView before = ViewJournal(install);
      CliRun run(install);
      ASSERT_TRUE(run.Started());
      // A step that a resumed repair skips (or that passes unseen) ends the wait early.
      test::WaitUntil([&] { return !aim.line || run.OutputHas(aim.line) || run.Ended(); }, 120s,
                      1ms);
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(0, aim.spread.count() * 1000)(random));
      std::this_thread::sleep_for(delay);
      const bool endedAlready = run.Ended();
      if (!endedAlready) run.Kill();
      const std::string landed =
          endedAlready ? "after the end" : LandedIn(run.Output(), before, ViewJournal(install));
      ++kills;
      ++killsByStep[landed];
      CheckAfterKill("round " + std::to_string(rounds) + ", kill " + std::to_string(k + 1) +
                         " aimed at " + aim.name + ", landed in " + landed + " after " +
                         std::to_string(delay.count()) + " us, seed " + std::to_string(seed),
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
  std::cout << rounds << " rounds, " << kills << " kills, by the step they landed in:\n";
  for (const auto& [step, count] : killsByStep) std::cout << "  " << step << ": " << count << "\n";
  std::cout << std::flush;
  for (const std::string& step : kStepsToReach)
    EXPECT_TRUE(killsByStep.count(step)) << "no kill landed in " << step << ", seed " << seed;
}

}  // namespace
}  // namespace mendwell
