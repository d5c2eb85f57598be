/*
 * Reads a session's connection limit while holding the session's own lock.
 */
#include "support/SessionProbe.h"

#include <exception>
#include <mutex>

#include "engine/SessionImpl.h"

namespace mendwell {

int SessionProbe::ConnectionLimit(TorrentSession& session) {
  TorrentSession::Impl& impl = *session.impl;
  std::lock_guard guard(impl.lock);
  if (!impl.Live()) return 0;
  try {
    return impl.Added() ? impl.handle.max_connections() : impl.maxConnections;
  } catch (const std::exception&) {
    // An invalid libtorrent handle throws, which counts as no torrent.
    return 0;
  }
}

}  // namespace mendwell
