// A real opentracker on a free loopback port for the tests' swarms. The Debian
// build only tracks the info-hashes of its whitelist and refuses to run as root,
// so it gets a whitelist and runs as "nobody".
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace mendwell::test {

class Opentracker {
 public:
  // Starts the tracker for these v1 info-hashes (hex) on port (0: a free one) and
  // waits until it accepts connections; throws when it does not come up in 20 s.
  explicit Opentracker(const std::vector<std::string>& infoHashesHex, int port = 0);
  ~Opentracker();
  Opentracker(const Opentracker&) = delete;
  Opentracker& operator=(const Opentracker&) = delete;

  int Port() const { return port; }
  std::string AnnounceUrl() const;

 private:
  TempDir folder;
  int port = 0;
  pid_t pid = -1;
};

// True when something accepts TCP connections on 127.0.0.1:port.
bool AcceptsConnections(int port);

}  // namespace mendwell::test
