// The hand-over mark beside the journal (the rule is described with the format in
// UndoJournal.h): encoding, reading, writing it durably, removing it.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "fs/Folder.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell::journal {

inline constexpr const char* kHandOverMarkTempName = "zq5undo.handover.new";

// What is in the mark's place.
struct HandOverMark {
  enum class State : uint8_t {
    None,     // no mark: the installation was never handed over under this journal
    Valid,    // the installation was handed over under seal
    Damaged,  // something stands there but it is no sound mark: handed over, seal unknown
  };
  State state = State::None;
  JournalSeal seal;
};

// The mark's bytes for a seal.
std::string EncodeHandOverMark(const JournalSeal& seal);
// The mark in the open backup folder.
HandOverMark ReadHandOverMark(const Folder& folder);
// Writes the mark for seal as a new file, syncs it, renames it over the old one and syncs
// the folder; false (error says why) when any of it fails.
bool WriteHandOverMark(const Folder& folder, const JournalSeal& seal, std::error_code& error);
// Removes the mark (and a new one a run left half written), synced unless the caller syncs
// the folder itself; true when none is left.
bool RemoveHandOverMark(const Folder& folder, std::error_code& error, bool sync = true);

}  // namespace mendwell::journal
