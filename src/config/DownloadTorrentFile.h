// Fetches the metainfo file over HTTP(S) with libcurl.
#pragma once

#include <cstdint>
#include <string>

namespace mendwell {

// GET url and stream the body to localPath. True only for status 200 with the whole
// body written; for any other status the local file is neither created nor changed.
bool DownloadTorrentFile(const std::string& url, const std::string& localPath);

// Bounds of one download. A server that sends fewer than 1 byte per second for
// stallSeconds ends the transfer with false, so a stalled server cannot hang the start-up.
struct DownloadLimits {
  long connectTimeoutMs = 1000;
  int connectRetries = 1;
  long stallSeconds = 30;
  long maxRedirects = 10;
  // The largest metainfo the engine loads (512 MiB). A larger body ends the transfer with
  // false and the partial file is removed, so a wrong or hostile server cannot fill the disk.
  int64_t maxBodyBytes = int64_t{512} << 20;
};
bool DownloadTorrentFile(const std::string& url, const std::string& localPath,
                         const DownloadLimits& limits);

}  // namespace mendwell
