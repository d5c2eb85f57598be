/*
 * Runs one nginx child process per Nginx object, from a prefix folder the object owns. The
 * constructor fills the placeholders of client.conf, writes the standalone or the Debian layout
 * into the prefix, forks, gives up root if it has it, executes nginx and waits for the port to
 * answer. The destructor ends and reaps the child through the pid kept from the fork. Request
 * figures are not counted live: each query reads the prefix's access.log again from its start.
 */
#include "support/Nginx.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/Opentracker.h"
#include "support/Wait.h"

namespace mendwell::test {

namespace fs = std::filesystem;

namespace {

const char* kNginx = "/usr/sbin/nginx";

// Goes on searching behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Each access log line: ... "METHOD path HTTP/1.1" status bytes "referer" "agent".
template <typename Visit>
void ForEachLogEntry(const fs::path& log, Visit visit) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto requestStart = line.find('"');
    // Without a first quote, npos + 1 wraps to 0, so this search is still defined and the check
    // below skips the line.
    const auto requestEnd = line.find("\" ", requestStart + 1);
    if (requestStart == std::string::npos || requestEnd == std::string::npos) continue;
    std::istringstream request(line.substr(requestStart + 1, requestEnd - requestStart - 1));
    std::string method, path;
    request >> method >> path;
    std::istringstream fields(line.substr(requestEnd + 2));
    int status = 0;
    std::int64_t bytes = 0;
    // A line with "GET /files/a HTTP/1.1" 206 512 gives path /files/a, status 206 and 512 bytes; a
    // line without two numbers there is skipped.
    if (fields >> status >> bytes) visit(path, status, bytes);
  }
}

}  // namespace

// Adds to the bits already set and takes none away: a folder of mode 0700 becomes 0755.
void OpenToEveryone(const fs::path& folder) {
  fs::permissions(folder,
                  fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  fs::perm_options::add);
}

Nginx::Nginx(const NginxSite& site, int fixedPort) : port(fixedPort) {
  const fs::path templates = fs::path(MENDWELL_SOURCE_DIR) / "tools/publish/nginx";
  std::string server = ReadFile(templates / "client.conf");
  const std::string listen = "127.0.0.1:" + std::to_string(port);
  const std::pair<std::string, std::string> values[] = {
      {"@LISTEN@", listen},
      {"@SERVER_NAME@", site.serverName},
      {"@METAINFO_PATH@", site.metainfoPath},
      {"@METAINFO_FILE@", fs::absolute(site.metainfoFile).string()},
      {"@FILES_PATH@", site.filesPath},
      {"@INFO_HASH@", site.infoHashHex},
      {"@CLIENT_FOLDER@", fs::absolute(site.clientFolder).lexically_normal().string()},
  };
  for (const auto& [name, value] : values) server = ReplaceAll(server, name, value);
  if (site.layout == NginxSite::Layout::Standalone) {
    WriteFile(prefix.Path() / "client.conf", server);
    WriteFile(prefix.Path() / "nginx.conf", ReadFile(templates / "standalone.conf"));
  } else {
    LayOutDebianSites(server, listen);
  }

  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) throw std::runtime_error("no user nobody");
  OpenToEveryone(prefix.Path());
  // Only root can give the folder away, and only then does the child switch user; otherwise nginx
  // runs as the caller, who owns the prefix already.
  if (::geteuid() == 0 && ::chown(prefix.Str().c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
    throw std::runtime_error("cannot hand the nginx prefix to nobody");

  // With the daemon and the master process off, nginx stays the very process that was forked, so
  // waiting on pid and signalling it reach the server itself.
  const std::vector<std::string> args = {kNginx,
                                         "-p",
                                         prefix.Str() + "/",
                                         "-c",
                                         prefix.Join("nginx.conf"),
                                         "-e",
                                         prefix.Join("error.log"),
                                         "-g",
                                         "daemon off; master_process off;"};
  const std::string output = prefix.Join("output.log");
  pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork for nginx");
  if (pid == 0) {
    // The descriptor closes at exec; only its copies on standard output and standard error stay
    // open in nginx.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    // The groups go first: after setuid the process is no longer root and could not change them.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                             ::setuid(nobody->pw_uid) != 0))
      ::_exit(126);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(kNginx, argv.data());
    ::_exit(127);
  }
  bool exited = false;
  const bool up = WaitUntil(
      [&] {
        int status = 0;
        // An nginx that exits early, over a bad configuration for instance, ends the wait at once
        // instead of using up the 20 seconds. This call also reaps it, so the failure path below
        // must not wait for it again.
        exited = ::waitpid(pid, &status, WNOHANG) == pid;
        return exited || AcceptsConnections(port);
      },
      std::chrono::seconds(20), std::chrono::milliseconds(10));
  // A constructor that throws gets no destructor call, so a child still running has to be killed
  // and reaped here.
  if (!up || exited) {
    if (!exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
    throw std::runtime_error("nginx did not start: " + ReadFile(output) + ErrorLog());
  }
}

void Nginx::LayOutDebianSites(const std::string& server, const std::string& listen) {
  // Debian's own files, as the package installed them; only the paths that need root (the
  // pid, the logs, the user to switch to) move into the prefix.
  const fs::path etc = "/etc/nginx";
  std::string main = ReadFile(etc / "nginx.conf");
  const std::pair<std::string, std::string> moves[] = {
      {"user www-data;", ""},
      {"pid /run/nginx.pid;", "pid nginx.pid;"},
      {"/var/log/nginx/", prefix.Str() + "/"},
      {"/etc/nginx/", prefix.Str() + "/"},
  };
  for (const auto& [from, to] : moves) {
    // A text that is not found stops the start, because nginx would otherwise run with a path or
    // user setting that was meant to be replaced.
    if (main.find(from) == std::string::npos)
      throw std::runtime_error("Debian's nginx.conf has no \"" + from + "\"");
    main = ReplaceAll(main, from, to);
  }
  WriteFile(prefix.Path() / "nginx.conf", main);
  // The rewritten configuration looks below the prefix for what it named under /etc/nginx/, so the
  // file has to be there too.
  fs::copy_file(etc / "mime.types", prefix.Path() / "mime.types");
  fs::create_directories(prefix.Path() / "modules-enabled");
  // Temporary files in the prefix too (Debian keeps them in /var/lib/nginx, root's).
  fs::create_directories(prefix.Path() / "conf.d");
  // Relative paths, which nginx resolves against the folder given with -p.
  WriteFile(prefix.Path() / "conf.d" / "temp-paths.conf",
            "client_body_temp_path body_temp;\nproxy_temp_path proxy_temp;\n"
            "fastcgi_temp_path fastcgi_temp;\nuwsgi_temp_path uwsgi_temp;\n"
            "scgi_temp_path scgi_temp;\n");
  // The default site on the test's port, as it stands on port 80 of a stock installation.
  std::string defaultSite = ReadFile(etc / "sites-available" / "default");
  const std::string defaultListen = "listen 80 default_server;";
  if (defaultSite.find(defaultListen) == std::string::npos ||
      defaultSite.find("server_name _;") == std::string::npos)
    throw std::runtime_error("Debian's default site has no \"" + defaultListen + "\"");
  defaultSite = ReplaceAll(defaultSite, defaultListen, "listen " + listen + " default_server;");
  // The IPv6 line does not match the replacement above and would still ask for port 80, so it is
  // removed.
  defaultSite = ReplaceAll(defaultSite, "listen [::]:80 default_server;", "");
  fs::create_directories(prefix.Path() / "sites-enabled");
  WriteFile(prefix.Path() / "sites-enabled" / "default", defaultSite);
  WriteFile(prefix.Path() / "sites-enabled" / "mendwell-client.conf", server);
}

Nginx::~Nginx() {
  // A pid of -1 must not reach kill, where it means every process the caller may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  // The polling call reaps the child when it ends in time; only after 10 seconds without an exit
  // is it killed and waited for without a limit.
  const bool ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                               std::chrono::seconds(10), std::chrono::milliseconds(10));
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
}

std::string Nginx::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::int64_t Nginx::BodyBytesSent(const std::string& pathPrefix) const {
  std::int64_t total = 0;
  ForEachLogEntry(prefix.Path() / "access.log",
                  [&](const std::string& path, int, std::int64_t bytes) {
                    // Searching backwards from position 0 can only match at the start, so /files/
                    // counts /files/a but not /old/files/a.
                    if (path.rfind(pathPrefix, 0) == 0) total += bytes;
                  });
  return total;
}

int Nginx::RequestsWithStatus(int wanted) const {
  int count = 0;
  ForEachLogEntry(prefix.Path() / "access.log", [&](const std::string&, int status, std::int64_t) {
    count += status == wanted ? 1 : 0;
  });
  return count;
}

std::string Nginx::ErrorLog() const { return ReadFile(prefix.Path() / "error.log"); }

}  // namespace mendwell::test
