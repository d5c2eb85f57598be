// Fetches the metainfo file over HTTP(S) with libcurl.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace mendwell {

// GET url and stream the body to localPath. True only for status 200 with the whole
// body written; for any other status the local file is neither created nor changed.
bool DownloadTorrentFile(const std::string& url, const std::string& localPath);

// The largest metainfo the repair fetches and loads: 128 MiB. A client of 500,000 files has
// a v1 metainfo of 35 to 50 MB (its paths and lengths; the piece hashes of 50 GiB in pieces
// of 1 MiB add 1 MB); the limit leaves room for the same client's v1 + v2 metainfo.
inline constexpr int64_t kMaxMetainfoBytes = int64_t{128} << 20;

// Bounds of one download. A server that sends fewer than minBytesPerSecond on average
// over stallSeconds ends the transfer with false, so neither a stalled server nor one
// that trickles a few bytes a second can hold the start-up for long.
struct DownloadLimits {
  long connectTimeoutMs = 1000;
  int connectRetries = 1;
  long stallSeconds = 30;
  long minBytesPerSecond = 1024;
  long maxRedirects = 10;
  // A larger body ends the transfer with false and the partial file is removed, so a wrong
  // or hostile server can neither fill the disk nor the memory.
  int64_t maxBodyBytes = kMaxMetainfoBytes;
};
bool DownloadTorrentFile(const std::string& url, const std::string& localPath,
                         const DownloadLimits& limits);

// What one download came to, and why it failed.
struct DownloadResult {
  bool ok = false;
  bool cancelled = false;  // the caller's stop request ended it
  long httpStatus = 0;     // the final answer's status; 0 when no answer came
  int curlCode = 0;        // libcurl's result (0: the transfer itself went through)
  std::error_code localError = {};  // why the local file could not be written (fs/FileError.h)
  bool tooLarge = false;   // the body passed limits.maxBodyBytes
  // One line for a person: libcurl's error text and code, the HTTP status, or the local
  // write error. Empty on success.
  std::string reason;
};
// Asked about once a second and whenever data moves; true ends the transfer.
using StopRequest = std::function<bool()>;
DownloadResult FetchTorrentFile(const std::string& url, const std::string& localPath,
                                const DownloadLimits& limits, const StopRequest& stop = {});
// The same download with the body kept in memory (at most limits.maxBodyBytes), through an
// anonymous temporary file that is gone with the process: nothing is written anywhere a
// person would see. body holds the whole body only when the result is ok.
DownloadResult FetchTorrentBytes(const std::string& url, std::string& body,
                                 const DownloadLimits& limits, const StopRequest& stop = {});

// The URL as a log line may show it: without a user name or password in it
// ("http://user:secret@host/x" becomes "http://host/x").
std::string UrlWithoutCredentials(const std::string& url);

}  // namespace mendwell
