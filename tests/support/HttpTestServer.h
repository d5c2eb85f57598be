// A cpp-httplib server on a free loopback port (bound at construction, so the
// port is known before routes are registered), run on its own thread after
// Start(). The destructor stops it.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mendwell::test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string userAgent;
  std::string range;
};

// Answers with a file's bytes (200, or 206 for a Range request); 404 when it is no
// regular file. For handlers that serve files on their own terms.
void RespondWithFile(const std::filesystem::path& file, httplib::Response& res);

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // A file's bytes at urlPath (200, or 206 for a Range request).
  void ServeFile(const std::string& urlPath, const std::filesystem::path& file);
  // Files below root at urlPrefix + relative path, with Range support: a web seed.
  // urlPrefix starts and ends with '/'.
  void ServeFolder(const std::string& urlPrefix, const std::filesystem::path& root);
  // A fixed answer: status and body.
  void ServeText(const std::string& urlPath, int status, const std::string& body);
  // A 302 to location.
  void Redirect(const std::string& urlPath, const std::string& location);
  // Sends the first bytes of a 200 answer of declared length, then nothing until
  // the server stops or stallFor has passed.
  void Stall(const std::string& urlPath, std::chrono::milliseconds stallFor);
  // A 200 answer of body, one byte every perByte: a server that trickles. Ends early
  // when the server stops.
  void Trickle(const std::string& urlPath, const std::string& body,
               std::chrono::milliseconds perByte);
  // Any handler (httplib pattern).
  void Get(const std::string& pattern, httplib::Server::Handler handler);

  // Starts serving on its own thread; waits until it runs.
  void Start();
  int Port() const { return port; }
  std::string Url(const std::string& path) const;

  // Every request served so far.
  std::vector<RecordedRequest> Requests();

 private:
  httplib::Server server;
  std::atomic<bool> stopping{false};
  std::thread thread;
  int port = 0;
  std::mutex recordLock;
  std::vector<RecordedRequest> requests;
};

}  // namespace mendwell::test
