// Whose journal it is: a journal is read only for the installation folder (and the
// metainfo) it was written for.
#pragma once

#include <optional>
#include <string>

#include "fs/File.h"
#include "fs/Folder.h"
#include "repair/journal/JournalReader.h"

namespace mendwell::journal {

// Reads the journal of installDir (open, with the hand-over mark in the open backup
// folder) and refuses it as Foreign unless it names that folder (and, with infoHash, that
// metainfo).
JournalContents ReadOwnJournal(const Folder& folder, const File& journal,
                               const std::string& installDir,
                               const std::optional<std::string>& infoHash, bool toSalvage = false);

}  // namespace mendwell::journal
