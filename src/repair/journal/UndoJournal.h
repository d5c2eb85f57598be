// The undo journal: one file, installDir/zq5backup/zq5undo.journal, that keeps every byte
// of the installation the repair may change (the plan, JournalPlan.h), sealed before the
// download starts, and puts them back when the repair is undone.
//
// File format (little-endian). The file is a sequence of records:
//
//   offset 0   tag      4 ASCII bytes: "HEAD", "FILE", "FOLD", "DATA" or "SEAL"
//   offset 4   length   u64, bytes of the payload (at most 8 MiB)
//   offset 12  crc      u32, zlib crc32 of bytes 0..11 followed by the payload
//   offset 16  payload
//
//   HEAD  the text "mendwell undo journal 2", a 0 byte, u32 n + n bytes the metainfo's
//         v1 info-hash in hex, u64 device and u64 inode of the installation folder (its
//         FileIdentity: on Windows the volume's serial number and the folder's file id):
//         whose journal it is. The first record, and only there.
//   FILE  u32 id, u8 kind (0 missing, 1 regular, 2 link), u32 attributes, i64 size,
//         u32 n + n bytes relative path, u32 m + m bytes link text.
//         A path's state before the repair (size 0 and no link text unless regular, link
//         text only for a link). The attributes are the platform's (FileAttributes.h): on
//         POSIX the permission bits, at most 07777. Ids count up from 0 in file order; one
//         record per path, and the first one always wins.
//   FOLD  u32 n + n bytes relative path: a folder the repair creates (missing before).
//   DATA  u32 file id, i64 offset, then the bytes the file held at that offset; only
//         for a regular file, inside its recorded size.
//   SEAL  u64 sealed length L (the seal's own offset), u32 crc32 of bytes [0, L).
//
// Paths are relative to the installation, '/'-separated, with no empty, "." or ".." part
// and not inside zq5backup; any other path makes the journal damaged.
//
// Sealing. A run appends its records after the last seal and ends them with a SEAL, then
// syncs its data to the disk; the download starts only after that. So everything up to the last seal
// describes the installation, and anything after it is the torn tail of a run that died
// before its seal (nothing of the installation was written under it): it is ignored and
// cut off by the next write. A journal with no seal is unsealed and is written anew.
// Reading: a record whose crc holds must keep every rule above (a SEAL must carry its own
// offset and the crc of everything before it); one that breaks a rule makes the journal
// damaged, as no torn write makes one. Reading stops at the first bad record (cut short,
// of no known tag, too long, or failing its crc). The bytes after it are then searched for
// a seal written later (right tag and crc, sealed length equal to its offset): if there is
// one, the bad record lies inside a sealed part and the journal is damaged and refused,
// never half used; if not, the bad record starts the torn tail.
// A seal that reached the disk while blocks before it did not (power lost before the sync
// returned) reads as damage: refused rather than risk taking real damage for a torn tail.
//
// The hand-over mark. Reading alone cannot tell a seal torn by a run that died before it
// (nothing of the installation was written: the tail may go) from a seal damaged after the
// download began to write (the installation may have changed: only the journal brings it
// back). A file beside the journal says which: zq5backup/zq5undo.handover, 37 bytes, the
// text "mendwell hand-over 1", a 0 byte, u64 S the offset of the seal the installation was
// handed over under, u32 the crc32 of the journal's bytes [0, S), u32 the crc32 of the
// mark's bytes before it. Step 4 writes it after the seal and before the first byte of the
// installation changes (links replaced, read-only bits lifted, the download): a new file,
// synced, renamed over the old mark, the folder synced. A run that extends a journal
// writes it anew for its own seal. It is deleted after the journal, so a mark alone is a
// leftover of a deletion and goes with the next journal written.
// Reading with a mark, the journal must hold every record up to the seal at S, each one
// verifying, the seal at S with the mark's crc; a torn tail after that seal is still a run
// that never reached the download and is ignored. A journal that breaks or ends before it
// (a flipped byte in its head, a record or the seal, the file cut by one byte, one record
// or all of them) is damaged, refused with its offset and kept, never written anew. A mark
// that cannot be read counts as handed over under an unknown seal: the journal must end
// with a sound seal. Without a mark the rules above stand as they are: nothing was handed
// over under any unsealed part.
// Salvage. When the damage lies at the end of a handed-over journal (no seal follows it),
// every record before the damage verified on its own checksum and the rules: SalvageJournal
// (mendwell-cli --rollback --salvage) replays them. When they end exactly at S with the
// mark's crc, they are every byte the seal covered and the salvage is whole; otherwise what
// the records after the damage held is lost.
//
// A journal names its installation: a repair or a rollback refuses one written for another
// folder (a copy of the installation, or a backup folder copied from one), and a repair
// refuses one written for another metainfo; neither changes anything then.
//
// A run that finds a sealed journal keeps it and appends only what it lacks: file records
// for paths it has none for, and ranges it does not hold, clipped to the size first
// recorded for the file (none for a file first recorded missing or as a link). So the
// journal always describes the installation before the first unfinished repair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "repair/journal/JournalPlan.h"

namespace mendwell {

inline constexpr const char* kJournalFileName = "zq5undo.journal";
inline constexpr const char* kHandOverMarkFileName = "zq5undo.handover";

// installDir + "/zq5backup": the backup folder, whose path is made here only.
std::string BackupFolderPathOf(const std::string& installDir);
// installDir + "/zq5backup/zq5undo.journal".
std::string JournalPathOf(const std::string& installDir);

// Whose journal it is: the metainfo and the installation folder it was written for.
struct JournalOwner {
  std::string infoHash;  // v1 info-hash in hex; empty when the plan named none
  uint64_t device = 0;   // of the installation folder
  uint64_t inode = 0;
  bool operator==(const JournalOwner&) const = default;
};
// The owner a journal of installDir for the metainfo infoHash names; empty when the
// folder cannot be looked at.
std::optional<JournalOwner> OwnerOf(const std::string& installDir, const std::string& infoHash);

// A seal as written: the offset of its SEAL record (the bytes it seals) and their crc32.
struct JournalSeal {
  int64_t offset = 0;
  uint32_t crc = 0;
  bool operator==(const JournalSeal&) const = default;
};

// What is in the journal's place.
enum class JournalState {
  None,      // no journal
  Unsealed,  // never sealed, and never handed over: nothing of the installation was written
  Sealed,    // a valid journal, perhaps with a torn tail after its last seal
  Damaged,   // refused: a bad record inside a sealed part or before the seal it was
             // handed over under, a broken rule, a version this program does not read, a
             // link or a non-file in the journal's or the backup folder's place, unreadable
  Foreign,   // refused: written for another installation folder (or another metainfo)
};

// Why a journal was refused, and where.
struct JournalRefusal {
  enum class Reason : uint8_t {
    None,
    Unreadable,          // it, or its folder, cannot be read
    NotAFile,            // a link or a non-file in the journal's or the folder's place
    NotAJournal,         // it does not begin with a journal's head
    UnsupportedVersion,  // written by a version of the format this program does not read
    Checksum,            // a record inside a sealed part is cut short or fails its crc
    BrokenRule,          // a record breaks a rule of the format
    TornSeal,            // a seal does not seal the bytes before it
    Foreign,             // written for another installation folder or metainfo
    CutShort,            // it ends before the seal the installation was handed over under
  };
  // What of a refused journal can still be put back (see Salvage in the format above).
  struct Salvage {
    int64_t verifiedEnd = 0;  // every record before this byte verifies
    bool whole = false;       // they are all the seal covered: the mark's crc holds
  };
  Reason reason = Reason::None;
  int64_t offset = -1;      // of the record concerned (CutShort: the journal's end); -1: none
  std::string detail;       // the version, the rule, or what differs
  bool handedOver = false;  // the installation was handed over under the journal
  std::optional<Salvage> salvage = std::nullopt;
};
// The refusal in a sentence, e.g. "the record at byte 4096 fails its checksum".
std::string JournalRefusalText(const JournalRefusal& refusal);

JournalState InspectJournal(const std::string& installDir);

enum class JournalWriteStatus {
  Sealed,   // the journal holds every planned byte and is durable
  Refused,  // zq5backup or the journal's name is taken by a link or something else
  Damaged,  // a sealed journal left behind is damaged; nothing was changed
  Foreign,  // a sealed journal left behind belongs to another folder or metainfo
  Failed,   // a read or write failed (a full disk included); failedPath names the file
};
struct JournalWriteResult {
  JournalWriteStatus status = JournalWriteStatus::Failed;
  // Failed: the installed file whose bytes could not be kept, or the journal itself
  // when its own record, seal or sync failed. Refused, Damaged, Foreign: the path refused.
  std::string failedPath;
  JournalRefusal refusal;  // Damaged, Foreign: why
  bool extended = false;   // Sealed: a journal an earlier unfinished repair sealed was kept
  std::error_code error = {};  // Failed: what failed (FileError.h); empty when unknown
  JournalSeal seal = {};       // Sealed: the seal written last
};
// Step 3: creates zq5backup when missing, writes (or extends) the journal with the plan's
// bytes and seals it, naming the plan's installation and metainfo as its owner. Reads the
// installation only. On a failure the journal is cut back to what it held before (removed
// when it held nothing sealed).
JournalWriteResult WriteJournal(const JournalPlan& plan);

// The outcome of a step on installed files; failedPath names the first file it failed on.
struct FileStepResult {
  bool ok = true;
  std::string failedPath;
};
// Step 4, after the seal and before the first byte of the installation changes: writes the
// hand-over mark of seal and makes it durable. False when it cannot be; then
// nothing of the installation may change.
bool MarkHandOver(const std::string& installDir, const JournalSeal& seal);

// After the seal: puts an empty regular file in place of each planned link (the link
// itself is removed, never followed), so that the download writes inside the
// installation.
FileStepResult ReplaceLinksWithFiles(const JournalPlan& plan);

enum class ReplayStatus {
  Restored,   // the installation holds what the journal describes, made durable
  NoJournal,  // no journal, or one never sealed (the installation was not written)
  Damaged,    // refused before anything was changed (see JournalState::Damaged)
  Foreign,    // refused before anything was changed: another folder's journal
  Failed,     // a file could not be put back; failedPath names the first one. The
              // others were restored; replaying again is safe
};
struct ReplayResult {
  ReplayStatus status = ReplayStatus::Failed;
  std::string failedPath;
  JournalRefusal refusal;  // Damaged, Foreign: why; after a salvage: the damage it passed
  bool salvaged = false;   // the records before a damage were replayed (SalvageJournal)
};
// Puts the installation back as the journal describes it: every range at its offset,
// every file at its size and attributes, links as links, files and (empty) folders the repair
// created removed. Validates the whole journal and its owner (the installation folder)
// first. The journal stays.
ReplayResult ReplayJournal(const std::string& installDir);
// For a rollback of a journal left behind: ReplayJournal, then the journal is deleted
// when it was restored (a journal that cannot be deleted stays; replaying it is harmless),
// and the backup folder with it once empty.
ReplayResult RollBackJournal(const std::string& installDir);

// For --rollback --salvage: a journal refused for damage at its end after the hand-over
// (JournalRefusal::salvage) has the records before the damage replayed, then it is
// deleted; any other journal is rolled back (or refused) as RollBackJournal does.
ReplayResult SalvageJournal(const std::string& installDir);

// Removes the journal, then its hand-over mark (never through a link); true when gone.
bool DeleteJournal(const std::string& installDir);

}  // namespace mendwell
