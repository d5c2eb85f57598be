// mendwell-cli: the repair in a terminal. Renders the control models on a timer,
// answers the questions by flags and turns Ctrl-C into the cancel command.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/CMendwellDlg.h"
#include "app/Program.h"
#include "app/ProgramHelp.h"
#include "app/RollbackCommand.h"
#include "cli/CheckOnly.h"
#include "cli/CliFrontend.h"
#include "cli/Console.h"
#include "cli/RepairRecords.h"
#include "cli/RepairView.h"
#include "cli/Summary.h"
#include "cli/Terminal.h"

namespace {

using namespace mendwell;
using namespace mendwell::cli;

// Printed after the options in the help, together with InstallationFilesHelp(). It states in words
// what main's returns and the exit hook's status do, so a changed code has to be changed here too.
const char* kExitCodes = R"(Exit status:
  0    the repair succeeded: every file matches the metainfo, the backups are deleted
       (also when Ctrl-C ends --keep-seeding early)
  255  (-1) any failure or cancel: the metainfo could not be fetched or loaded (the
       reason follows the message on stderr), the disk has too little room for the
       backups, a backup, the integration or the restore failed, or Ctrl-C / SIGTERM /
       SIGHUP cancelled the repair (also while the metainfo is being fetched)
  2    the command line could not be used, or an installed mendwell-cli (under /usr)
       was started without --install-dir; nothing else happened

Questions are answered by flags: Ctrl-C (SIGINT), SIGTERM or SIGHUP is the cancel command; while
the download runs, --on-cancel restore puts back every byte the repair changed (from the
undo journal zq5backup/zq5undo.journal, which it then deletes), keep leaves the
installation as it is and the journal in place: `mendwell-cli --rollback` puts the
installation back as it was before the repair later. A repair killed on its way leaves
the journal too; the next repair keeps it (so it still describes the installation before
the first unfinished repair) and deletes it once it succeeds.

--check-only: 0 when every file matches the metainfo, 1 when one is damaged, missing, short
or over-long (one line each, then the repair's plan line: the bytes it would download and
keep, the free space it needs and the volume has, whether it could start; then a summary
line; with --json one JSON object, see docs/json.md), 255 when the metainfo cannot be
fetched or used, a file cannot be read, a repair runs on the folder, or Ctrl-C stopped it.
Nothing is written: no backup folder, no metainfo file, no read-only bit changed, no download.

--rollback: 0 when the installation is back as the journal describes it (the journal is
deleted), 255 when there is no journal, it is refused (damaged, of a format version this
program does not read, or written for another installation folder: the reason and the
byte it was found at are printed, nothing is changed) or a file could not be put back (the
others are; running it again is safe). A journal damaged at its end after the download
began (its seal flipped or cut off) is refused too; when every record before the damage
verifies, the message says so and --rollback --salvage puts those records back (0).
Message boxes are printed to stderr as "caption: text".
)";

// The rollback's outcome for a person; its exit code.
int ReportRollback(const RollbackOutcome& outcome) {
  // One string goes out in one call, to standard output only for a restored installation; every
  // other outcome goes to standard error.
  const std::string line = "mendwell-cli: " + outcome.text + "\n";
  std::fputs(line.c_str(), outcome.kind == RollbackOutcome::Kind::Restored ? stdout : stderr);
  return outcome.ExitCode();
}

// Checks a --max-download-rate or --max-upload-rate value by the configuration's rule.
CLI::Validator RateLimitText() {
  // CLI11 takes an empty string from the function as accepted and any other as the error text,
  // which ends the parse and so the process with 2. The option's text is left as typed, so main
  // parses the same text again for its number.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (ui::ParseRateLimit(text)) return {};
        return "not a rate: a whole number of KiB/s up to " + std::to_string(ui::kMaxRateLimit) +
               ", or with K or M, such as 512K or 2M";
      },
      "RATE");
}

// "Rate caps: download 512 KiB/s, upload none".
std::string RateLimitsLine(const ui::RateLimits& limits) {
  // A cap of 0 means no cap: limits of 512 and 0 give "download 512 KiB/s, upload none".
  const auto cap = [](int kib) { return kib > 0 ? std::to_string(kib) + " KiB/s" : "none"; };
  return "Rate caps: download " + cap(limits.downloadRateLimit) + ", upload " +
         cap(limits.uploadRateLimit);
}

}  // namespace

// Parses the flags, then runs one of three modes. --rollback and --check-only return their exit
// code from here; a repair enters the loop at the end, which has no way out of its own, so the
// process ends inside leave() or in another thread's exit, by way of the exit hook.
int main(int argc, char** argv) {
  PrepareProcess();
  CLI::App app{
      "Repairs the installed game client in the installation folder: fetches the "
      "metainfo, checks every file, backs up the damaged ones, downloads the missing "
      "pieces and trims over-long files.",
      "mendwell-cli"};
  // The options below are bound to these variables by reference, and parse fills them. A flag that
  // is not given leaves the value set here, so an empty installDir means that no folder was named.
  std::string installDir;
  bool verbose = false;
  std::string onCancelText = "restore";
  double keepSeeding = 0;
  app.add_option("--install-dir", installDir,
                 "installation folder (default: the folder of this executable; installed "
                 "under /usr, it must be given); its qn_mw_cfg.xml is the configuration")
      ->check(CLI::ExistingDirectory);
  app.add_flag("-v,--verbose", verbose, "also print the state captions and the log lines");
  // Only these two words pass the check, so the later comparison with "keep" can take everything
  // else as restore.
  app.add_option("--on-cancel", onCancelText,
                 "cancel during the download: restore the backed-up files or keep the "
                 "installation as it is")
      ->check(CLI::IsMember({"restore", "keep"}))
      ->capture_default_str();
  bool rollback = false;
  auto* rollbackOption =
      app.add_flag("--rollback", rollback,
                   "put the installation back as it was before an unfinished repair, from the "
                   "undo journal left in zq5backup/, and exit");
  bool salvage = false;
  // Without --rollback this flag is a usage error (exit status 2), so salvage is never true in the
  // other modes.
  app.add_flag("--salvage", salvage,
               "with --rollback: a journal refused for damage at its end after the download "
               "began (its seal damaged or cut off) has the records before the damage put "
               "back, then is deleted; the refusal says whether they hold all it kept")
      ->needs(rollbackOption);
  auto* keepSeedingOption =
      app.add_option("--keep-seeding", keepSeeding, "after success, seed this many seconds")
          ->check(CLI::NonNegativeNumber)
          ->capture_default_str();
  std::string maxDownloadRate;
  std::string maxUploadRate;
  const std::string rateHelp =
      " rate: a whole number of KiB/s, or with the suffix K (KiB/s) or M (MiB/s), e.g. 512K "
      "or 2M; 0 for no cap. Overrides ";
  // The option pointers are kept to tell a flag that was given from one that was not: an explicit
  // 0 must lift the configured cap, while an absent flag must leave it alone.
  auto* downloadCapOption =
      app.add_option("--max-download-rate", maxDownloadRate,
                     "cap the download at this" + rateHelp + "downloadRateLimit in qn_mw_cfg.xml")
          ->check(RateLimitText());
  auto* uploadCapOption =
      app.add_option("--max-upload-rate", maxUploadRate,
                     "cap the upload at this" + rateHelp + "uploadRateLimit in qn_mw_cfg.xml")
          ->check(RateLimitText());
  bool checkOnly = false;
  bool json = false;
  auto* checkOnlyOption = app.add_flag(
      "--check-only", checkOnly,
      "fetch the metainfo, check every installed file and report the damaged, missing, short "
      "and over-long ones; change nothing and exit 0 (matches), 1 (differs) or 255 (failure)");
  auto* jsonOption =
      app.add_flag("--json", json,
                   "print JSON records on standard output (one object per line: the repair's "
                   "phases, progress, messages and summary; with --check-only, the report) and "
                   "the lines for a person on standard error; see docs/json.md");
  // Exclusions by name are looked up at once, and CLI11 throws for an unknown name, so --rollback
  // and --on-cancel have to be added above these lines.
  jsonOption->excludes("--rollback");
  checkOnlyOption->excludes("--rollback")->excludes("--on-cancel")->excludes(keepSeedingOption);
  for (auto* capOption : {downloadCapOption, uploadCapOption})
    capOption->excludes("--rollback")->excludes(checkOnlyOption);
  app.set_version_flag("--version", std::string("mendwell-cli ") + ProgramVersion());
  app.footer(std::string(kExitCodes) + "\n" + InstallationFilesHelp());
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version arrive as exceptions too, with code 0. CLI11's own error codes are folded
    // into 2, which keeps them apart from the 0, 1 and 255 that the modes report.
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }

  // Installed by a package, the program has no client beside it: its own folder is no
  // installation to read a configuration from, log into or repair.
  if (installDir.empty() && InstalledWithoutClient()) {
    std::fprintf(stderr,
                 "mendwell-cli: %s holds no game client (this mendwell-cli is installed there): "
                 "name the installation with --install-dir DIR\n",
                 ExecutableFolder().c_str());
    return 2;
  }
  // Set up before any mode starts its work, so that a Ctrl-C from here on is recorded as a cancel
  // instead of ending the process at once.
  if (!CatchCancelSignals()) {
    std::fprintf(stderr, "mendwell-cli: cannot set up signal handling\n");
    return 2;
  }
  UseInstallation(installDir);

  if (rollback)
    return ReportRollback(RunRollbackCommand(InstallationFolder(), MetainfoFileName(), salvage));
  if (checkOnly) {
    // The check polls CancelSignalled, which leaves the signal set, so it may ask as often as it
    // likes and still see the cancel; TakeCancelSignal would answer true only once.
    Console console(stdout, stderr, false);
    return RunCheckOnly(console, InstallationFolder(), MetainfoUrl(), json,
                        [] { return CancelSignalled(); });
  }

  const char* term = std::getenv("TERM");
  // An unset TERM does not rule a terminal out; only the value "dumb" does. With --json the answer
  // is false even on a terminal.
  const bool terminal = !json && IsTerminal(stdout) && !(term && std::string(term) == "dumb");
  // With --json, standard output carries the records alone; lines for a person go to stderr.
  static Console console(json ? stderr : stdout, stderr, terminal);
  static CliFrontend frontend(console, onCancelText == "keep" ? OnCancel::Keep : OnCancel::Restore);
  // Never destroyed: every end of the process is an explicit exit while threads use it.
  auto* dlg = new CMendwellDlg(frontend);

  dlg->ApplyEnvironmentHook();
  // Each direction is overridden on its own: with 300 and 100 configured, --max-download-rate 2M
  // gives 2048 and 100. The validator has already accepted the text, so the fallback of 0 is only
  // a formality.
  ui::RateLimits limits = ConfiguredRateLimits();
  if (*downloadCapOption)
    limits.downloadRateLimit = ui::ParseRateLimit(maxDownloadRate).value_or(0);
  if (*uploadCapOption) limits.uploadRateLimit = ui::ParseRateLimit(maxUploadRate).value_or(0);
  dlg->UseRateLimits(limits);

  ui::WindowControls& controls = dlg->controls;
  controls.filePageShown = false;  // the terminal shows the log page alone
  // The view keeps references to the dialog's controls and progress, which stay valid because the
  // dialog is never deleted.
  static RepairView view({controls.statusText, controls.stateCaption, controls.progressBar,
                          controls.msgInfoPage.listCtrl, dlg->progress},
                         console, {verbose, std::chrono::milliseconds(5000)});
  // Attached before BeginStartUp, so that the first status texts are captured as well.
  view.Attach(WakeMainLoop);
  // Stays null without --json, which is why each use tests it. It is filled before the listener
  // and the hooks that read it are installed.
  static std::unique_ptr<RepairRecords> records;
  if (json)
    records = std::make_unique<RepairRecords>(
        stdout, RefreshInterval(),
        RepairStart{ProgramVersion(), InstallationFolder(), MetainfoUrl()});
  dlg->progress.SetListener([dlg] {
    dlg->progress.TakeChanged();  // rearm: every change reaches the listener
    // Copied after the rearm: a change that lands between the two calls is in this copy and is
    // also announced again. The other way round, the rearm could swallow a change the copy does
    // not hold.
    const ui::ProgressState state = dlg->progress.Get();
    view.OnPhase(state.phase, Clock::now());
    view.OnSourceFaults(state.faults);
    if (records) records->OnProgress(state);
    WakeMainLoop();
  });
  // The first record names the start-up, before anything of it can run.
  if (records) records->OnProgress(dlg->progress.Get());
  if (records)
    frontend.SetMessageHook([](const ui::MessageBox& box, ui::MessageAnswer answer) {
      records->OnMessage(box, answer);
    });
  // Runs at the end of the process, possibly on another thread than the loop. The bar is finished
  // first so that the summary starts on a line of its own, and one copy of the state feeds both
  // the text and the record, so their figures agree.
  frontend.SetExitHook([dlg](int code) {
    view.Finish();
    const int status = code & 0xff;  // the exit status a parent sees: -1 is 255
    const ui::ProgressState state = dlg->progress.Get();
    console.Line(FormatSummary(SummaryOf(state, status)));
    if (records) records->Summary(state, status);
  });

  console.Line("mendwell-cli " + std::string(ProgramVersion()) + ": repairing " +
               InstallationFolder());
  if (limits.Any()) console.Line(RateLimitsLine(limits));
  // Beside this loop, so that a signal can cancel a metainfo download that hangs.
  dlg->BeginStartUp();

  std::optional<Clock::time_point> successAt;
  // Shared by the interrupt and the normal end. The last changes are printed before the questions
  // start, and the reason is set before OnCancelRepair asks them. If that call returns, the
  // process goes on, and the reason is cleared so that it does not colour later questions.
  auto leave = [&](LeaveReason reason) {
    view.Render(Clock::now());
    view.Finish();
    frontend.SetLeaveReason(reason);
    dlg->OnCancelRepair();  // ends the process when the exit question is answered Yes
    frontend.SetLeaveReason(LeaveReason::None);
  };
  for (;;) {
    // Wakes early for a status text, a progress change or a signal; the 100 ms limit keeps the
    // progress records and the seeding time moving when nothing happens.
    WaitForWake(100);
    const auto now = Clock::now();
    view.Render(now);
    if (records) records->Tick(dlg->progress.Get(), now);

    // Taking the signal makes one Ctrl-C start one attempt to leave; if the process goes on after
    // it, the next Ctrl-C starts another.
    if (TakeCancelSignal()) {
      // Read once, so that the printed line and the reason agree even when the success arrives
      // between them.
      const bool succeeded = view.SuccessSeen();
      console.Line(succeeded ? "Interrupted: leaving after the successful repair"
                             : "Interrupted: cancelling the repair");
      leave(succeeded ? LeaveReason::Success : LeaveReason::Interrupt);
      continue;
    }
    if (view.SuccessSeen()) {
      // The clock starts at the first pass that sees the success, and the line is printed that
      // once.
      if (!successAt) {
        successAt = now;
        if (keepSeeding > 0)
          console.Line("Seeding for " + std::to_string(static_cast<long long>(keepSeeding)) +
                       " s (Ctrl-C leaves earlier)");
      }
      // With the default of 0 this holds in the same pass that saw the success. Fractions count:
      // 2.5 is announced as 2 s but waits the full 2.5. If leave returns, the condition still
      // holds and the next pass tries again.
      if (now - *successAt >= std::chrono::duration<double>(keepSeeding))
        leave(LeaveReason::Success);
    }
  }
}
