// The torrent's empty files: no piece holds a byte of them, so the download never writes
// them. The library creates those that are missing when it looks at the installed files on
// its add, a stat of every file (50,000 on a large client); the engine hands it the
// pieces it has just hashed and tells it not to look, so it creates them itself.
#pragma once

#include <libtorrent/file_storage.hpp>

#include <optional>

#include "engine/CheckVerdict.h"
#include "engine/EngineSnapshot.h"
#include "engine/TorrentCatalog.h"

namespace mendwell {

// False when the torrent has link entries: the library makes those on its look.
bool LibraryNeedNotLook(const lt::file_storage& files);

// Creates each empty file the verdict found missing, with the folders it lacks, as the
// library would (open to everyone, executable for a program, as far as the user's
// file-creation mask allows); never through a link at the file's own name. The first that
// cannot be made, as the library would report it.
std::optional<TorrentFileError> CreateMissingEmptyFiles(const CheckVerdict& verdict,
                                                        const TorrentCatalog& catalog,
                                                        const lt::file_storage& files);

}  // namespace mendwell
