// The log level of the settings record, as the old severity number and as the
// libtorrent 2.0 alert categories that stand for it.
#pragma once

#include <libtorrent/alert.hpp>

#include <string>

namespace mendwell {

// "debug" 0, "warning" 2, "fatal" 4; any other text (compared exactly) 1, info.
int SeverityOfLogLevel(const std::string& logLevel);

// The categories whose alerts reach the log at a severity and above.
lt::alert_category_t LoggedCategories(int severity);

// What the session is asked to queue: the logged categories plus the tracker,
// connection, status, storage, error and peer alerts the engine needs to follow the
// torrent (its state, file errors, the end of its queued writes, damaged data).
lt::alert_category_t SessionAlertMask(lt::alert_category_t logged);

}  // namespace mendwell
