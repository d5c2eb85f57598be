/*
 * Picks an alert's log text by its runtime type id, so no cast to the concrete alert is needed.
 */
#include "engine/AlertText.h"

#include <libtorrent/alert_types.hpp>

namespace mendwell {

std::string AlertLogText(const lt::alert& alert, const std::string& torrentName) {
  if (alert.type() == lt::torrent_finished_alert::alert_type)
    return torrentName + ": " + alert.message();
  return alert.message();
}

}  // namespace mendwell
