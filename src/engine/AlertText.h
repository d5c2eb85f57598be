// The text an alert leaves in the alert log: a detail line of the library's, marked as
// the download engine's, without the torrent's name in front (for a metainfo named "."
// the library names the torrent by its 40-character info-hash).
#pragma once

#include <libtorrent/alert.hpp>
#include <libtorrent/alert_types.hpp>

#include <string>

namespace mendwell {

// The mark in front of every detail line of the library's.
inline constexpr const char* kEngineDetailMark = "下载引擎：";

// kEngineDetailMark and the library's message without the torrent's name; a web seed's
// failure as UrlSeedFailure says it.
std::string AlertLogText(const lt::alert& alert);
// Why a web seed failed, in the library's words: its error, or the server's message when
// there is no error (the library's own message then reads "failed: Success").
std::string UrlSeedFailure(const lt::url_seed_alert& alert);

}  // namespace mendwell
