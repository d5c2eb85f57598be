// The one process-wide configuration: "qn_mw_cfg.xml" next to the executable (or in
// the folder given by --install-dir), read once with tinyxml2, never written.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "ui/RateLimits.h"

namespace mendwell {

// BitTorrent settings record. A new record holds the engine's initial values.
struct BtDownloadParam {
  bool enableIPFilter = false;
  bool enableProtocolEncryption = false;
  bool enableDHT = false;
  bool enableProxy = false;
  bool enableCompactStorage = false;
  int listenPort = 7991;
  int maxHalfOpenConnNo = 10;
  int downloadLimit = 10240;
  int uploadLimit = 10240;
  int urlseedWaitRetry = 10;
  int pollInterval = 2;
  int waitRetry = 5;
  int uploadSlotsLimit = 100;
  int handle_MaxConn = 1024;
  int handle_MaxUpload = 1024;
  int handle_Sequenced_Download_Threshold = 15;
  float downloadRate = 10240.0f;
  float uploadRate = 1024.0f;
  float preferredRatio = 1.0f;
  std::string defaultSavePath = "./";
  std::string defaultClientName = "tovik5client/0.13.0.0";
  std::string logLevel = "other";
  std::string bindToInterface;
};

// The patch server's login record; read and kept, used by nothing in the repair.
struct HttpServerParam {
  std::string serverIP;
  std::string loginUser;
  std::string loginPass;  // a setting; never logged or shown
  int loginPort = 21;
  HttpServerParam();
};

// Configuration defaults: the values every key takes when the file does not say otherwise.
inline constexpr int kDefaultInfoRefreshInt = 200;
// The refresh pace the window can keep: a faster one is a busy loop, a slower one holds
// the integration and the exit back for minutes.
inline constexpr int kMinInfoRefreshInt = 50;
inline constexpr int kMaxInfoRefreshInt = 10000;
// Loopback, so that an installation without a configuration never reaches out to a guessed host.
inline constexpr const char* kDefaultTorrentUrl = "http://127.0.0.1/stand_zq5.torrent";
inline constexpr const char* kDefaultTorrentSavename = "tmpTorrent.torrent";

// What became of the configuration file at load. Every state but Read leaves every key
// at its default.
struct ConfigFileState {
  enum class Kind : uint8_t {
    NoFolder,    // the installation folder is not known: there is no file to look for
    NotFound,    // no file of that name
    Read,        // read and parsed
    NotAFile,    // a link, folder or other non-file has its name: never read through
    Unreadable,  // it exists but cannot be opened or read: error
    Malformed,   // not well-formed XML: parseError at line
    NoRoot,      // well-formed, but without the element root
  };
  Kind kind = Kind::NotFound;
  std::error_code error = {};  // Unreadable: what failed (fs/FileError.h)
  std::string parseError;      // Malformed: the XML reader's name of the error
  int line = 0;                // Malformed: the line it was found on (0 when unknown)
};

class RepairConfig {
 public:
  // Derives the paths from exeDir and loads exeDir/qn_mw_cfg.xml (defaults when it
  // is missing, unreadable or malformed: fileState says which).
  explicit RepairConfig(std::string exeDir);

  std::string GetExeDir() const { return exeDir; }
  std::string GetDriveRoot() const { return driveRoot; }
  std::string GetTorrentUrl() const { return torrentURL; }
  std::string GetTorrentSavename() const { return torrentSavename; }

  std::string configPath;
  std::string driveRoot;  // the volume that holds exeDir, for the free-space query
  std::string exeDir;     // installation folder, no trailing separator
  int infoRefreshInt = 200;
  std::string torrentURL;
  std::string torrentSavename;
  BtDownloadParam btdownloadparam;
  std::atomic<bool> paused{false};  // written by the pause command, read by the refresh
  HttpServerParam httpServer;
  int osVersionClass = 2;
  // downloadRateLimit and uploadRateLimit, leaves of root.
  ui::RateLimits rateLimits;
  // repairLog, a leaf of root: 1 (the default) keeps zq5repair.log, 0 writes none.
  bool repairLog = true;
  // Whether the file was found and read, and why not.
  ConfigFileState fileState;
  // One line for each key whose text was not usable and gave way to the default; the
  // start-up puts them on the log page.
  std::vector<std::string> warnings;
};

// The log page's line for a key whose text is not usable: the key, the text, the default.
std::string BadValueWarning(const std::string& key, const std::string& text,
                            const std::string& defaultValue);

// The one RepairConfig, constructed and loaded on first use.
RepairConfig& GetRepairConfig();
// Makes the next first use of GetRepairConfig load from dir instead of the
// executable's folder (--install-dir). Has no effect once the config exists.
void SetInstallDirOverride(const std::string& dir);
// The folder of the running executable, without a trailing separator ("" on failure).
std::string ExecutableDir();
// The running executable's file name without its extension (the HTTP user agent).
std::string ExecutableName();

}  // namespace mendwell
