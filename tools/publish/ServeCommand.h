// `mendwell-publish serve`: serves the metainfo and the files over HTTP and seeds the folder until
// SIGINT or SIGTERM.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace mendwell::publish {

struct ServeArgs {
  std::string folder;
  std::string torrent;
  std::string bind = "127.0.0.1";
  int httpPort = 8080;
  int seedPort = 6881;
  int uploadLimit = 0;
  std::string torrentPath = "/stand_zq5.torrent";
  std::string filesPath;  // empty: the path of the metainfo's first web seed, else "/files/"
  bool seedMode = false;
  bool noSeed = false;
  std::string readyFile;
};

CLI::App* AddServeCommand(CLI::App& app, ServeArgs& args);
// Returns the exit code.
int RunServe(const ServeArgs& args);

}  // namespace mendwell::publish
