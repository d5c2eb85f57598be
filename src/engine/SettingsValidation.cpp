/*
 * Replaces out-of-range settings with usable values and builds the library's listen text from an
 * address and a port.
 */
#include "engine/SettingsValidation.h"

namespace mendwell {

void ValidateSettings(BtDownloadParam& settings) {
  if (settings.listenPort < 0 || settings.listenPort > 65525) settings.listenPort = 7991;
  if (settings.preferredRatio != 0.0f && settings.preferredRatio < 1.0f)
    settings.preferredRatio = 1.0f;
}

std::string ListenInterfaces(const std::string& bindToInterface, int port) {
  const std::string p = std::to_string(port);
  if (bindToInterface.empty()) return "0.0.0.0:" + p + ",[::]:" + p;
  // A colon means an IPv6 address, which needs brackets to part it from the port: "::1" with 7991
  // becomes "[::1]:7991".
  if (bindToInterface.find(':') != std::string::npos) return "[" + bindToInterface + "]:" + p;
  return bindToInterface + ":" + p;
}

}  // namespace mendwell
