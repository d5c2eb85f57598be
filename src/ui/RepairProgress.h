// The repair's progress as data: its phase, the figures of the transfer and the counts
// of files, and the time spent in each phase. The core sets them where it sets the
// window's texts; front ends, launchers and the JSON records read them here, never from
// a display text.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/Controls.h"

namespace mendwell::ui {

enum class Phase : uint8_t {
  StartUp,      // fetching the metainfo, setting the engine up
  Snapshot,     // step 1
  Check,        // step 2
  Backup,       // step 3
  Download,     // step 4
  Integration,  // step 5
  Succeeded,    // every file is right
  Failed,       // ended by a failure
  Cancelled,    // ended by the cancel command before the success
};
inline constexpr size_t kPhaseCount = 9;

// The phase's name in records: "start-up", "snapshot", "check", "backup", "download",
// "integration", "succeeded", "failed", "cancelled".
const char* PhaseName(Phase phase);
// Succeeded, Failed and Cancelled end the repair.
bool IsFinal(Phase phase);

// The transfer as every front end shows it; the rules that make these figures are in
// repair/transfer/TransferModel.h.
struct TransferFigures {
  int64_t bytesDone = 0;   // bytes of the client present and verified
  int64_t bytesTotal = 0;  // bytes of the client
  float downloadRate = 0;  // bytes per second, payload and protocol; 0 while none arrive
  float uploadRate = 0;    // likewise, 0 while none leave
  int peers = 0;           // connected peers, web seeds included
  int seeds = 0;
  int connections = 0;                     // connections the engine holds
  int64_t bytesDownloaded = 0;             // pieces' bytes received by this repair, across pauses
  int64_t bytesUploaded = 0;               // pieces' bytes sent to other players
  int64_t failedBytes = 0;                 // bytes received that failed their hash check
  std::optional<float> distributedCopies;  // none while the library does not know
  std::optional<float> minutesLeft;        // none while no time can be given
  bool waitingForSource = false;           // no byte has arrived from any source for a while
  bool paused = false;                     // the user paused the download
  bool operator==(const TransferFigures&) const = default;
};

struct FileCounts {
  std::optional<int> checked;   // files of the client, once the check is over
  std::optional<int> damaged;   // files the check found wrong, missing or too long
  std::optional<int> backedUp;  // files the undo journal describes
  std::optional<int> repaired;  // damaged files that are right now
  bool operator==(const FileCounts&) const = default;
};

// A source that sent damaged data, as the repair reported it.
struct SourceFaultRecord {
  uint64_t sequence = 0;  // 1, 2, 3, ... in the order they were seen
  bool dropped = false;   // the source was dropped; otherwise a piece failed its check
  int piece = -1;         // the piece that failed, -1 for a dropped source
  std::string source;     // who sent it; "" when unknown
  bool operator==(const SourceFaultRecord&) const = default;
};

struct SourceFaults {
  int piecesFailed = 0;    // hash checks failed so far
  int sourcesDropped = 0;  // sources dropped for damaged data so far
  static constexpr size_t kRecent = 32;
  std::vector<SourceFaultRecord> recent;  // the last kRecent, oldest first
  bool operator==(const SourceFaults&) const = default;
};

// The metainfo of the repair, once the start-up has loaded it.
struct MetainfoFacts {
  std::string name;
  std::string infoHash;  // v1, 40 hex digits
  int files = 0;         // pad files not counted
  int64_t bytes = 0;
  int64_t pieceLength = 0;
  bool operator==(const MetainfoFacts&) const = default;
};

// Why a repair or a check failed, as a launcher acts on it.
enum class FailureKind : uint8_t {
  Locked,       // a repair or a check runs on the folder
  Fetch,        // the metainfo could not be fetched
  Metainfo,     // it is no metainfo the repair can use
  Engine,       // the BitTorrent engine could not be set up
  File,         // a file of the installation cannot be read or written
  NoSpace,      // too little free space for the undo journal
  Journal,      // an undo journal in the backup folder is refused (another folder, damaged)
  Backup,       // the backup folder or the journal could not be made
  BadData,      // the sources kept sending data that fails its hash check
  Integration,  // step 5 could not give every file its length
  Interrupted,  // a check stopped by a signal
  Error,        // anything else: an error raised inside the repair
};
// "locked", "fetch", "metainfo", "engine", "file", "no-space", "journal", "backup",
// "bad-data", "integration", "interrupted", "error".
const char* FailureKindName(FailureKind kind);

struct FailureReason {
  FailureReason() = default;
  FailureReason(FailureKind kind, std::string message = {})
      : kind(kind), message(std::move(message)) {}
  static FailureReason Fetch(std::string message, int httpStatus, int curlCode);
  static FailureReason File(std::string message, std::string path);

  FailureKind kind = FailureKind::Error;
  std::string message;  // the reason for a person; the failure's message when it has none
  int httpStatus = 0;   // Fetch: the final HTTP status, 0 when no answer came
  int curlCode = 0;     // Fetch: libcurl's result code
  std::string path;     // File: the file, relative to the installation
  bool operator==(const FailureReason&) const = default;
};

// What became of the undo journal when a repair ended after the download had begun.
enum class RestoreOutcome : uint8_t {
  None,      // nothing of the installation had changed, or the repair succeeded
  Restored,  // every byte is back as before the repair; the journal is gone
  Kept,      // the journal stays (--on-cancel keep, 否): mendwell-cli --rollback replays it
  Failed,    // the restore failed; the journal stays
};
// "restored", "kept", "failed"; "" for None.
const char* RestoreOutcomeName(RestoreOutcome outcome);

struct ProgressState {
  Phase phase = Phase::StartUp;
  TransferFigures transfer;
  FileCounts files;
  // Seconds spent in each phase (index: the phase), the current one up to the reading.
  std::array<double, kPhaseCount> phaseSeconds{};
  double seconds = 0;  // since the repair began
  // The status line shows the transfer figures (the download line), not a step's text.
  bool transferShown = false;
  SourceFaults faults;
  std::optional<MetainfoFacts> metainfo;
  std::optional<FailureReason> failure;  // the first failure
  RestoreOutcome restore = RestoreOutcome::None;
};

class RepairProgress : public Control {
 public:
  using Clock = std::chrono::steady_clock;
  RepairProgress();

  // Moves to a phase and notes the time spent in the last. A final phase stays, except
  // that a failure after the success still counts as a failure.
  void EnterPhase(Phase phase);
  void SetTransfer(const TransferFigures& figures);
  void SetTransferShown(bool shown);
  void SetChecked(int files);
  void SetDamaged(int files);
  void SetBackedUp(int files);
  void SetRepaired(int files);
  // A source sent damaged data: a piece failed (piece), or the source was dropped.
  void AddSourceFault(bool dropped, int piece, const std::string& source);
  void SetMetainfo(const MetainfoFacts& facts);
  // The first failure counts; later ones (a failed clean-up after it) are not its reason.
  void SetFailure(const FailureReason& reason);
  bool HasFailure() const;
  // How the ending settled the journal. Restored puts the figures back as the check found
  // the installation: no file is repaired, the bytes present are those before the download.
  void SetRestore(RestoreOutcome outcome);

  ProgressState Get() const;
  Phase CurrentPhase() const;

 private:
  void Update(const std::function<bool(ProgressState&)>& edit);

  const Clock::time_point start = Clock::now();
  Clock::time_point phaseStart = start;
  ProgressState state;
  int64_t bytesDoneAfterCheck = 0;  // the check's figure, taken when step 3 begins
};

}  // namespace mendwell::ui
