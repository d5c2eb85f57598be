// Inside of TorrentSession: the library session, the one torrent and what the
// engine follows of it. Every member is guarded by `lock`.
#pragma once

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/StateTracker.h"
#include "engine/TorrentCatalog.h"
#include "engine/TorrentEngine.h"

namespace mendwell {

struct TorrentSession::Impl {
  Impl();

  std::mutex lock;
  lt::session session;
  lt::torrent_handle handle;
  bool live = false;  // a torrent was added and not removed
  std::shared_ptr<const TorrentCatalog> catalog;
  StateTracker tracker;
  lt::alert_category_t logged{};          // categories whose texts reach the log
  std::optional<std::string> pendingLog;  // text of the last alert drained

  // The following expect `lock` held.
  bool Live() const { return live && handle.is_valid(); }
  // Drains the session's alert queue: follows tracker and peer events, keeps the
  // last logged text, and lowers the connection limit when the torrent finishes.
  void PumpAlerts();
  struct State {
    std::string name;
    bool checkOver = false;
  };
  State CurrentState();
};

}  // namespace mendwell
