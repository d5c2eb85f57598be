// The repair's life cycle decides every ending. For each moment of a real repair (a real
// seeder, tracker and metainfo server on loopback; an installation with damaged bytes, a
// read-only file, a link to another file of the installation, an over-long, a short and a
// missing file) and each way it can end, the exit code, the message boxes and the
// installation afterwards (every path, type, mode, size, link target and the journal) are
// what the table says. Each cell runs in a child process that drops to the unprivileged
// user when the test runs as root, so that permission bits hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/Answers.h"
#include "config/RepairConfig.h"
#include "repair/ReasonTexts.h"
#include "repair/journal/UndoJournal.h"
#include "repair/refresh/RefreshPass.h"
#include "support/ClientFolder.h"
#include "support/DialogState.h"
#include "support/FreePort.h"
#include "support/InstallSnapshot.h"
#include "support/RecordingFrontend.h"
#include "support/RepairChild.h"
#include "support/TempDir.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::MessageKind;

constexpr uid_t kNobody = 65534;

// The moments an ending can come at.
enum class Moment {
  BeforeTheCheckEnds,  // 【2/5】 shown, the check not yet over
  DuringTheJournal,    // 【3/5】 shown: the journal is planned or being written
  AfterTheSeal,        // sealed, before the hand-over to the download
  AfterTheHandOver,    // the download runs
  DuringIntegration,   // 【5/5】 shown, the integration not yet run
  AfterIntegration,    // integrated, the success perhaps not yet shown
  WhileSeeding,        // the success shown, the client seeded
};

enum class Ending {
  CancelRestore,  // 取消修复, 是, and 是 to the restore question when it is asked
  CancelKeep,     // 取消修复, 是, and 否 to the restore question
  Signal,         // Ctrl-C or SIGHUP in the terminal: its answers, with --on-cancel restore
  FileError,      // a file the library cannot write (or, while seeding, read)
  Exception,      // an error raised in a refresh pass
};

// What the installation is afterwards.
enum class Outcome {
  AsBefore,  // nothing changed, or everything put back; no journal, no backup folder
  Kept,      // the journal stays, and a rollback puts everything back
  Repaired,  // every file of the client right; no journal, no backup folder
};

struct Cell {
  Moment moment;
  Ending ending;
  int exitCode;
  std::vector<MessageKind> boxes;
  Outcome outcome;
};

const char* MomentName(Moment moment) {
  constexpr const char* kNames[] = {"BeforeTheCheckEnds", "DuringTheJournal",  "AfterTheSeal",
                                    "AfterTheHandOver",   "DuringIntegration", "AfterIntegration",
                                    "WhileSeeding"};
  return kNames[static_cast<int>(moment)];
}
const char* EndingName(Ending ending) {
  constexpr const char* kNames[] = {"CancelRestore", "CancelKeep", "Signal", "FileError",
                                    "Exception"};
  return kNames[static_cast<int>(ending)];
}
std::string CellName(const Cell& cell) {
  return std::string(MomentName(cell.moment)) + "_" + EndingName(cell.ending);
}
void PrintTo(const Cell& cell, std::ostream* out) { *out << CellName(cell); }

std::vector<test::ClientFile> Layout() {
  return {{"game.exe", 300000},   {"data/a.pak", 400000}, {"data/b.pak", 200000},
          {"data/c.pak", 250000}, {"readme.txt", 70000},  {"sound/d.snd", 150000}};
}

const char* const kInjected = "an error injected into a refresh pass";

// Hands the whole tree to the unprivileged user, so that the child can work in it.
void HandToNobody(const fs::path& root) {
  if (::geteuid() != 0) return;
  ::chown(root.c_str(), kNobody, kNobody);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ::lchown(entry.path().c_str(), kNobody, kNobody);
}

bool DropToNobody() {
  if (::geteuid() != 0) return true;
  return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

class LifecycleTableTest : public ::testing::TestWithParam<Cell> {
 protected:
  void SetUp() override {
    fs::permissions(temp.Path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    test::WriteClientFolder(correct, Layout());
    test::CopyFolder(correct, install);
    fs::create_directories(records);
    fs::create_directories(leecherFolder);
    Damage();
    const int listenPort = test::FreePortRange(11);
    child = std::make_unique<test::RepairChild>(go, [this, listenPort] { RunCell(listenPort); });
  }

  // Every kind of damage the life cycle must undo exactly.
  void Damage() {
    test::FlipByte(install / "data/a.pak", 1000);  // a damaged byte in a read-only file
    fs::permissions(install / "data/a.pak",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // A link to another file of the installation where data/b.pak must be.
    test::WriteFile(install / "notes/b-copy.pak", "an older copy, not the client's bytes");
    fs::remove(install / "data/b.pak");
    fs::create_symlink("../notes/b-copy.pak", install / "data/b.pak");
    test::AppendBytes(install / "data/c.pak", 5000);  // over-long
    test::CutFile(install / "readme.txt", 1000);      // short
    fs::remove_all(install / "sound");                // missing, with its folder
    test::WriteFile(install / "user.cfg", "the player's own settings");
    fs::permissions(install / "user.cfg", fs::perms::owner_read | fs::perms::owner_write);
    HandToNobody(temp.Path());
  }

  // The child: the whole repair, the ending at its moment, the record of what it showed.
  [[noreturn]] void RunCell(int listenPort) {
    if (!DropToNobody()) std::_Exit(73);
    const Cell& cell = GetParam();
    SetInstallDirOverride(install.string());
    auto* frontend = new test::RecordingFrontend((records / "record.txt").string());
    Answer(*frontend, cell.ending);
    auto* dlg = new CMendwellDlg(*frontend);
    StateOf(*dlg).engine.session.settings.listenPort = listenPort;
    StateOf(*dlg).engine.session.settings.bindToInterface = "127.0.0.1";
    Arm(*dlg, cell, listenPort);
    dlg->OnInitDialog();
    std::this_thread::sleep_for(150s);  // the ending ends the process long before
    std::_Exit(72);
  }

  static void Answer(test::RecordingFrontend& frontend, Ending ending) {
    using ui::MessageAnswer;
    switch (ending) {
      case Ending::CancelRestore:
      case Ending::FileError:
      case Ending::Exception:  // while seeding the leave after it is a cancel
        frontend.ScriptAnswers({MessageAnswer::Yes, MessageAnswer::Yes});
        break;
      case Ending::CancelKeep:
        frontend.ScriptAnswers({MessageAnswer::Yes, MessageAnswer::No});
        break;
      case Ending::Signal:
        frontend.SetAnswerer([](const test::RecordedBox& box) {
          return cli::AnswerMessage(box.kind, cli::LeaveReason::Interrupt, cli::OnCancel::Restore);
        });
        break;
    }
  }

  // The ending itself, on a thread of its own as a window's command or a signal runs it.
  void End(CMendwellDlg& dlg, const Cell& cell, int listenPort) {
    switch (cell.ending) {
      case Ending::CancelRestore:
      case Ending::CancelKeep:
      case Ending::Signal:
        dlg.OnCancelRepair();
        break;
      case Ending::FileError:
        if (cell.moment == Moment::WhileSeeding) {
          FailAReadWhileSeeding(dlg, listenPort);
          dlg.OnCancelRepair();  // the repair stands: the player leaves as after any success
        }
        // After the hand-over the download finds no way to write sound/d.snd (see Arm).
        break;
      case Ending::Exception: {
        // The next refresh pass raises it from the progress bar's listener.
        auto thrown = std::make_shared<std::atomic<bool>>(false);
        dlg.controls.progressBar.SetListener([&dlg, thrown] {
          dlg.controls.progressBar.TakeChanged();
          if (!thrown->exchange(true)) throw std::runtime_error(kInjected);
        });
        dlg.controls.progressBar.TakeChanged();
        // Before the hand-over no pass runs while the worker waits: run one here.
        if (cell.moment == Moment::BeforeTheCheckEnds || cell.moment == Moment::AfterTheSeal)
          RunRefreshPass(StateOf(dlg));
        test::WaitUntil([&] { return thrown->load(); }, 60s, 5ms);
        if (StateOf(dlg).backups.Succeeded()) {
          test::WaitUntil([&] { return StateOf(dlg).backups.EndingBegun(); }, 60s, 5ms);
        }
        break;
      }
    }
  }

  // While seeding, a peer asks for pieces of a file the player made unreadable.
  void FailAReadWhileSeeding(CMendwellDlg& dlg, int listenPort) {
    fs::permissions(install / "data/c.pak", fs::perms::none);
    // An address of its own: the repair, which met itself through the tracker, turns away
    // later peers from its own address.
    auto leecher = test::StartSeederSession(0);
    lt::settings_pack own;
    own.set_str(lt::settings_pack::listen_interfaces,
                "127.0.0.2:" + std::to_string(test::FreePort()));
    own.set_str(lt::settings_pack::outgoing_interfaces, "127.0.0.2");
    leecher->apply_settings(std::move(own));
    lt::add_torrent_params params;
    const std::string metainfo = test::ReadFile(records / "client.torrent");
    params.ti = std::make_shared<lt::torrent_info>(metainfo, lt::from_span);
    params.save_path = leecherFolder.string();
    lt::torrent_handle handle = leecher->add_torrent(std::move(params));
    handle.connect_peer(
        lt::tcp::endpoint(lt::make_address("127.0.0.1"), static_cast<unsigned short>(listenPort)));
    const auto logged = [&dlg] {
      return dlg.controls.msgInfoPage.listCtrl.ReadRows([](const std::vector<ui::ListRow>& rows) {
        for (const ui::ListRow& row : rows)
          if (row.cells.size() > 1 && row.cells[1].find("data/c.pak") != std::string::npos)
            return true;
        return false;
      });
    };
    test::WaitUntil(logged, 60s, 20ms);
    test::WriteFile(records / "seeding-error.txt", logged() ? "logged" : "not logged");
  }

  // Starts the ending when the repair reaches the cell's moment.
  void Arm(CMendwellDlg& dlg, const Cell& cell, int listenPort) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    const auto endOnItsThread = [this, &dlg, cell, listenPort, ended] {
      if (ended->exchange(true)) return;  // the moment comes once; texts come again
      std::thread([this, &dlg, cell, listenPort] { End(dlg, cell, listenPort); }).detach();
    };
    const auto holdForever = [] {
      for (;;) std::this_thread::sleep_for(1h);
    };
    // The status texts the repair shows, on the thread that shows them.
    dlg.controls.statusText.SetListener([&dlg, cell, endOnItsThread, holdForever] {
      dlg.controls.statusText.TakeChanged();
      const std::string text = dlg.controls.statusText.Text();
      switch (cell.moment) {
        case Moment::BeforeTheCheckEnds:
          if (text != kStepTexts[1]) return;
          endOnItsThread();
          holdForever();  // the worker waits before the check starts
        case Moment::DuringTheJournal:
          // The ending is asked for as the journal is planned and written; whenever the
          // person confirms, the step under way ends first and nothing is handed over.
          if (text == kStepTexts[2]) endOnItsThread();
          if (text == kStepTexts[3])
            test::WaitUntil([&dlg] { return StateOf(dlg).backups.EndingBegun(); }, 60s, 1ms);
          return;
        case Moment::AfterTheSeal:
          if (text != kStepTexts[3]) return;
          endOnItsThread();
          holdForever();  // sealed; the worker never hands over
        case Moment::AfterTheHandOver:
          // No way to write the missing sound/d.snd: its folder, which the journal has as
          // one the repair creates, can be read but not written.
          if (text == kStepTexts[3] && cell.ending == Ending::FileError) {
            fs::create_directory(StateOf(dlg).engine.InstallDir() + "/sound");
            fs::permissions(StateOf(dlg).engine.InstallDir() + "/sound",
                            fs::perms::owner_read | fs::perms::owner_exec);
          }
          return;
        case Moment::DuringIntegration:
          if (text != kStepTexts[4]) return;
          endOnItsThread();
          // The integration waits until the ending has begun; then it is refused.
          test::WaitUntil([&dlg] { return StateOf(dlg).backups.EndingBegun(); }, 60s, 1ms);
          return;
        case Moment::AfterIntegration:
          return;
        case Moment::WhileSeeding:
          if (text == kRepairSucceededText) endOnItsThread();
          return;
      }
    });
    if (cell.moment != Moment::AfterTheHandOver && cell.moment != Moment::AfterIntegration) return;
    // Watches the life cycle itself for the moments no text marks.
    std::thread([&dlg, cell, endOnItsThread] {
      const bool reached = test::WaitUntil(
          [&] {
            if (cell.moment == Moment::AfterIntegration) return StateOf(dlg).backups.Succeeded();
            return StateOf(dlg).backups.Stage() == RepairStage::HandedOver &&
                   dlg.progress.Get().transferShown;
          },
          120s, 1ms);
      if (!reached) std::_Exit(74);
      if (cell.ending != Ending::FileError) endOnItsThread();
    }).detach();
  }

  test::TempDir temp;
  fs::path correct = temp.Path() / "correct";
  fs::path install = temp.Path() / "game";
  fs::path records = temp.Path() / "records";
  fs::path leecherFolder = temp.Path() / "leecher";
  fs::path go = temp.Path() / "go";
  std::unique_ptr<test::RepairChild> child;
};

TEST_P(LifecycleTableTest, EndsAsTheLifeCycleSays) {
  const Cell& cell = GetParam();
  test::SwarmOptions options;
  options.uploadRateLimit = 256 * 1024;  // the download lasts a few seconds
  test::TestSwarm swarm(correct, options);
  swarm.WriteMetainfo(records / "client.torrent");  // for the child's own peer
  test::WriteFile(install / "qn_mw_cfg.xml",
                  "<root><infoRefreshInt>50</infoRefreshInt><torrentURL>" + swarm.MetainfoUrl() +
                      "</torrentURL><torrentSavename>client.torrent</torrentSavename></root>");
  HandToNobody(temp.Path());
  const auto snapshotBefore = test::Snapshot(install);
  test::WriteFile(go, "go");
  ASSERT_EQ(child->Wait(180s), cell.exitCode);

  const test::FrontendRecord record =
      test::RecordingFrontend::ReadRecord((records / "record.txt").string());
  std::vector<MessageKind> kinds;
  for (const test::RecordedBox& box : record.boxes) kinds.push_back(box.kind);
  EXPECT_EQ(kinds, cell.boxes);
  EXPECT_EQ(record.exitCode, cell.exitCode == 0 ? 0 : -1);
  if (cell.ending == Ending::Exception && cell.exitCode != 0)
    EXPECT_EQ(record.boxes.front().text, UnexpectedErrorReason(kInjected));
  if (cell.ending == Ending::FileError && cell.exitCode != 0)
    EXPECT_NE(record.boxes.front().text.find("sound/d.snd"), std::string::npos)
        << record.boxes.front().text;
  if (cell.moment == Moment::WhileSeeding && cell.ending == Ending::FileError)
    EXPECT_EQ(test::ReadFile(records / "seeding-error.txt"), "logged");

  const fs::path journal = install / kBackupFolderName / kJournalFileName;
  switch (cell.outcome) {
    case Outcome::AsBefore:
      EXPECT_EQ(test::Snapshot(install), snapshotBefore);
      EXPECT_FALSE(fs::exists(install / kBackupFolderName));
      break;
    case Outcome::Kept:
      ASSERT_TRUE(fs::exists(journal));
      EXPECT_EQ(RollBackJournal(install.string()).status, ReplayStatus::Restored);
      EXPECT_EQ(test::Snapshot(install), snapshotBefore);
      break;
    case Outcome::Repaired:
      for (const test::ClientFile& file : Layout())
        EXPECT_EQ(test::ReadFile(install / file.path), test::ReadFile(correct / file.path))
            << file.path;
      EXPECT_FALSE(fs::is_symlink(install / "data/b.pak"));
      EXPECT_EQ(test::ReadFile(install / "notes/b-copy.pak"),
                "an older copy, not the client's bytes");
      EXPECT_FALSE(fs::exists(install / kBackupFolderName));
      break;
  }
}

constexpr MessageKind kConfirm = MessageKind::ConfirmExit;
constexpr MessageKind kAsk = MessageKind::AskRestore;
constexpr MessageKind kFailure = MessageKind::Failure;
constexpr MessageKind kRestored = MessageKind::Restored;

std::vector<Cell> Table() {
  using M = Moment;
  using E = Ending;
  using O = Outcome;
  return {
      // Before the hand-over nothing of the installation changed: nothing is asked or put back.
      {M::BeforeTheCheckEnds, E::CancelRestore, 255, {kConfirm}, O::AsBefore},
      {M::BeforeTheCheckEnds, E::CancelKeep, 255, {kConfirm}, O::AsBefore},
      {M::BeforeTheCheckEnds, E::Signal, 255, {kConfirm}, O::AsBefore},
      {M::BeforeTheCheckEnds, E::Exception, 255, {kFailure}, O::AsBefore},
      {M::DuringTheJournal, E::CancelRestore, 255, {kConfirm}, O::AsBefore},
      {M::DuringTheJournal, E::CancelKeep, 255, {kConfirm}, O::AsBefore},
      {M::DuringTheJournal, E::Signal, 255, {kConfirm}, O::AsBefore},
      {M::AfterTheSeal, E::CancelRestore, 255, {kConfirm}, O::AsBefore},
      {M::AfterTheSeal, E::CancelKeep, 255, {kConfirm}, O::AsBefore},
      {M::AfterTheSeal, E::Signal, 255, {kConfirm}, O::AsBefore},
      {M::AfterTheSeal, E::Exception, 255, {kFailure}, O::AsBefore},
      // After it the journal brings everything back, and the player is told so before the
      // end; or it stays for a rollback.
      {M::AfterTheHandOver, E::CancelRestore, 255, {kConfirm, kAsk, kRestored}, O::AsBefore},
      {M::AfterTheHandOver, E::CancelKeep, 255, {kConfirm, kAsk}, O::Kept},
      {M::AfterTheHandOver, E::Signal, 255, {kConfirm, kAsk, kRestored}, O::AsBefore},
      {M::AfterTheHandOver, E::FileError, 255, {kFailure, kRestored}, O::AsBefore},
      {M::AfterTheHandOver, E::Exception, 255, {kFailure, kRestored}, O::AsBefore},
      {M::DuringIntegration, E::CancelRestore, 255, {kConfirm, kAsk, kRestored}, O::AsBefore},
      {M::DuringIntegration, E::CancelKeep, 255, {kConfirm, kAsk}, O::Kept},
      {M::DuringIntegration, E::Signal, 255, {kConfirm, kAsk, kRestored}, O::AsBefore},
      // Once integrated the repair has succeeded, whatever ends the process.
      {M::AfterIntegration, E::CancelRestore, 0, {kConfirm}, O::Repaired},
      {M::AfterIntegration, E::CancelKeep, 0, {kConfirm}, O::Repaired},
      {M::AfterIntegration, E::Signal, 0, {kConfirm}, O::Repaired},
      {M::AfterIntegration, E::Exception, 0, {}, O::Repaired},
      {M::WhileSeeding, E::CancelRestore, 0, {kConfirm}, O::Repaired},
      {M::WhileSeeding, E::CancelKeep, 0, {kConfirm}, O::Repaired},
      {M::WhileSeeding, E::Signal, 0, {kConfirm}, O::Repaired},
      {M::WhileSeeding, E::FileError, 0, {kConfirm}, O::Repaired},
      {M::WhileSeeding, E::Exception, 0, {}, O::Repaired},
  };
}

INSTANTIATE_TEST_SUITE_P(Cells, LifecycleTableTest, ::testing::ValuesIn(Table()),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                           return CellName(info.param);
                         });

}  // namespace
}  // namespace mendwell
