// The checks InitEnvironment applies to the engine's settings record.
#pragma once

#include "config/RepairConfig.h"

namespace mendwell {

// listenPort below 0 or above 65525 becomes 7991 (the range of eleven ports must
// fit below 65536); a preferredRatio that is not 0 and below 1.0 becomes 1.0.
void ValidateSettings(BtDownloadParam& settings);

// The listen_interfaces text for the port range's first port: all interfaces
// (IPv4 and IPv6) when bindToInterface is empty, else that interface alone.
std::string ListenInterfaces(const std::string& bindToInterface, int port);

}  // namespace mendwell
