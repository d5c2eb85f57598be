/*
 * Maps the log-level text to a severity and the severity to a mask of alert categories, which
 * SessionAlertMask widens with what the engine needs at any log level.
 */
#include "engine/AlertCategories.h"

namespace mendwell {

int SeverityOfLogLevel(const std::string& logLevel) {
  if (logLevel == "debug") return 0;
  if (logLevel == "warning") return 2;
  if (logLevel == "fatal") return 4;
  return 1;
}

lt::alert_category_t LoggedCategories(int severity) {
  namespace cat = lt::alert_category;
  lt::alert_category_t mask = cat::error;
  // The tests add up: severity 4 logs errors alone, 2 adds performance warnings and storage, and 1
  // also adds status, tracker, port mapping and file progress.
  if (severity <= 2) mask |= cat::performance_warning | cat::storage;
  if (severity <= 1) mask |= cat::status | cat::tracker | cat::port_mapping | cat::file_progress;
  if (severity <= 0)
    mask |= cat::connect | cat::peer | cat::torrent_log | cat::peer_log | cat::session_log;
  return mask;
}

lt::alert_category_t SessionAlertMask(lt::alert_category_t logged) {
  namespace cat = lt::alert_category;
  // peer: the library drops a source that sent damaged data with a peer alert.
  return logged | cat::status | cat::tracker | cat::connect | cat::storage | cat::error | cat::peer;
}

}  // namespace mendwell
