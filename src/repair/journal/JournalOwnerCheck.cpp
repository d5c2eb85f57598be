/*
 * Ties a journal to the installation it was written for. The journal is first read and validated
 * against the hand-over mark from the same folder, then the owner in its head is compared with the
 * folder's present identity and, when given, the info-hash. A mismatch replaces the result by a
 * Foreign one without records. The state query at the end opens the journal, runs the same check
 * and keeps only the state.
 */
#include "repair/journal/JournalOwnerCheck.h"

#include "fs/Paths.h"
#include "repair/journal/JournalLocation.h"

namespace mendwell::journal {

JournalContents ReadOwnJournal(const Folder& folder, const File& journal,
                               const std::string& installDir,
                               const std::optional<std::string>& infoHash, bool toSalvage) {
  JournalContents contents = ReadJournal(journal, ReadHandOverMark(folder), toSalvage);
  // Read to salvage: records before the damage, the head (whose owner is checked) first.
  const bool salvaging = toSalvage && contents.state == JournalState::Damaged &&
                         contents.refusal.salvage && contents.refusal.salvage->verifiedEnd > 0;
  // Other states leave here unchanged: they carry no verified head, so there is no owner to
  // compare.
  if (contents.state != JournalState::Sealed && !salvaging) return contents;
  // The empty fallback only fills the field; the comparisons below use device, inode and the
  // infoHash argument itself.
  const std::optional<JournalOwner> here = OwnerOf(installDir, infoHash.value_or(""));
  std::string differs;
  // A folder whose identity cannot be read is refused as well, since nothing then shows that the
  // journal belongs to it.
  if (!here) {
    differs = "the installation folder cannot be looked at";
  } else if (here->device != contents.owner.device || here->inode != contents.owner.inode) {
    differs = "written for another installation folder (device " +
              std::to_string(contents.owner.device) + ", inode " +
              std::to_string(contents.owner.inode) + "; this folder: device " +
              std::to_string(here->device) + ", inode " + std::to_string(here->inode) + ")";
  } else if (infoHash && *infoHash != contents.owner.infoHash) {
    differs = "written for another metainfo (info-hash " +
              (contents.owner.infoHash.empty() ? std::string("none") : contents.owner.infoHash) +
              "; this repair's: " + *infoHash + ")";
  }
  if (differs.empty()) return contents;
  // The owner is known from the head alone: a salvage is refused the same way.
  JournalContents foreign;
  // Built afresh so that no file, folder or data record of another installation reaches the
  // caller; only the owner is kept, to tell whose it is.
  foreign.state = JournalState::Foreign;
  foreign.refusal = {JournalRefusal::Reason::Foreign, 0, std::move(differs)};
  foreign.owner = contents.owner;
  return foreign;
}

}  // namespace mendwell::journal

namespace mendwell {

std::optional<JournalOwner> OwnerOf(const std::string& installDir, const std::string& infoHash) {
  // The folder is known by its volume and file number, not by the text of its path.
  const std::optional<FileIdentity> folder = IdentityOf(installDir);
  if (!folder) return std::nullopt;
  return JournalOwner{infoHash, folder->volume, folder->file};
}

JournalState InspectJournal(const std::string& installDir) {
  journal::OpenedJournal opened = journal::OpenJournalToRead(installDir);
  if (!opened.file.IsOpen()) return opened.refusal;
  // Without an info-hash only the folder is compared, so a journal for another metainfo in this
  // folder still reports Sealed.
  return journal::ReadOwnJournal(opened.folder, opened.file, installDir, std::nullopt).state;
}

}  // namespace mendwell
