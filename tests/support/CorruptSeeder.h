// A bad peer for the tests: a real libtorrent seeding session on loopback that serves
// a copy of the client in which some pieces have a changed byte. The torrent is added
// in seed mode with every piece marked as verified: plain seed mode would hash each
// piece on its first request and stop serving it, this way nothing is checked.
#pragma once

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace mendwell::test {

class CorruptSeeder {
 public:
  // clientFolder holds the correct files of metainfoBytes (a metainfo named "." or
  // after the folder). Every piece for which corrupt(piece) holds gets one byte
  // changed in the copy. Announces to the metainfo's trackers and waits (30 s at
  // most) for the first answer; throws when there is none.
  CorruptSeeder(const std::filesystem::path& clientFolder, const std::string& metainfoBytes,
                const std::function<bool(int piece)>& corrupt);
  ~CorruptSeeder();
  CorruptSeeder(const CorruptSeeder&) = delete;
  CorruptSeeder& operator=(const CorruptSeeder&) = delete;

  // The pieces whose served bytes do not match their hash.
  const std::vector<int>& CorruptPieces() const { return corruptPieces; }
  // Announces again at once, so that it learns of peers that announced since and
  // connects to them.
  void Reannounce();
  // Payload bytes sent to peers so far.
  int64_t BytesServed();

 private:
  TempDir folder;
  std::unique_ptr<lt::session> session;
  lt::torrent_handle handle;
  std::vector<int> corruptPieces;
};

}  // namespace mendwell::test
