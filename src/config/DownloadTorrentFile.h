// Fetches the metainfo file over HTTP(S) with libcurl.
#pragma once

#include <string>

namespace mendwell {

// GET url and stream the body to localPath. True only for status 200 with the whole
// body written; for any other status the local file is neither created nor changed.
bool DownloadTorrentFile(const std::string& url, const std::string& localPath);

}  // namespace mendwell
