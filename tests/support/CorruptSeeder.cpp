/*
 * Sets up a peer that offers a whole torrent but serves chosen pieces with wrong bytes. The
 * constructor copies the client folder, flips one byte in each chosen piece of the copy, and only
 * then seeds it, telling libtorrent that every piece is verified. It returns once a tracker has
 * answered, so a downloader started afterwards can find this peer.
 */
#include "support/CorruptSeeder.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/torrent_status.hpp>

#include <stdexcept>

#include "engine/MetainfoLoader.h"
#include "support/ClientFolder.h"
#include "support/TestSwarm.h"
#include "support/Wait.h"

namespace mendwell::test {

CorruptSeeder::CorruptSeeder(const std::filesystem::path& clientFolder,
                             const std::string& metainfoBytes,
                             const std::function<bool(int piece)>& corrupt) {
  std::filesystem::path source = clientFolder.lexically_normal();
  // A path ending in a slash has an empty filename: "/x/client/" becomes "/x/client", whose last
  // part names the copy.
  if (source.filename().empty()) source = source.parent_path();
  const std::filesystem::path root = folder.Path() / source.filename();
  CopyFolder(source, root);
  WriteFile(folder.Path() / "bad.torrent", metainfoBytes);
  auto loaded = LoadMetainfo(folder.Join("bad.torrent"));
  if (!loaded) throw std::runtime_error("bad peer cannot load the metainfo");
  const lt::torrent_info& info = *loaded->info;
  const lt::file_storage& files = info.files();
  // A "." metainfo keeps its files in the save path; any other name is a folder in it.
  const std::filesystem::path savePath = loaded->name == "." ? root : folder.Path();
  // Paths in a named torrent begin with its name, so under another folder name the flips and the
  // seeding would miss the copied files.
  if (loaded->name != "." && loaded->name != source.filename().string())
    throw std::runtime_error("bad peer: the metainfo is not named after the client folder");

  for (lt::piece_index_t piece : info.piece_range()) {
    const int index = static_cast<int>(piece);
    if (!corrupt(index)) continue;
    // The middle byte of the piece's first slice that is not a pad file.
    for (const lt::file_slice& slice : info.map_block(piece, 0, info.piece_size(piece))) {
      // Pad files are not on disk. For a slice at offset 100 with size 40, byte 120 is flipped;
      // one wrong byte is enough to fail the piece's hash.
      if (slice.size <= 0 || files.pad_file_at(slice.file_index)) continue;
      FlipByte(savePath / files.file_path(slice.file_index), slice.offset + slice.size / 2);
      corruptPieces.push_back(index);
      break;
    }
  }

  session = StartSeederSession(0);
  lt::add_torrent_params params;
  params.ti = loaded->info;
  params.save_path = savePath.string();
  // This replaces the default flags, among them paused and auto_managed, so the torrent starts at
  // once and without a check of its files.
  params.flags = lt::torrent_flags::seed_mode;
  // In seed mode libtorrent hashes a piece when it is first asked for, unless it is marked
  // verified; without this the damage would be noticed before it is sent.
  params.verified_pieces.resize(info.num_pieces(), true);
  handle = session->add_torrent(std::move(params));
  // Without trackers no reply can come, so there is nothing to wait for.
  if (info.trackers().empty()) return;
  bool announced = false;
  WaitUntil(
      [&] {
        std::vector<lt::alert*> alerts;
        session->pop_alerts(&alerts);
        for (auto* alert : alerts)
          if (lt::alert_cast<lt::tracker_reply_alert>(alert)) announced = true;
        return announced;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(10));
  if (!announced) throw std::runtime_error("bad peer did not reach the tracker");
}

// The session ends before any member is destroyed, so the folder still exists while its files are
// closed.
CorruptSeeder::~CorruptSeeder() { session.reset(); }

void CorruptSeeder::Reannounce() {
  // Index -1 means all trackers; the flag skips the minimum interval they ask for.
  handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
}

// Counts payload only, without protocol overhead; the empty flags skip the costlier status fields.
int64_t CorruptSeeder::BytesServed() { return handle.status({}).total_payload_upload; }

}  // namespace mendwell::test
