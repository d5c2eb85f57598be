// The text an alert leaves in the alert log.
#pragma once

#include <libtorrent/alert.hpp>

#include <string>

namespace mendwell {

// The library's message; for the torrent-finished alert it is preceded by the
// torrent's name and ": ".
std::string AlertLogText(const lt::alert& alert, const std::string& torrentName);

}  // namespace mendwell
