// A real nginx (Debian's) serving one published client with the repository's configuration
// (tools/publish/nginx/client.conf), as a maker would run it: in a prefix folder of its own,
// as the unprivileged user "nobody", on 127.0.0.1 and a given port, in the foreground as one
// process, stopped by its pid. The server block goes inside standalone.conf, or into Debian's
// layout: the installed /etc/nginx/nginx.conf (its paths moved into the prefix) with its
// sites-enabled/ holding Debian's default site (listen default_server; server_name _;) on the
// same port beside the recipe's server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace mendwell::test {

struct NginxSite {
  std::filesystem::path clientFolder;  // must be readable by "nobody", as must the metainfo
  std::filesystem::path metainfoFile;
  std::string infoHashHex;
  std::string metainfoPath = "/stand_zq5.torrent";
  std::string filesPath = "/files/";     // the web seed's path, as given to `create --web-seed`
  std::string serverName = "127.0.0.1";  // the host of the URLs the players are given
  enum class Layout { Standalone, DebianSites } layout = Layout::Standalone;
};

class Nginx {
 public:
  // Starts nginx on 127.0.0.1:port and waits until it accepts connections; throws with its
  // error log when it does not come up within 20 s.
  Nginx(const NginxSite& site, int port);
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  pid_t Pid() const { return pid; }
  std::string Url(const std::string& path) const;
  // Bytes of response bodies sent so far for request paths that begin with the prefix, from the
  // access log.
  std::int64_t BodyBytesSent(const std::string& pathPrefix = "/") const;
  // Requests answered so far with this status, from the access log.
  int RequestsWithStatus(int status) const;
  std::string ErrorLog() const;

 private:
  // nginx.conf, mime.types and sites-enabled/ of Debian's layout in the prefix.
  void LayOutDebianSites(const std::string& server, const std::string& listen);

  TempDir prefix;
  int port = 0;
  pid_t pid = -1;
};

// Lets "nobody" enter a folder that only its owner could (a new temporary folder).
void OpenToEveryone(const std::filesystem::path& folder);

}  // namespace mendwell::test
