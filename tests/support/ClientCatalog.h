// A metainfo file loaded as the repair loads it, with the catalog of its files in an
// installation, and the engine's check of that installation run to its end.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/CheckVerdict.h"
#include "engine/CheckedBytesSink.h"
#include "engine/TorrentCatalog.h"

namespace mendwell::test {

struct ClientCatalog {
  std::shared_ptr<lt::torrent_info> info;
  std::shared_ptr<const TorrentCatalog> catalog;

  // The check with that many readers, handing bad pieces to sink; null (and a test
  // failure) when it does not end within a minute or fails.
  std::shared_ptr<const CheckVerdict> Check(std::shared_ptr<CheckedBytesSink> sink = nullptr,
                                            int readers = 2) const;
};

// Throws when the file does not load.
ClientCatalog LoadClientCatalog(const std::string& metainfoPath,
                                const std::filesystem::path& install);

}  // namespace mendwell::test
