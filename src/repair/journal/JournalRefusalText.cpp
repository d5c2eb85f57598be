// A journal's refusal in a sentence of its own (JournalRefusalText in UndoJournal.h).
#include "repair/journal/UndoJournal.h"

#include <string>

namespace mendwell {
namespace {

// The clause starts in lower case and has no full stop, so JournalRefusalText can add to it; None
// gives an empty string.
std::string RefusalReasonText(const JournalRefusal& refusal) {
  using Reason = JournalRefusal::Reason;
  // Ends in a space to run into the verb: offset 4096 gives "the record at byte 4096 is damaged:
  // ...". A negative offset names no record.
  const std::string at =
      refusal.offset >= 0 ? "the record at byte " + std::to_string(refusal.offset) + " " : "";
  switch (refusal.reason) {
    case Reason::None:
      return "";
    case Reason::Unreadable:
      return "it cannot be read: " + refusal.detail;
    case Reason::NotAFile:
      return "a link or something other than a file stands in its place or its folder's";
    case Reason::NotAJournal:
      return "it is no undo journal: " + refusal.detail;
    case Reason::UnsupportedVersion:
      return "it was written in format version " + refusal.detail +
             ", which this program does not read";
    case Reason::Checksum:
      return at + "is " + refusal.detail;
    case Reason::BrokenRule:
      return at + "is damaged: " + refusal.detail;
    case Reason::TornSeal:
      return at + "is a torn seal: " + refusal.detail;
    case Reason::Foreign:
      return "it is not this installation's: " + refusal.detail;
    // Here the offset is where the journal ends, not where a record begins.
    case Reason::CutShort:
      return "it ends at byte " + std::to_string(refusal.offset) + ", " + refusal.detail;
  }
  // Reached only by a value outside the enumerators; without a default, a compiler can warn of a
  // Reason that has no case.
  return "";
}

}  // namespace

std::string JournalRefusalText(const JournalRefusal& refusal) {
  std::string text = RefusalReasonText(refusal);
  // An empty reason means nothing was refused, so the hand-over goes unmentioned even if it is
  // set.
  if (text.empty() || !refusal.handedOver) return text;
  text +=
      "; the installation was handed over to the download under this journal and may "
      "have changed since";
  if (!refusal.salvage) return text;
  // Zero leaves nothing to put back: Replay salvages only when verifiedEnd is above 0.
  if (refusal.salvage->verifiedEnd == 0) return text + "; no record before the damage verifies";
  return text + "; every record before byte " + std::to_string(refusal.salvage->verifiedEnd) +
         " verifies on its own checksum" +
         (refusal.salvage->whole ? " and they hold all the seal covered" : "");
}

}  // namespace mendwell
