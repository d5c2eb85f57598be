// Fetches the metainfo file over HTTP(S) with libcurl.
#pragma once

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
};
bool DownloadTorrentFile(const std::string& url, const std::string& localPath,
                         const DownloadLimits& limits);

}  // namespace mendwell
