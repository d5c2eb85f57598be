#include "publish/ClientFileServer.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include <httplib.h>

#include "fs/File.h"
#include "fs/PathText.h"
#include "publish/ByteRanges.h"
#include "publish/HeadFirstServer.h"
#include "publish/Platform.h"
#include "publish/PublishError.h"
#include "publish/RequestPath.h"
#include "publish/TorrentFiles.h"

namespace mendwell::publish {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

// Serves the request's byte ranges of content of this size as checked by PlanByteRanges. False
// when none can be satisfied: the response is then a 416 with the size. The library has parsed
// the Range header into the request before any handler runs and serves exactly the ranges the
// request holds, so they are replaced by the checked ones.
bool PlanRanges(const httplib::Request& request, httplib::Response& response, std::uint64_t size) {
  const RangePlan plan = PlanByteRanges(request.ranges, size);
  auto& ranges = const_cast<httplib::Request&>(request).ranges;
  ranges.clear();
  if (plan.kind == RangePlan::Kind::kUnsatisfiable) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    return false;
  }
  for (const ByteRange& part : plan.parts)
    ranges.emplace_back(static_cast<ssize_t>(part.first), static_cast<ssize_t>(part.last));
  return true;
}

}  // namespace

ClientFileServer::ClientFileServer(ClientFileServerOptions options)
    : options_(std::move(options)) {}

ClientFileServer::~ClientFileServer() { Stop(); }

void ClientFileServer::Start() {
  const auto& prefix = options_.filesPath;
  if (prefix.size() < 2 || prefix.front() != '/' || prefix.back() != '/')
    throw PublishError(ErrorKind::kBadInput,
                       "files path must begin and end with '/', not \"" + prefix + "\"");
  if (options_.torrentPath.size() < 2 || options_.torrentPath.front() != '/' ||
      options_.torrentPath.rfind(prefix, 0) == 0)
    throw PublishError(ErrorKind::kBadInput, "torrent path must begin with '/' and lie outside " +
                                                 prefix + ": \"" + options_.torrentPath + "\"");
  std::error_code ec;
  if (!fs::is_directory(options_.folder, ec))
    throw PublishError(ErrorKind::kBadInput,
                       "client folder not found: " + options_.folder.string());

  std::ifstream in(options_.metainfo, std::ios::binary);
  if (!in)
    throw PublishError(ErrorKind::kBadInput,
                       "cannot read metainfo file: " + options_.metainfo.string());
  metainfoBytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const auto torrent =
      DecodeMetainfo(std::vector<char>(metainfoBytes_.begin(), metainfoBytes_.end()));
  torrentName_ = torrent->name();
  for (const auto& file : ClientFilesOf(*torrent))
    files_[file.relativePath] = {file.relativePath, file.size};

  server_ = std::make_unique<HeadFirstServer>(ConnectionLimits{});
  // Only GET and HEAD: the library would read the body of any other request into memory, of
  // whatever size, before a handler could refuse it.
  server_->set_pre_routing_handler(
      [](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "GET" || request.method == "HEAD")
          return httplib::Server::HandlerResponse::Unhandled;
        response.status = 405;
        response.set_header("Allow", "GET, HEAD");
        return httplib::Server::HandlerResponse::Handled;
      });
  // httplib's default also sets SO_REUSEPORT, which would let a second server share the port
  // silently; a taken port must be an error.
  server_->set_socket_options([](socket_t socket) { AllowAddressReuse(socket); });
  server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.path == options_.torrentPath) {
      if (PlanRanges(request, response, metainfoBytes_.size()))
        response.set_content(metainfoBytes_, "application/x-bittorrent");
      return;
    }
    if (request.path.rfind(options_.filesPath, 0) != 0) {
      response.status = 404;
      return;
    }
    const auto relative = NormalizeRequestPath(request.path.substr(options_.filesPath.size()));
    if (!relative) {
      response.status = 403;
      return;
    }
    const Entry* entry = FindFile(*relative);
    const auto real =
        entry ? ResolveInsideRoot(options_.folder, entry->relativePath) : std::nullopt;
    if (!real) {
      response.status = 404;
      return;
    }
    // Shared by the calls of the response's content provider; a link is never followed.
    std::error_code error;
    auto file = std::make_shared<File>(File::Open(Utf8Of(*real), {}, error));
    const std::optional<int64_t> size = file->IsOpen() ? file->Size(error) : std::nullopt;
    if (!size) {
      response.status = 404;
      return;
    }
    if (!PlanRanges(request, response, static_cast<std::uint64_t>(*size))) return;
    response.set_content_provider(
        static_cast<std::size_t>(*size), "application/octet-stream",
        [this, file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::vector<char> buffer(std::min(length, kChunkSize));
          std::error_code readError;
          const std::optional<size_t> got =
              file->ReadUpTo(static_cast<int64_t>(offset), buffer.data(), buffer.size(), readError);
          if (!got || *got == 0) return false;  // the file shrank while being served
          if (!sink.write(buffer.data(), *got)) return false;
          fileBytesServed_ += static_cast<int64_t>(*got);
          return true;
        });
  });

  const std::string& host = options_.bindAddress;
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(host);
  } else {
    port_ = server_->bind_to_port(host, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0)
    throw PublishError(ErrorKind::kNetwork,
                       "cannot listen for HTTP on " + host + ":" + std::to_string(options_.port));
  server_->WidenListenBacklog();
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // stop() only reaches a server that already runs, so wait for it (bounded).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ClientFileServer::Stop() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  if (server_) server_->Finish();
}

const ClientFileServer::Entry* ClientFileServer::FindFile(const std::string& relative) const {
  if (auto it = files_.find(relative); it != files_.end()) return &it->second;
  // Web seed clients ask for <prefix><torrent name>/<path>.
  const auto slash = relative.find('/');
  if (slash != std::string::npos && relative.compare(0, slash, torrentName_) == 0) {
    if (auto it = files_.find(relative.substr(slash + 1)); it != files_.end()) return &it->second;
  }
  return nullptr;
}

std::string ClientFileServer::UrlOf(const std::string& path) const {
  const std::string& host = options_.bindAddress;
  const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + shownHost + ":" + std::to_string(port_) + path;
}

std::string ClientFileServer::MetainfoUrl() const { return UrlOf(options_.torrentPath); }
std::string ClientFileServer::WebSeedUrl() const { return UrlOf(options_.filesPath); }

}  // namespace mendwell::publish
