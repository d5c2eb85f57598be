/*
 * Gives the tests three outside views of the publisher: as a child process, over loopback sockets
 * and through a libtorrent session. A child is forked with its output going to files and is reaped
 * by Wait or else by the destructor. The socket helpers share ConnectLoopback and write HTTP by
 * hand, so unfinished requests can be sent too. Both download helpers run one client loop and
 * differ in the condition that ends it. Waits for children, downloads and ready files poll against
 * a steady-clock deadline, which changes of the wall clock do not move.
 */
#include "publish/PublishFixtures.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bdecode.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include "publish/TorrentFiles.h"
#include "support/KeyValues.h"
#include "support/LoopbackSession.h"

namespace mendwell::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Waits for a child for at most the timeout; kills it (by pid) when it overstays.
int WaitChild(pid_t pid, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  while (Clock::now() < deadline) {
    // WNOHANG returns 0 at once while the child still runs, so the loop gets back to its deadline;
    // a blocking wait could hang the whole test run.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // A normal exit gives 0 to 255. Death by a signal gives 128 plus its number, as shells report
    // it: SIGTERM (15) comes back as 143.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // The blocking wait after SIGKILL has reaped the child, so no zombie stays behind. No exit code
  // or signal result is negative, which keeps -1 unambiguous.
  return -1;
}

// args[0] must be a path, since execv does not search PATH. With files instead of pipes the child
// cannot block on a full pipe that nobody reads. When the exec fails the child ends with 127,
// through _exit, so the parent's exit handlers and buffered output are not run or flushed twice.
// The caller has to reap the returned pid.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

std::string PublishBinary() {
  return std::string(MENDWELL_BINARY_DIR) + "/tools/publish/mendwell-publish";
}

}  // namespace

int ConnectLoopback(int port) {
  // Close-on-exec keeps a publisher spawned later from inheriting the socket; an inherited copy
  // would hold the connection open after the test closes its own.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

StalledConnection::StalledConnection(int port, const std::string& sent)
    : fd_(ConnectLoopback(port)) {
  // An empty string leaves the connection silent, as a client that connects and asks for nothing.
  if (fd_ >= 0 && !sent.empty()) Send(sent);
}

StalledConnection::~StalledConnection() {
  if (fd_ >= 0) ::close(fd_);
}

// Does not block: a full socket buffer gives false, and so does a partial send, whose first bytes
// have still gone out. MSG_NOSIGNAL turns a write to a closed connection into an error instead of
// a SIGPIPE that would end the test process.
bool StalledConnection::Send(const std::string& bytes) const {
  return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(bytes.size());
}

bool StalledConnection::ClosedByServer() const {
  // Reads what the server sent; closed when the end of the stream or an error follows.
  char buffer[4096];
  for (;;) {
    // Received bytes are dropped, because an answer may stand in front of the end of the stream,
    // which shows as 0.
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0) return true;
    // Having no data right now means the connection is still open; another error, such as a reset,
    // counts as closed.
    if (got < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

std::string SampleBytes(std::size_t size, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so a failure can be repeated with
  // the same bytes on another machine.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

std::map<std::string, std::string> WriteSampleClient(const fs::path& folder) {
  // The odd sizes make files end inside a piece: with 32 KiB pieces, data/big.pak is 64 pieces
  // long plus 5 bytes. The sum is 2,474,392 bytes, and the upload limit test needs it to stay
  // above 2 MiB.
  const std::map<std::string, std::string> files = {
      {"client.exe", SampleBytes(300 * 1024 + 17, 1)},
      {"data/big.pak", SampleBytes(2 * 1024 * 1024 + 5, 2)},
      {"data/empty.cfg", ""},
      {"data/maps/one.map", SampleBytes(70000, 3)},
      {"readme.txt", "a plain text file\n"},
  };
  for (const auto& [path, bytes] : files) WriteFile(folder / path, bytes);
  return files;
}

namespace {

// Runs a plain client on the torrent until done() says so or the timeout has passed; true when
// done() said so.
bool RunPlainClient(const fs::path& metainfo, const fs::path& savePath,
                    std::chrono::seconds timeout,
                    const std::function<bool(const lt::torrent_status&)>& done, std::string* log) {
  lt::settings_pack settings =
      LoopbackSessionPack("127.0.0.1:0", lt::alert_category::error | lt::alert_category::tracker |
                                             lt::alert_category::status | lt::alert_category::peer);
  // Peers on loopback share one address, and libtorrent by default keeps a single connection per
  // address.
  settings.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
  lt::session session(settings);
  lt::add_torrent_params atp;
  atp.ti = std::make_shared<lt::torrent_info>(metainfo.string());
  atp.save_path = savePath.string();
  // Both flags are set by default; with them cleared the torrent starts at once and is not held
  // back by libtorrent's queue.
  atp.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
  const lt::torrent_handle handle = session.add_torrent(std::move(atp));
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Returns early when an alert arrives, so done() is asked about every 100 ms even in a quiet
    // session.
    session.wait_for_alert(std::chrono::milliseconds(100));
    std::vector<lt::alert*> alerts;
    // The session owns the alerts and may free them at the next pop_alerts, hence their text is
    // copied into the log right away.
    session.pop_alerts(&alerts);
    if (log)
      for (lt::alert* a : alerts) *log += a->message() + "\n";
    if (done(handle.status())) return true;
  }
  return false;
}

}  // namespace

bool DownloadWithPlainClient(const fs::path& metainfo, const fs::path& savePath,
                             std::chrono::seconds timeout, std::string* log) {
  return RunPlainClient(
      metainfo, savePath, timeout, [](const lt::torrent_status& s) { return s.is_seeding; }, log);
}

PlainDownloadWindow ReceiveDuring(const fs::path& metainfo, const fs::path& savePath,
                                  std::chrono::seconds window, std::chrono::seconds timeout) {
  PlainDownloadWindow result;
  Clock::time_point firstByte;
  // The return value is not needed: the lambda stores the state at each poll, so after a timeout
  // result holds the last one seen. The timeout counts from the client's start and covers the
  // window too.
  RunPlainClient(
      metainfo, savePath, timeout,
      [&](const lt::torrent_status& s) {
        result.received = s.total_payload_download;
        result.finished = s.is_seeding;
        // A download that completes between two polls counts as started as well. firstByte is set
        // once, and the check of result.started below keeps it from being read earlier.
        if (!result.started && (s.total_payload_download > 0 || s.is_seeding)) {
          result.started = true;
          firstByte = Clock::now();
        }
        return result.started && Clock::now() - firstByte >= window;
      },
      nullptr);
  return result;
}

std::map<std::string, std::string> ReadDownloadedFiles(const fs::path& metainfo,
                                                       const fs::path& savePath) {
  const auto torrent = publish::LoadMetainfo(metainfo.string());
  std::map<std::string, std::string> result;
  // Keys are relative client paths, as in the map from WriteSampleClient, so tests can compare the
  // two directly.
  for (const auto& file : publish::ClientFilesOf(*torrent))
    result[file.relativePath] = ReadFile(torrent->files().file_path(file.index, savePath.string()));
  return result;
}

RawResponse RawExchange(int port, const std::vector<std::string>& pieces,
                        std::chrono::milliseconds pause) {
  RawResponse response;
  const int fd = ConnectLoopback(port);
  // A failed connection, like an answer without a complete header, leaves status 0 and empty
  // strings.
  if (fd < 0) return response;
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(pause);
    ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
  }
  std::string raw;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // Ends on a close, an error or the receive timeout; what arrived until then is still parsed.
    if (got <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos || raw.size() < 12) return response;
  // In "HTTP/1.1 206 Partial Content" the code sits at offsets 9 to 11, hence the minimum of 12
  // bytes above.
  response.status = std::stoi(raw.substr(9, 3));
  response.headers = raw.substr(0, end);
  response.body = raw.substr(end + 4);
  return response;
}

RawResponse RawRequest(int port, const std::string& method, const std::string& target,
                       const std::string& extraHeaders) {
  // RawExchange reads until the server closes, so without "Connection: close" a kept-alive
  // connection would cost the full receive timeout. Each line in extraHeaders has to bring its own
  // CRLF.
  return RawExchange(port, {method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                            extraHeaders + "Connection: close\r\n\r\n"});
}

std::vector<std::string> PeersFromTracker(int trackerPort, const std::string& infoHashHex) {
  std::string hash;
  // The info-hash travels as raw bytes, percent-encoded one by one: "ab12" becomes "%ab%12".
  for (std::size_t i = 0; i + 1 < infoHashHex.size(); i += 2)
    hash += "%" + infoHashHex.substr(i, 2);
  httplib::Client client("127.0.0.1", trackerPort);
  client.set_read_timeout(10, 0);
  const auto response = client.Get("/announce?info_hash=" + hash +
                                   "&peer_id=-MW0000-000000000000&port=9&uploaded=0"
                                   "&downloaded=0&left=1&compact=1&numwant=200");
  std::vector<std::string> peers;
  if (!response || response->status != 200) return peers;
  lt::error_code ec;
  const lt::bdecode_node answer = lt::bdecode(response->body, ec);
  if (ec || answer.type() != lt::bdecode_node::dict_t) return peers;
  const std::string compact(answer.dict_find_string_value("peers"));
  for (std::size_t i = 0; i + 6 <= compact.size(); i += 6) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(compact[i + k]); };
    peers.push_back(std::to_string(byte(0)) + "." + std::to_string(byte(1)) + "." +
                    std::to_string(byte(2)) + "." + std::to_string(byte(3)) + ":" +
                    std::to_string(byte(4) * 256 + byte(5)));
  }
  return peers;
}

PublishProcess::PublishProcess(const std::vector<std::string>& args, const TempDir& scratch) {
  // Numbers the output files, so processes that share a scratch folder do not overwrite each
  // other's output.
  static std::atomic<int> counter{0};
  const std::string tag = std::to_string(counter++);
  out_ = scratch.Path() / ("publish-" + tag + ".out");
  err_ = scratch.Path() / ("publish-" + tag + ".err");
  std::vector<std::string> argv = {PublishBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = Spawn(argv, out_, err_);
}

PublishProcess::~PublishProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void PublishProcess::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

int PublishProcess::Wait(std::chrono::seconds timeout) {
  const int code = WaitChild(pid_, timeout);
  // The child is reaped and its pid may be reused, so it is forgotten here; Signal and the
  // destructor then do nothing.
  pid_ = -1;
  return code;
}

std::string PublishProcess::Stdout() const { return ReadFile(out_); }
std::string PublishProcess::Stderr() const { return ReadFile(err_); }

std::map<std::string, std::string> WaitForReadyFile(const fs::path& file) {
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  while (!fs::exists(file) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return ReadKeyValues(file);
}

RunResult RunPublish(const std::vector<std::string>& args, std::chrono::seconds timeout) {
  // Declared before the process and so destroyed after it: the output files outlast the child that
  // writes them.
  TempDir scratch;
  PublishProcess process(args, scratch);
  RunResult result;
  // The wait comes first, because the output is complete only once the child has ended.
  result.exitCode = process.Wait(timeout);
  result.out = process.Stdout();
  result.err = process.Stderr();
  return result;
}

}  // namespace mendwell::test
