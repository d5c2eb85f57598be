#include "config/DownloadTorrentFile.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

#include "config/RepairConfig.h"

namespace mendwell {

namespace {

constexpr long kPieceSize = 10240;

// The local file, opened only when the first byte of a 200 body arrives, so any
// other answer leaves an existing file as it was.
struct BodySink {
  CURL* curl = nullptr;
  std::string path;
  std::FILE* file = nullptr;
  bool failed = false;
  int64_t written = 0;
  int64_t limit = 0;
  bool tooLarge = false;

  bool Open() {
    if (!file) file = std::fopen(path.c_str(), "wb");
    if (!file) failed = true;
    return file != nullptr;
  }
  bool Close() {
    if (!file) return true;
    const bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
  }
};

long ResponseCode(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t bytes = size * count;
  if (ResponseCode(sink->curl) != 200) return bytes;  // body of another answer: dropped
  if (sink->written + static_cast<int64_t>(bytes) > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  if (!sink->Open()) return 0;
  sink->written += static_cast<int64_t>(bytes);
  if (std::fwrite(data, 1, bytes, sink->file) != bytes) {
    sink->failed = true;
    return 0;
  }
  return bytes;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool DownloadTorrentFile(const std::string& url, const std::string& localPath) {
  return DownloadTorrentFile(url, localPath, DownloadLimits{});
}

bool DownloadTorrentFile(const std::string& url, const std::string& localPath,
                         const DownloadLimits& limits) {
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  BodySink sink{curl, localPath};
  sink.limit = limits.maxBodyBytes;
  const std::string userAgent = ExecutableName();
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kPieceSize);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // TLS certificates and host names are verified (libcurl's defaults, kept explicit).
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);

  CURLcode result = CURLE_OK;
  for (int attempt = 0;; ++attempt) {
    result = curl_easy_perform(curl);
    const bool connectFailed =
        result == CURLE_COULDNT_CONNECT ||
        (result == CURLE_OPERATION_TIMEDOUT && ResponseCode(curl) == 0 && !sink.file);
    if (!connectFailed || attempt >= limits.connectRetries) break;
  }
  const long code = ResponseCode(curl);
  curl_easy_cleanup(curl);

  bool ok = result == CURLE_OK && code == 200 && !sink.failed;
  if (ok && !sink.file) ok = sink.Open();  // a 200 with an empty body: an empty file
  if (!sink.Close()) ok = false;
  // A body larger than any metainfo the engine loads is not kept.
  if (sink.tooLarge) std::remove(localPath.c_str());
  return ok;
}

}  // namespace mendwell
