// Serves the metainfo file and the client's files (as an HTTP web seed with Range support) from a
// client folder. Only the files the metainfo lists are served, each streamed from disk. Byte
// ranges are checked and merged first (see ByteRanges.h). A connection reaches a worker only once
// its whole request head has arrived, within one deadline (see HeadFirstServer.h): idle and slow
// clients do not hold up the others.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mendwell::publish {

class HeadFirstServer;

struct ClientFileServerOptions {
  std::filesystem::path folder;    // the client folder
  std::filesystem::path metainfo;  // the metainfo file of that folder
  std::string torrentPath = "/stand_zq5.torrent";
  std::string filesPath = "/files/";  // web seed prefix; must begin and end with '/'
  std::string bindAddress = "127.0.0.1";
  int port = 0;  // 0: any free port
};

class ClientFileServer {
 public:
  explicit ClientFileServer(ClientFileServerOptions options);
  ~ClientFileServer();
  ClientFileServer(const ClientFileServer&) = delete;
  ClientFileServer& operator=(const ClientFileServer&) = delete;

  // Reads the metainfo, binds and starts serving on a thread of its own.
  // Throws PublishError: kBadInput for a bad metainfo or folder, kNetwork when the port is taken.
  void Start();
  // Stops serving and waits for the serving thread. Safe to call twice.
  void Stop();

  int Port() const { return port_; }
  // Bytes of the client's files sent so far (the web seed's payload).
  std::int64_t FileBytesServed() const { return fileBytesServed_; }
  std::string MetainfoUrl() const;
  std::string WebSeedUrl() const;

 private:
  struct Entry {
    std::string relativePath;
    std::int64_t size;
  };
  std::string UrlOf(const std::string& path) const;
  const Entry* FindFile(const std::string& relative) const;

  ClientFileServerOptions options_;
  std::unique_ptr<HeadFirstServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::string metainfoBytes_;
  std::string torrentName_;  // as the library shows it: a name of "." reads as the info-hash
  std::unordered_map<std::string, Entry> files_;
  std::atomic<std::int64_t> fileBytesServed_{0};
};

}  // namespace mendwell::publish
