#include "config/DownloadTorrentFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "config/RepairConfig.h"
#include "fs/File.h"
#include "fs/Paths.h"

namespace mendwell {

namespace {

constexpr long kPieceSize = 10240;

// Where the body goes: the local file, opened only when the first byte of a 200 body
// arrives, so any other answer leaves an existing file as it was; or, for a body kept in
// memory, an anonymous temporary file read back once whole, so that memory holds the body
// once and only when it is complete (a string grown as bytes arrive would hold up to twice
// the limit while it moves).
struct BodySink {
  CURL* curl = nullptr;
  std::string path;
  std::string* memory = nullptr;  // set: the body ends up here, the local file is not written
  File file;
  int64_t fileEnd = 0;  // bytes written to the file
  bool opened = false;
  bool failed = false;
  int64_t written = 0;
  int64_t limit = 0;
  bool tooLarge = false;
  std::string writeError = {};  // the first local error, for the reason
  std::error_code writeFault;   // and what failed

  bool Open() {
    if (opened) return true;
    std::error_code error;
    file = memory ? File::OpenTemporary(error)
                  : File::Open(path,
                               {.access = FileAccess::Write,
                                .creation = FileCreation::CreateOrTruncate,
                                .links = LinkRule::Follow,
                                .regularOnly = false},
                               error);
    if (!file.IsOpen()) {
      Failed(memory ? "cannot create a temporary file for" : "cannot create", error);
      return false;
    }
    opened = true;
    return true;
  }
  bool Write(const char* data, size_t bytes) {
    std::error_code error;
    if (file.WriteAt(fileEnd, data, bytes, error)) {
      fileEnd += static_cast<int64_t>(bytes);
      return true;
    }
    Failed("cannot write", error);
    return false;
  }
  // The whole body into memory, in one allocation of its size.
  bool TakeIntoMemory() {
    memory->clear();
    if (!file.IsOpen()) return true;  // a 200 with an empty body
    memory->resize(static_cast<size_t>(fileEnd));
    std::error_code error;
    if (file.ReadAt(0, memory->data(), memory->size(), error)) return true;
    memory->clear();
    Failed("cannot read back", error ? error : std::make_error_code(std::errc::io_error));
    return false;
  }
  // Every byte went to the system with its write: closing cannot fail.
  void Close() { file.Close(); }
  void Failed(const char* what, const std::error_code& error) {
    failed = true;
    if (!writeError.empty()) return;
    writeFault = error;
    writeError = std::string(what) + " " + (memory ? std::string("the metainfo") : path) + ": " +
                 error.message();
  }
};

// What the caller stops the transfer with.
struct StopCheck {
  const StopRequest* stop = nullptr;
  bool stopped = false;
};

int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* check = static_cast<StopCheck*>(user);
  if (*check->stop && (*check->stop)()) check->stopped = true;
  return check->stopped ? 1 : 0;
}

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
  return sink->Write(data, bytes) ? bytes : 0;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The reason of a failed transfer, in one line.
std::string FailureReason(CURLcode result, const char* errorText, long status, const BodySink& sink,
                          const DownloadLimits& limits) {
  if (!sink.writeError.empty()) return sink.writeError;
  if (sink.tooLarge)
    return "the answer is larger than the limit of " + std::to_string(limits.maxBodyBytes >> 20) +
           " MiB (" + std::to_string(limits.maxBodyBytes) + " bytes) a metainfo may have";
  if (result != CURLE_OK) {
    const std::string text = errorText[0] ? errorText : curl_easy_strerror(result);
    return text + " (libcurl error " + std::to_string(static_cast<int>(result)) + ")";
  }
  return "the server answered HTTP status " + std::to_string(status);
}

bool ConnectionMade(CURL* curl) {
  curl_off_t connectTime = 0;
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
  return connectTime > 0;
}

DownloadResult Fetch(const std::string& url, BodySink& sink, const DownloadLimits& limits,
                     const StopRequest& stop) {
  DownloadResult outcome;
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) {
    outcome.reason = "libcurl cannot start a transfer";
    return outcome;
  }
  sink.curl = curl;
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
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.minBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kPieceSize);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // TLS certificates and host names are verified (libcurl's defaults, kept explicit).
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The caller's stop request is looked at about once a second, even while nothing moves.
  StopCheck check{&stop};
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStop);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &check);

  CURLcode result = CURLE_OK;
  for (int attempt = 0;; ++attempt) {
    result = curl_easy_perform(curl);
    // Only a connection that was never made is tried again; a server that took the
    // connection and then said nothing has had its whole stall bound.
    const bool connectFailed =
        result == CURLE_COULDNT_CONNECT ||
        (result == CURLE_OPERATION_TIMEDOUT && !ConnectionMade(curl) && !sink.opened);
    if (!connectFailed || attempt >= limits.connectRetries || check.stopped) break;
  }
  const long code = ResponseCode(curl);
  // libcurl refuses a body whose declared length passes the limit before it arrives.
  if (result == CURLE_FILESIZE_EXCEEDED) sink.tooLarge = true;

  bool ok = result == CURLE_OK && code == 200 && !sink.failed;
  if (ok && !sink.opened && !sink.memory) ok = sink.Open();  // a 200, no body: an empty file
  if (ok && sink.memory) ok = sink.TakeIntoMemory();
  sink.Close();
  // A body larger than any metainfo the engine loads is not kept.
  if (sink.tooLarge && !sink.memory) {
    std::error_code ignored;
    RemoveFile(sink.path, ignored);
  }
  if (!ok && sink.memory) sink.memory->clear();

  outcome.ok = ok;
  outcome.cancelled = check.stopped;
  outcome.httpStatus = code;
  outcome.curlCode = static_cast<int>(result);
  outcome.localError = sink.writeFault;
  outcome.tooLarge = sink.tooLarge;
  if (!ok) {
    outcome.reason =
        check.stopped ? std::string("cancelled") : FailureReason(result, error, code, sink, limits);
  }
  curl_easy_cleanup(curl);
  return outcome;
}

}  // namespace

bool DownloadTorrentFile(const std::string& url, const std::string& localPath) {
  return FetchTorrentFile(url, localPath, DownloadLimits{}).ok;
}

bool DownloadTorrentFile(const std::string& url, const std::string& localPath,
                         const DownloadLimits& limits) {
  return FetchTorrentFile(url, localPath, limits).ok;
}

DownloadResult FetchTorrentFile(const std::string& url, const std::string& localPath,
                                const DownloadLimits& limits, const StopRequest& stop) {
  BodySink sink;
  sink.path = localPath;
  return Fetch(url, sink, limits, stop);
}

DownloadResult FetchTorrentBytes(const std::string& url, std::string& body,
                                 const DownloadLimits& limits, const StopRequest& stop) {
  body.clear();
  BodySink sink;
  sink.memory = &body;
  return Fetch(url, sink, limits, stop);
}

std::string UrlWithoutCredentials(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t hostStart = scheme + 3;
  const size_t authorityEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
  const size_t at = url.rfind('@', authorityEnd - 1);
  if (at == std::string::npos || at < hostStart) return url;
  return url.substr(0, hostStart) + url.substr(at + 1);
}

}  // namespace mendwell
