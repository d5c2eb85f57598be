/*
 * Runs an httplib server whose routes are lambdas that own copies of what they answer with.
 * Binding happens in the constructor and serving in Start(), so Url() is usable in between, for
 * example to build metainfo that names this server. File answers all pass through RespondWithFile.
 * The slow answers watch the shared stopping flag, which the destructor sets before it stops the
 * server and joins the thread. Finished requests are recorded by the logger under a lock.
 */
#include "support/HttpTestServer.h"

#include <fstream>
#include <memory>
#include <stdexcept>

#include "support/Wait.h"

namespace mendwell::test {

// Streams through httplib, which maps a Range header onto offset and length
// (and answers 206); the file is never held whole in memory.
void RespondWithFile(const std::filesystem::path& file, httplib::Response& res) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) {
    res.status = 404;
    return;
  }
  // httplib calls the provider after the handler has returned and keeps it in a std::function,
  // which must be copyable. A stream is not, so it is held by a shared pointer that lives as long
  // as the provider.
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  res.set_content_provider(static_cast<size_t>(size), "application/octet-stream",
                           [in](size_t offset, size_t length, httplib::DataSink& sink) {
                             std::vector<char> buffer(64 * 1024);
                             // The stream is shared by successive calls; a read that ran into the
                             // end of the file leaves its fail bit set, and seekg would then do
                             // nothing.
                             in->clear();
                             in->seekg(static_cast<std::streamoff>(offset));
                             while (length > 0) {
                               // A length of 150000 is sent as 65536, 65536 and 18928 bytes.
                               const size_t want = std::min(length, buffer.size());
                               in->read(buffer.data(), static_cast<std::streamsize>(want));
                               const auto got = static_cast<size_t>(in->gcount());
                               // No bytes although some are still owed, as when the file was cut
                               // after its size was taken: false aborts the answer, where going on
                               // would loop for ever.
                               if (got == 0) return false;
                               if (!sink.write(buffer.data(), got)) return false;
                               length -= got;
                             }
                             return true;
                           });
}

HttpTestServer::HttpTestServer() {
  // libtorrent pipelines requests, which this httplib version drops: one request
  // per connection.
  server.set_keep_alive_max_count(1);
  // Called on the server's threads while a test may be in Requests(), hence the lock.
  server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard guard(recordLock);
    requests.push_back(
        {req.method, req.path, req.get_header_value("User-Agent"), req.get_header_value("Range")});
  });
  port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("HTTP test server cannot bind");
}

HttpTestServer::~HttpTestServer() {
  stopping = true;  // ends stalled answers
  server.stop();
  // Not joinable when Start() was never called. Otherwise the join is required: destroying a
  // joinable std::thread terminates the program, and the thread uses the members.
  if (thread.joinable()) thread.join();
}

void HttpTestServer::ServeFile(const std::string& urlPath, const std::filesystem::path& file) {
  server.Get(urlPath, [file](const httplib::Request&, httplib::Response& res) {
    RespondWithFile(file, res);
  });
}

void HttpTestServer::ServeFolder(const std::string& urlPrefix, const std::filesystem::path& root) {
  server.Get(urlPrefix + "(.+)", [root](const httplib::Request& req, httplib::Response& res) {
    const std::string relative = req.matches[1].str();
    const std::filesystem::path path = std::filesystem::path(relative).lexically_normal();
    // An absolute right-hand side would replace root in root / path: with the prefix "/files/", a
    // request for "/files//etc/hosts" captures "/etc/hosts". The search for ".." also refuses
    // names that merely contain two dots, such as "a..b".
    if (path.is_absolute() || relative.find("..") != std::string::npos) {
      res.status = 404;
      return;
    }
    RespondWithFile(root / path, res);
  });
}

void HttpTestServer::ServeText(const std::string& urlPath, int status, const std::string& body) {
  server.Get(urlPath, [status, body](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/octet-stream");
  });
}

void HttpTestServer::Redirect(const std::string& urlPath, const std::string& location) {
  server.Get(urlPath, [location](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(location);
  });
}

void HttpTestServer::Stall(const std::string& urlPath, std::chrono::milliseconds stallFor) {
  server.Get(urlPath, [this, stallFor](const httplib::Request&, httplib::Response& res) {
    // 1000 bytes are declared but 9 are sent, so the client goes on waiting for the rest; the
    // false at the end then breaks the answer off.
    res.set_content_provider(1000, "application/octet-stream",
                             [this, stallFor](size_t, size_t, httplib::DataSink& sink) {
                               sink.write("d8:announ", 9);
                               WaitUntil([&] { return stopping.load(); }, stallFor,
                                         std::chrono::milliseconds(20));
                               return false;
                             });
  });
}

void HttpTestServer::Trickle(const std::string& urlPath, const std::string& body,
                             std::chrono::milliseconds perByte) {
  server.Get(urlPath, [this, body, perByte](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        body.size(), "application/x-bittorrent",
        [this, body, perByte](size_t offset, size_t, httplib::DataSink& sink) {
          // The wait serves as the delay: it normally times out and yields false, and yields true
          // just when the server is stopping. httplib calls again with the offset moved on by the
          // one byte sent, so 200 bytes at 50 ms each take about 10 s.
          if (WaitUntil([&] { return stopping.load(); }, perByte, std::chrono::milliseconds(10)))
            return false;
          return sink.write(body.data() + offset, 1);
        });
  });
}

void HttpTestServer::Get(const std::string& pattern, httplib::Server::Handler handler) {
  server.Get(pattern, std::move(handler));
}

void HttpTestServer::Start() {
  // listen_after_bind blocks until stop(), so it needs a thread of its own. Register the routes
  // before this: the server's threads read them and this class does not lock them.
  thread = std::thread([this] { server.listen_after_bind(); });
  if (!WaitUntil([&] { return server.is_running(); }, std::chrono::seconds(10)))
    throw std::runtime_error("HTTP test server did not start");
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<RecordedRequest> HttpTestServer::Requests() {
  std::lock_guard guard(recordLock);
  return requests;
}

}  // namespace mendwell::test
