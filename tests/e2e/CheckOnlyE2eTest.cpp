// mendwell-cli --check-only end to end: a published client on loopback, a damaged installed
// copy, the real program as a child process. It reports every damaged file with its kind and
// nothing else, exits 0 / 1 / 255, and changes nothing in the installation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "E2eClient.h"
#include "repair/journal/JournalPlan.h"
#include "repair/report/RepairPlan.h"
#include "support/CliProcess.h"
#include "support/ClientFolder.h"
#include "support/FreePort.h"
#include "support/HttpTestServer.h"
#include "support/InstallSnapshot.h"
#include "support/SilentServer.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace mendwell::test {
namespace {

// Offsets and sizes are written as multiples of this so that the expected piece counts can be
// worked out by hand. 16384 is also the smallest piece size a v2 torrent allows, which
// V2OnlyMetainfo depends on.
constexpr int64_t P = 16384;  // the piece length: every file starts on a piece

// Every size is a whole number of pieces, so no piece holds bytes of two files and each
// file's bad bytes come from its own damage only.
std::vector<ClientFile> AlignedLayout() {
  // The sizes add up to 43 pieces, a number the tests below spell out as a literal in the
  // summaries and in the JSON. Changing a size or adding a file means changing those too. The two
  // files of 0 bytes count as files but own no piece.
  return {
      {"game.bin", 5 * P},
      {"bin/engine.dll", 4 * P},
      {"bin/config.ini", P},
      {"data/config.ini", P},
      {"data/maps/world.pak", 8 * P},
      {"data/maps/dungeon.pak", 6 * P},
      {"data/sound/music.pak", 10 * P},
      {"data/empty.dat", 0},
      {"data/none.dat", 0},
      {"data/folder.pak", 2 * P},
      {"patch/patch001.pak", 3 * P},
      {"readme.txt", P},
      {"docs/manual.pdf", 2 * P},
  };
}

// Only the write bits go; the remove option leaves the read and execute bits as they were.
void MakeReadOnly(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// One damage and what the check must say of it; problem "" for a damage that is none.
struct Damage {
  std::string path;
  std::string what;
  // Turns the intact file into the damaged one. It expects a fresh copy, because several entries
  // remove or replace the file and could not run twice on the same folder.
  std::function<void(const fs::path& install, const fs::path& outside)> apply;
  // Also the key for counting: it is the word the human report prints and the "problem" value in
  // the JSON.
  std::string problem;
  // What stands at the path afterwards: "file", "nothing", "link" or "not-a-file". It stays empty
  // for the entry that is no damage, since the report has no entry to compare.
  std::string found;
  int64_t size;  // found "file": its length
  // Whole pieces, so always a multiple of P, because one wrong byte spoils its piece. Bytes past
  // the expected end do not count.
  int64_t badBytes;
};

// The same table drives the damage and the expectations, so a new entry changes both. As it stands
// it gives 10 differing files (2 damaged, 4 missing, 2 short, 2 over-long) and 26 bad pieces,
// which is 425984 bytes.
const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"data/maps/world.pak", "two pieces corrupted",
       [](const fs::path& i, const fs::path&) {
         // Offset 1000 lies in piece 0 and 5 * P + 3 in piece 5, so two separate pieces fail and
         // the six others stay good.
         FlipByte(i / "data/maps/world.pak", 1000);
         FlipByte(i / "data/maps/world.pak", 5 * P + 3);
       },
       "damaged", "file", 8 * P, 2 * P},
      {"bin/engine.dll", "one piece corrupted, read-only",
       [](const fs::path& i, const fs::path&) {
         // The flip has to come first: once the write bits are gone, a user other than root could
         // no longer change the byte.
         FlipByte(i / "bin/engine.dll", 2 * P + 100);
         MakeReadOnly(i / "bin/engine.dll");
       },
       "damaged", "file", 4 * P, P},
      {"docs/manual.pdf", "read-only, bytes right",
       [](const fs::path& i, const fs::path&) { MakeReadOnly(i / "docs/manual.pdf"); }, "", "", 0,
       0},
      {"data/maps/dungeon.pak", "cut in its third piece",
       [](const fs::path& i, const fs::path&) { CutFile(i / "data/maps/dungeon.pak", 40000); },
       "short", "file", 40000, 4 * P},
      {"bin/config.ini", "cut to 0 bytes",
       [](const fs::path& i, const fs::path&) { CutFile(i / "bin/config.ini", 0); }, "short",
       "file", 0, P},
      {"data/sound/music.pak", "deleted",
       [](const fs::path& i, const fs::path&) { fs::remove(i / "data/sound/music.pak"); },
       "missing", "nothing", 0, 10 * P},
      {"data/empty.dat", "a file of 0 bytes deleted",
       [](const fs::path& i, const fs::path&) { fs::remove(i / "data/empty.dat"); }, "missing",
       "nothing", 0, 0},
      {"patch/patch001.pak", "5000 bytes appended",
       [](const fs::path& i, const fs::path&) { AppendBytes(i / "patch/patch001.pak", 5000); },
       "over-long", "file", 3 * P + 5000, 0},
      {"data/config.ini", "corrupted and 10 bytes appended",
       [](const fs::path& i, const fs::path&) {
         // Both faults in one file: the flip spoils its only piece, and the tail makes it too
         // long. The report gives one kind per file, and the length wins over the bad piece.
         FlipByte(i / "data/config.ini", 7);
         AppendBytes(i / "data/config.ini", 10);
       },
       "over-long", "file", P + 10, P},
      {"game.bin", "a link to a right copy outside the installation",
       [](const fs::path& i, const fs::path& outside) {
         // The copy must be made before the original is removed, and the name must be free before
         // the link takes it. The bytes behind the link are right, yet all five pieces count as
         // bad, because a link does not count as the file.
         fs::copy_file(i / "game.bin", outside / "game.bin");
         fs::remove(i / "game.bin");
         fs::create_symlink(outside / "game.bin", i / "game.bin");
       },
       "missing", "link", 0, 5 * P},
      {"data/folder.pak", "a folder in its place",
       [](const fs::path& i, const fs::path&) {
         fs::remove(i / "data/folder.pak");
         fs::create_directory(i / "data/folder.pak");
       },
       "missing", "not-a-file", 0, 2 * P},
  };
  return damages;
}

// Gives each test its own intact client folder and an installation copied from it. Tests damage
// only the installation, so the client stays the reference for sizes and contents.
class CheckOnlyE2e : public testing::Test {
 protected:
  void SetUp() override {
    WriteClientFolder(client, AlignedLayout());
    CopyFolder(client, install);
  }
  std::vector<std::string> Args(bool json) {
    std::vector<std::string> args = {"--install-dir", install.string(), "--check-only"};
    if (json) args.push_back("--json");
    return args;
  }
  // Runs the check in both forms; the installation is the same before, between and after.
  std::pair<CliResult, CliResult> RunBothUnchanged() {
    // Everything a test does to the installation, the repair configuration included, has to be
    // done before this call, or the comparison would blame the check for it.
    const auto before = StatSnapshot(install);
    const CliResult human = RunCli(Args(false), {}, std::chrono::seconds(60));
    EXPECT_EQ(StatSnapshot(install), before) << "the check changed the installation";
    const CliResult json = RunCli(Args(true), {}, std::chrono::seconds(60));
    EXPECT_EQ(StatSnapshot(install), before) << "the check with --json changed the installation";
    // A run killed at the time-out would have no meaningful exit code, so this tells a hang from a
    // wrong answer.
    EXPECT_TRUE(human.exited && json.exited) << human.err << json.err;
    return {human, json};
  }

  // These must stay above the two paths: members are initialised in the order of declaration, and
  // the paths are built from the folders. The outside folder is separate so that a link can lead
  // out of the installation.
  TempDir clientDir, installDir, outsideDir;
  fs::path client = clientDir.Path() / "client";
  fs::path install = installDir.Path() / "install";
};

// The lines of the human report before the summary: (kind, path).
std::set<std::pair<std::string, std::string>> ReportedLines(const std::string& out) {
  std::set<std::pair<std::string, std::string>> lines;
  // A kind, at least one space, then the path up to the first colon, which has to be followed by a
  // space. The summary and plan lines begin with none of the four kinds and drop out.
  const std::regex line("^(damaged|missing|short|over-long) +([^:]+): ");
  std::istringstream in(out);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch match;
    if (std::regex_search(text, match, line)) lines.emplace(match[1], match[2]);
  }
  return lines;
}

// The line of out that begins with the repair plan's words; "" when there is none.
std::string PlanLine(const std::string& out, const std::string& prefix = "") {
  std::istringstream in(out);
  // Comparing rfind at position 0 tests for a beginning. The prefix is cut off the result, so a
  // line from the repair's log, printed after "  log: ", can be compared directly with the one the
  // check prints.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix + "修复计划：", 0) == 0) return line.substr(prefix.size());
  return {};
}

// The plan line up to the volume's free space, which changes from one run to the next.
std::string UpToFreeSpace(const std::string& planLine) {
  // Without the marker, find gives npos and the whole line comes back, so a comparison with the
  // expected beginning fails and shows the full text.
  return planLine.substr(0, planLine.find("磁盘上可用"));
}

TEST_F(CheckOnlyE2e, ReportsEveryKindOfDamageAndChangesNothing) {
  // The whole swarm runs, seeder, tracker and web seed too: a check that downloaded anything
  // would change the bytes, and would ask the web seed.
  SwarmOptions options;
  options.pieceSize = static_cast<int>(P);
  options.webSeed = true;
  TestSwarm swarm(client, options);
  // The swarm is built from the client folder, which the damage does not touch, so the metainfo
  // describes the right files.
  for (const Damage& damage : Damages()) damage.apply(install, outsideDir.Path());
  WriteRepairConfig(install, swarm.MetainfoUrl(), false);

  const auto [human, jsonRun] = RunBothUnchanged();
  // The HTTP server saw the two metainfo requests and nothing else.
  WaitUntil([&] { return swarm.Http().Requests().size() >= 2; }, std::chrono::seconds(10));
  std::vector<std::string> asked;
  // Requests are compared as a full list: one fetch for the human run and one for the JSON run. A
  // web seed request would add a third path and fail the test. The wait's result is not needed,
  // since too few requests fail here as well.
  for (const RecordedRequest& request : swarm.Http().Requests()) asked.push_back(request.path);
  EXPECT_EQ(asked, std::vector<std::string>(2, "/client.torrent"));

  // Human: one line per damaged file with its kind, nothing for the rest, and the summary.
  EXPECT_EQ(human.exitCode, 1) << human.out << human.err;
  EXPECT_EQ(human.err, "");
  std::set<std::pair<std::string, std::string>> expectedLines;
  std::map<std::string, int> counts;
  int64_t badBytes = 0;
  for (const Damage& damage : Damages()) {
    // Added before the skip, which does no harm: the entry without a problem has 0 bad bytes.
    badBytes += damage.badBytes;
    if (damage.problem.empty()) continue;
    expectedLines.emplace(damage.problem, damage.path);
    ++counts[damage.problem];
  }
  EXPECT_EQ(ReportedLines(human.out), expectedLines) << human.out;
  // With the present table this reads "10 of 13 files differ (damaged 2, missing 4, short 2,
  // over-long 2), 26 of 43 pieces bad".
  const std::string summary =
      "Summary: " + install.string() +
      " does not match the metainfo: " + std::to_string(expectedLines.size()) + " of " +
      std::to_string(AlignedLayout().size()) + " files differ (damaged " +
      std::to_string(counts["damaged"]) + ", missing " + std::to_string(counts["missing"]) +
      ", short " + std::to_string(counts["short"]) + ", over-long " +
      std::to_string(counts["over-long"]) + "), " + std::to_string(badBytes / P) +
      " of 43 pieces bad\n";
  // The summary has to be the very end of the output. The length is tested first because the
  // subtraction would wrap around on a shorter output and compare would throw.
  EXPECT_TRUE(human.out.size() >= summary.size() &&
              human.out.compare(human.out.size() - summary.size(), summary.size(), summary) == 0)
      << human.out;
  EXPECT_NE(human.out.find("a link to " + (outsideDir.Path() / "game.bin").string()),
            std::string::npos)
      << human.out;
  // The plan: the bad bytes come anew; the journal keeps the bad pieces' bytes that exist
  // (world 2, engine 1, config.ini 1 piece, dungeon's 7232 before its cut) and the tails
  // (5000 and 10); the folder in a file's place stops the repair before anything changes.
  const int64_t journalBytes = 4 * P + 7232 + 5000 + 10;
  // The journal figure is 65536 + 7232 + 5000 + 10 = 77778. The 7232 comes from the cut at 40000:
  // two whole pieces take 32768 bytes, and the rest is what remains of the third. Files that are
  // deleted, emptied or replaced by a link add nothing.
  const std::string plan = PlanLine(human.out);
  EXPECT_EQ(UpToFreeSpace(plan), "修复计划：下载" + ByteFigure(badBytes) + "，撤销日志保存" +
                                     ByteFigure(journalBytes) + "；需要可用空间" +
                                     ByteFigure(kMinimumJournalSpace) + "，")
      << human.out;
  EXPECT_TRUE(plan.ends_with("；有文件的位置被文件夹或其他非文件占用，无法开始修复")) << plan;

  // JSON: one object with every figure of every damaged file.
  EXPECT_EQ(jsonRun.exitCode, 1) << jsonRun.out << jsonRun.err;
  // The parser accepts exactly one JSON document, so any stray text on stdout makes the test fail
  // here.
  const json report = json::parse(jsonRun.out);
  EXPECT_EQ(report["type"], "check");
  EXPECT_EQ(report["result"], "differs");
  EXPECT_EQ(report["installDir"], install.string());
  EXPECT_EQ(report["metainfoUrl"], swarm.MetainfoUrl());
  EXPECT_EQ(report["infoHash"], swarm.InfoHashHex());
  EXPECT_EQ(report["files"], AlignedLayout().size());
  EXPECT_EQ(report["pieces"], 43);
  EXPECT_EQ(report["pieceLength"], P);
  EXPECT_EQ(report["badPieces"], badBytes / P);
  EXPECT_EQ(report["badBytes"], badBytes);
  EXPECT_EQ(report["counts"], json({{"damaged", counts["damaged"]},
                                    {"missing", counts["missing"]},
                                    {"short", counts["short"]},
                                    {"overLong", counts["over-long"]}}));
  EXPECT_EQ(report["plan"]["downloadBytes"], badBytes);
  EXPECT_EQ(report["plan"]["journalBytes"], journalBytes);
  // The minimum applies although only 77778 bytes are to be kept; an intact installation is given
  // the same figure.
  EXPECT_EQ(report["plan"]["neededFreeBytes"], kMinimumJournalSpace);
  // The real free space depends on the machine, so only its presence as a positive number can be
  // checked.
  EXPECT_GT(report["plan"]["freeBytes"], 0);
  EXPECT_EQ(report["plan"]["canStart"], false);
  EXPECT_EQ(report["plan"]["refusal"], "not-a-file");
  std::map<std::string, json> byPath;
  for (const json& entry : report["problems"]) byPath[entry["path"]] = entry;
  // Catches a reported path that is not in the table; the loop below catches one that is absent
  // from the report.
  EXPECT_EQ(byPath.size(), expectedLines.size());
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.path + ": " + damage.what);
    if (damage.problem.empty()) {
      EXPECT_FALSE(byPath.count(damage.path));
      continue;
    }
    // Has to stop the test, because the operator[] that follows would insert an empty entry for an
    // unknown path.
    ASSERT_TRUE(byPath.count(damage.path));
    const json& entry = byPath[damage.path];
    EXPECT_EQ(entry["problem"], damage.problem);
    EXPECT_EQ(entry["found"], damage.found);
    EXPECT_EQ(entry["badBytes"], damage.badBytes);
    EXPECT_EQ(entry["expectedSize"], fs::file_size(client / damage.path));
    // A length is given only for a regular file. The file cut to 0 bytes must therefore show size
    // 0, while a deleted file has no size key at all.
    if (damage.found == "file") {
      EXPECT_EQ(entry["size"], damage.size);
    } else {
      EXPECT_FALSE(entry.contains("size"));
    }
    if (damage.found == "link") {
      EXPECT_EQ(entry["linkTarget"], (outsideDir.Path() / "game.bin").string());
    }
  }
}

TEST_F(CheckOnlyE2e, AnIntactInstallationGivesZeroAndAnEmptyReport) {
  SwarmOptions options;
  options.pieceSize = static_cast<int>(P);
  // The check needs only the HTTP server that hands out the metainfo, so there is no one to
  // download from.
  options.tracker = options.seeder = false;
  TestSwarm swarm(client, options);
  MakeReadOnly(install / "readme.txt");  // no damage
  WriteRepairConfig(install, swarm.MetainfoUrl(), false);

  const auto [human, jsonRun] = RunBothUnchanged();

  EXPECT_EQ(human.exitCode, 0) << human.out << human.err;
  // The plan line, then the summary: nothing to download or keep, the rule's minimum.
  const std::string plan = PlanLine(human.out);
  // The whole output is compared, so a line about any file, such as the read-only one, would fail
  // the test. 43 pieces make 704512 bytes.
  EXPECT_EQ(human.out, plan + "\nSummary: " + install.string() +
                           " matches the metainfo: " + std::to_string(AlignedLayout().size()) +
                           " files, " + std::to_string(43 * P) + " bytes in 43 pieces\n");
  // The figures are written out here instead of being made with ByteFigure, which pins down the
  // format itself: 629145600 is 600 * 1048576.
  EXPECT_EQ(UpToFreeSpace(plan),
            "修复计划：下载0字节（0 MiB），撤销日志保存0字节（0 MiB）；需要可用空间629145600字节（"
            "600 MiB），");
  EXPECT_EQ(human.err, "");
  EXPECT_EQ(jsonRun.exitCode, 0) << jsonRun.out << jsonRun.err;
  const json report = json::parse(jsonRun.out);
  EXPECT_EQ(report["result"], "matches");
  // The list must be there and empty, not null or left out; the counts below likewise keep all
  // four keys at 0.
  EXPECT_EQ(report["problems"], json::array());
  EXPECT_EQ(report["badPieces"], 0);
  EXPECT_EQ(report["badBytes"], 0);
  EXPECT_EQ(report["counts"],
            json({{"damaged", 0}, {"missing", 0}, {"short", 0}, {"overLong", 0}}));
  EXPECT_EQ(report["plan"]["downloadBytes"], 0);
  EXPECT_EQ(report["plan"]["journalBytes"], 0);
  EXPECT_EQ(report["plan"]["neededFreeBytes"], kMinimumJournalSpace);
  // The answer depends on the machine's disk, so it is worked out from the report's own figure.
  // The comparison is strict: exactly 629145600 free bytes are not enough.
  EXPECT_EQ(report["plan"]["canStart"],
            report["plan"]["freeBytes"].get<uint64_t>() > kMinimumJournalSpace);
}

// The check plans what the repair then does: the repair's log page (printed by -v) shows
// the same plan line when its step 3 begins, and the repair downloads the planned bytes.
TEST_F(CheckOnlyE2e, TheRepairLogsThePlanTheCheckReported) {
  SwarmOptions options;
  options.pieceSize = static_cast<int>(P);
  TestSwarm swarm(client, options);
  // The folder in a file's place is left out because it would keep the repair from starting; all
  // the other damage is applied, so the plan covers 24 bad pieces instead of 26.
  for (const Damage& damage : Damages())
    if (damage.found != "not-a-file") damage.apply(install, outsideDir.Path());
  WriteRepairConfig(install, swarm.MetainfoUrl(), false);

  const CliResult check = RunCli(Args(false), {}, std::chrono::seconds(60));
  ASSERT_EQ(check.exitCode, 1) << check.out << check.err;
  const std::string planned = PlanLine(check.out);
  ASSERT_TRUE(planned.ends_with("；可以开始修复")) << check.out;

  const CliResult repair = RunCli({"--install-dir", install.string(), "-v"}, LoopbackEngineEnv(),
                                  std::chrono::seconds(120));
  ASSERT_EQ(repair.exitCode, 0) << repair.out << repair.err;
  const std::string logged = PlanLine(repair.out, "  log: ");
  // The free space is left out because it may differ between the two runs, while the bytes to
  // download, to keep and to have free must agree.
  EXPECT_EQ(UpToFreeSpace(logged), UpToFreeSpace(planned)) << repair.out;
  EXPECT_TRUE(logged.ends_with("；可以开始修复")) << logged;
  EXPECT_EQ(Differences(FolderFiles(client), FolderFiles(install)), "");
}

// The metainfo of a client folder made only of v2 piece hashes.
std::string V2OnlyMetainfo(const fs::path& folder) {
  lt::file_storage files;
  lt::add_files(files, folder.string());
  // The v2_only flag leaves out the SHA-1 piece hashes, which gives a well-formed torrent that
  // lacks what the check compares with.
  lt::create_torrent maker(files, static_cast<int>(P), lt::create_torrent::v2_only);
  // The parent folder is passed because the paths in the file storage begin with the folder's own
  // name.
  lt::set_piece_hashes(maker, folder.parent_path().string());
  std::string bytes;
  lt::bencode(std::back_inserter(bytes), maker.generate());
  return bytes;
}

// Everyone may enter the folders and read the files; only root may write them.
void OpenToReaders(const fs::path& top) {
  using fs::perms;
  const perms folder = perms::owner_all | perms::group_read | perms::group_exec |
                       perms::others_read | perms::others_exec;
  // The iterator below does not yield the top folder itself, so it is opened separately; without
  // that nobody could get in.
  fs::permissions(top, folder);
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    // Changing permissions follows a link and would alter its target, which may lie outside the
    // folder.
    if (entry.is_symlink()) continue;
    fs::permissions(entry.path(), entry.is_directory()
                                      ? folder
                                      : perms::owner_read | perms::owner_write | perms::group_read |
                                            perms::others_read);
  }
}

// Options for setpriv. The supplementary groups are dropped too, so that no group membership of
// the caller still gives access.
const std::vector<std::string> kAsNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};

// Ends that give no report: 255, the message on stderr and in the JSON object, nothing changed.
struct Failure {
  // Both the suffix of the test's name and the switch that picks the set-up in the test body, so
  // renaming a case here means changing the comparison there.
  std::string name;
  std::string errorKind;
  std::string message;  // a part of it
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Failure& failure, std::ostream* os) { *os << failure.name; }

class CheckOnlyFailure : public CheckOnlyE2e, public testing::WithParamInterface<Failure> {};

TEST_P(CheckOnlyFailure, Ends255WithItsMessageAndChangesNothing) {
  const Failure& c = GetParam();
  HttpTestServer server;
  MetainfoOptions options;
  options.pieceSize = static_cast<int>(P);
  // Each case starts from a valid metainfo and an intact installation and then changes one thing,
  // so the failure can only come from that change.
  std::string metainfo = MakeMetainfo(client, options).bytes;
  if (c.name == "notAMetainfo") metainfo = "hello world, this is no metainfo";
  if (c.name == "noV1Hashes") metainfo = V2OnlyMetainfo(client);
  if (c.name == "listsTheBackupFolder") {
    // The file is added after SetUp copied the client, so the installation lacks it. The metainfo
    // has to be made again to list it.
    WriteFile(client / "zq5backup/notes.txt", "the maker's own notes");
    metainfo = MakeMetainfo(client, options).bytes;
  }
  server.ServeText("/client.torrent", 200, metainfo);
  server.Start();
  std::string url = server.Url("/client.torrent");
  if (c.name == "nothingListens")
    url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/client.torrent";
  WriteRepairConfig(install, url, false);
  const bool asNobody = c.name == "unreadableFile";
  if (asNobody && ::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as nobody";
  if (asNobody) {
    OpenToReaders(installDir.Path());
    // Must follow OpenToReaders, which would make the file readable again. It belongs to root with
    // mode 0600, so nobody can reach it but not read it.
    fs::permissions(install / "data/maps/world.pak",
                    fs::perms::owner_read | fs::perms::owner_write);
  }
  int lockFd = -1;
  if (c.name == "repairRunning") {
    // The test plays the running repair by holding an exclusive lock on the installation folder
    // itself. Close-on-exec keeps the descriptor out of the child, so the lock stays the test's
    // alone, and LOCK_NB makes a failed attempt show at once instead of hanging.
    lockFd = ::open(install.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
  }
  const auto before = StatSnapshot(install);

  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "human");
    std::vector<std::string> args = Args(json);
    std::string program = kMendwellCli;
    if (asNobody) {
      // Inserting at the front twice builds the order from the back: first the program goes before
      // its arguments, then the setpriv options go before the program.
      args.insert(args.begin(), kMendwellCli);
      args.insert(args.begin(), kAsNobody.begin(), kAsNobody.end());
      program = "/usr/bin/setpriv";
    }
    CliProcess cli(args, {}, program);
    const CliResult result = cli.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 255) << result.out << result.err;
    EXPECT_EQ(result.err.rfind("mendwell-cli: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    if (json) {
      const auto report = nlohmann::json::parse(result.out);
      EXPECT_EQ(report["result"], "failed");
      EXPECT_EQ(report["error"]["kind"], c.errorKind);
      // The JSON message and stderr must carry the same text, and stderr must hold that one line
      // only.
      EXPECT_EQ("mendwell-cli: " + report["error"]["message"].get<std::string>() + "\n",
                result.err);
      // Without this key a reader cannot take a failed check for one that found no problems.
      EXPECT_FALSE(report.contains("problems"));
    } else {
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(StatSnapshot(install), before);
  }
  if (lockFd >= 0) ::close(lockFd);
}

// The last argument turns the name into the test's suffix, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CheckOnly, CheckOnlyFailure,
    testing::Values(Failure{"nothingListens", "fetch", "下载.torrent文件失败："},
                    Failure{"notAMetainfo", "metainfo", "无法使用：它不是列出文件的种子文件"},
                    Failure{"noV1Hashes", "metainfo", "无法使用：它没有检测文件所用的v1区块校验值"},
                    Failure{"listsTheBackupFolder", "metainfo",
                            "无法使用：它列出了备份目录zq5backup中的zq5backup/notes.txt"},
                    Failure{"unreadableFile", "file",
                            "读取文件data/maps/world.pak失败：没有访问权限"},
                    Failure{"repairRunning", "locked", "修复程序正在修复或检测"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

// A signal while the metainfo server says nothing ends the check: 255, "interrupted".
TEST_F(CheckOnlyE2e, ASignalWhileTheMetainfoIsFetchedEnds255) {
  SilentServer server;
  WriteRepairConfig(install, server.Url("/client.torrent"), false);
  const auto before = StatSnapshot(install);
  int connections = 0;
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    CliProcess cli(Args(true));
    // A new connection proves that the child has reached the fetch; a signal sent sooner could hit
    // it while it is still starting. The count carries over from the first round, so the second
    // waits for a number above it.
    ASSERT_TRUE(WaitUntil([&] { return server.Connections() > connections; },
                          std::chrono::seconds(60), std::chrono::milliseconds(20)))
        << cli.Stderr();
    connections = server.Connections();
    cli.Signal(signal);
    const CliResult result = cli.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 255) << result.out << result.err;
    EXPECT_EQ(json::parse(result.out)["error"]["kind"], "interrupted") << result.out;
    EXPECT_NE(result.err.find("mendwell-cli: 检测在结束前被中断"), std::string::npos) << result.err;
  }
  EXPECT_EQ(StatSnapshot(install), before);
}

// The check only reads: a user who can write nothing in the installation gets the report.
TEST_F(CheckOnlyE2e, AUserWhoCanOnlyReadGetsTheReport) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as nobody";
  SwarmOptions options;
  options.pieceSize = static_cast<int>(P);
  options.tracker = options.seeder = false;
  TestSwarm swarm(client, options);
  FlipByte(install / "data/maps/world.pak", 1000);
  fs::remove(install / "data/sound/music.pak");
  WriteRepairConfig(install, swarm.MetainfoUrl(), false);
  // Comes after the damage and the configuration, so that nobody can read everything the check
  // needs, and before the snapshot, so that the changed modes are part of what must stay the same.
  OpenToReaders(installDir.Path());
  const auto before = StatSnapshot(install);

  // setpriv takes its own options first, then the program to run and that program's arguments, so
  // the order of these additions matters.
  std::vector<std::string> args = kAsNobody;
  args.push_back(kMendwellCli);
  for (const std::string& arg : Args(true)) args.push_back(arg);
  CliProcess cli(args, {}, "/usr/bin/setpriv");
  const CliResult result = cli.Wait(std::chrono::seconds(60));

  ASSERT_TRUE(result.exited) << result.out << result.err;
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  const json report = json::parse(result.out);
  ASSERT_EQ(report["problems"].size(), 2u) << result.out;
  // The problems are read by position, so this also fixes their order in the report: the damaged
  // map file before the missing sound file, as in the layout.
  EXPECT_EQ(report["problems"][0]["path"], "data/maps/world.pak");
  EXPECT_EQ(report["problems"][0]["problem"], "damaged");
  EXPECT_EQ(report["problems"][1]["path"], "data/sound/music.pak");
  EXPECT_EQ(report["problems"][1]["problem"], "missing");
  EXPECT_EQ(StatSnapshot(install), before);
}

}  // namespace
}  // namespace mendwell::test
