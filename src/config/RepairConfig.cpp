#include "config/RepairConfig.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "fs/File.h"
#include "fs/FileError.h"
#include "fs/FileHelpers.h"
#include "fs/InstallFolder.h"
#include "fs/Paths.h"
#include "fs/System.h"

namespace mendwell {
namespace {

using tinyxml2::XMLElement;

// The text of the first element named name under parent, or nullptr when the parent or
// the element is missing or the element's first child is not text (an empty element).
const char* LeafText(const XMLElement* parent, const char* name) {
  if (!parent) return nullptr;
  const XMLElement* leaf = parent->FirstChildElement(name);
  return leaf ? leaf->GetText() : nullptr;
}

void ReadInt(const XMLElement* parent, const char* name, int& value, int fallback) {
  const char* text = LeafText(parent, name);
  value = text ? std::atoi(text) : fallback;
}

void ReadBool(const XMLElement* parent, const char* name, bool& value, bool fallback) {
  const char* text = LeafText(parent, name);
  value = text ? std::atoi(text) != 0 : fallback;
}

void ReadFloat(const XMLElement* parent, const char* name, float& value, float fallback) {
  const char* text = LeafText(parent, name);
  value = text ? static_cast<float>(std::atof(text)) : fallback;
}

void ReadString(const XMLElement* parent, const char* name, std::string& value,
                const char* fallback) {
  const char* text = LeafText(parent, name);
  value = text ? text : fallback;
}

// The download target must stay a plain file name inside the installation folder, and may
// name neither the configuration (which the start-up would overwrite and then delete) nor
// the backup folder.
bool IsUsableSavename(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name != kConfigFileName &&
         name != kBackupFolderName && name != kRepairLogFileName;
}

// A cap in KiB/s (see ui::ParseRateLimit in ui/RateLimits.h); absent or empty is no cap, a text
// that is no cap is no cap too, with a warning.
void ReadRateLimit(const XMLElement* root, const char* name, int& value,
                   std::vector<std::string>& warnings) {
  value = 0;
  const char* text = LeafText(root, name);
  if (!text) return;
  if (const auto parsed = ui::ParseRateLimit(text))
    value = *parsed;
  else
    warnings.push_back(BadValueWarning(name, text, "0（不限速）"));
}

// A switch: "1" on, "0" off; absent or empty keeps the default, any other text keeps it too,
// with a warning.
void ReadSwitch(const XMLElement* root, const char* name, bool& value, bool fallback,
                std::vector<std::string>& warnings) {
  value = fallback;
  const char* text = LeafText(root, name);
  if (!text || *text == '\0') return;
  const std::string word = text;
  if (word == "1" || word == "0")
    value = word == "1";
  else
    warnings.push_back(BadValueWarning(name, text, fallback ? "1" : "0"));
}

// Reads every key from the document; a missing group, leaf or text takes the default, so
// one absent element never costs the others their values. With no root, all are defaults.
void ReadKeys(const XMLElement* root, RepairConfig& config) {
  ReadInt(root, "infoRefreshInt", config.infoRefreshInt, kDefaultInfoRefreshInt);
  if (config.infoRefreshInt < kMinInfoRefreshInt || config.infoRefreshInt > kMaxInfoRefreshInt) {
    const int bound = std::clamp(config.infoRefreshInt, kMinInfoRefreshInt, kMaxInfoRefreshInt);
    config.warnings.push_back(
        std::string("配置文件") + kConfigFileName + "中infoRefreshInt的值“" +
        LeafText(root, "infoRefreshInt") + "”超出范围" + std::to_string(kMinInfoRefreshInt) + "～" +
        std::to_string(kMaxInfoRefreshInt) + "，使用" + std::to_string(bound));
    config.infoRefreshInt = bound;
  }
  ReadString(root, "torrentURL", config.torrentURL, kDefaultTorrentUrl);
  ReadString(root, "torrentSavename", config.torrentSavename, kDefaultTorrentSavename);
  if (!IsUsableSavename(config.torrentSavename)) {
    config.warnings.push_back(
        BadValueWarning("torrentSavename", config.torrentSavename, kDefaultTorrentSavename));
    config.torrentSavename = kDefaultTorrentSavename;
  }
  ReadRateLimit(root, "downloadRateLimit", config.rateLimits.downloadRateLimit, config.warnings);
  ReadRateLimit(root, "uploadRateLimit", config.rateLimits.uploadRateLimit, config.warnings);
  ReadSwitch(root, "repairLog", config.repairLog, true, config.warnings);

  const XMLElement* http = root ? root->FirstChildElement("httpServer") : nullptr;
  const HttpServerParam httpDefaults;
  HttpServerParam& server = config.httpServer;
  ReadString(http, "serverIP", server.serverIP, httpDefaults.serverIP.c_str());
  ReadString(http, "loginUser", server.loginUser, httpDefaults.loginUser.c_str());
  ReadString(http, "loginPass", server.loginPass, httpDefaults.loginPass.c_str());
  ReadInt(http, "loginPort", server.loginPort, httpDefaults.loginPort);

  const XMLElement* bt = root ? root->FirstChildElement("btdownloadparam") : nullptr;
  BtDownloadParam& p = config.btdownloadparam;
  ReadBool(bt, "enableIPFilter", p.enableIPFilter, false);
  ReadBool(bt, "enableProtocolEncryption", p.enableProtocolEncryption, false);
  ReadBool(bt, "enableDHT", p.enableDHT, false);
  ReadBool(bt, "enableProxy", p.enableProxy, false);
  ReadBool(bt, "enableCompactStorage", p.enableCompactStorage, false);
  ReadInt(bt, "listenPort", p.listenPort, 7991);
  ReadInt(bt, "maxHalfOpenConnNo", p.maxHalfOpenConnNo, 10);
  ReadInt(bt, "downloadLimit", p.downloadLimit, 204800);
  ReadInt(bt, "uploadLimit", p.uploadLimit, 102400);
  ReadInt(bt, "urlseedWaitRetry", p.urlseedWaitRetry, 10);
  ReadInt(bt, "pollInterval", p.pollInterval, 2);
  ReadInt(bt, "waitRetry", p.waitRetry, 10);
  ReadInt(bt, "uploadSlotsLimit", p.uploadSlotsLimit, 100);
  ReadInt(bt, "handle_MaxConn", p.handle_MaxConn, 1024);
  ReadInt(bt, "handle_MaxUpload", p.handle_MaxUpload, 1024);
  ReadInt(bt, "handle_Sequenced_Download_Threshold", p.handle_Sequenced_Download_Threshold, 15);
  ReadFloat(bt, "downloadRate", p.downloadRate, 204800.0f);
  ReadFloat(bt, "uploadRate", p.uploadRate, 204800.0f);
  ReadFloat(bt, "preferredRatio", p.preferredRatio, 1.0f);
  ReadString(bt, "defaultSavePath", p.defaultSavePath, "./");
  ReadString(bt, "defaultClientName", p.defaultClientName, "tovik5client/0.13.0.0");
  ReadString(bt, "logLevel", p.logLevel, "other");
  ReadString(bt, "bindToInterface", p.bindToInterface, "null");
}

// Reads the file at path into document and returns its root element; null, with the reason
// in state, when there is no usable root. Only a regular file is read, never through a link
// at its name (a pipe would hold the start-up, a link could lead out of the folder).
const XMLElement* LoadDocument(const std::string& path, tinyxml2::XMLDocument& document,
                               ConfigFileState& state) {
  using Kind = ConfigFileState::Kind;
  std::error_code error;
  const File file = File::Open(path, {}, error);
  if (!file.IsOpen()) {
    const FileFault fault = FaultOf(error);
    state.kind = fault == FileFault::NotFound ? Kind::NotFound
                 : fault == FileFault::LinkInTheWay || fault == FileFault::NotAFile
                     ? Kind::NotAFile
                     : Kind::Unreadable;
    state.error = error;
    return nullptr;
  }
  std::string text;
  if (!file.ReadToEnd(text, error)) {
    state.kind = Kind::Unreadable;
    state.error = error;
    return nullptr;
  }
  if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
    state.kind = Kind::Malformed;
    state.parseError = document.ErrorName();
    state.line = document.ErrorLineNum();
    return nullptr;
  }
  const XMLElement* root = document.FirstChildElement("root");
  state.kind = root ? Kind::Read : Kind::NoRoot;
  return root;
}

// The override of the installation folder, and whether the configuration was made already.
struct InstallDirOverride {
  std::mutex mutex;
  std::string dir;
  bool configCreated = false;
};

InstallDirOverride& Override() {
  static InstallDirOverride instance;
  return instance;
}

// The folder the one configuration loads from; from now on the override is closed.
std::string TakeInstallDir() {
  InstallDirOverride& o = Override();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.configCreated = true;
  return o.dir.empty() ? ExecutableDir() : o.dir;
}

}  // namespace

std::string BadValueWarning(const std::string& key, const std::string& text,
                            const std::string& defaultValue) {
  return std::string("配置文件") + kConfigFileName + "中" + key + "的值“" + text +
         "”无效，使用默认值" + defaultValue;
}

HttpServerParam::HttpServerParam()
    : serverIP("192.168.1.10"), loginUser("patchadmin"), loginPass("305927"), loginPort(21) {}

RepairConfig::RepairConfig(std::string dir) {
  paused = false;
  if (!dir.empty()) exeDir = WithoutTrailingSeparators(AbsolutePath(dir).value_or(dir));
  // The free-space query takes any path on a volume, so on POSIX the installation folder
  // itself stands for the drive root that holds it.
  driveRoot = exeDir;
  configPath = exeDir + kSeparator + kConfigFileName;

  tinyxml2::XMLDocument document;
  const XMLElement* root = exeDir.empty() ? nullptr : LoadDocument(configPath, document, fileState);
  if (exeDir.empty()) fileState.kind = ConfigFileState::Kind::NoFolder;
  ReadKeys(root, *this);
  // Not Windows: the class of every current system.
  osVersionClass = 2;
}

RepairConfig& GetRepairConfig() {
  // Made once, thread-safely, and never destroyed: any thread may end the process with
  // exit() while others still read the configuration.
  static RepairConfig* config = new RepairConfig(TakeInstallDir());
  return *config;
}

void SetInstallDirOverride(const std::string& dir) {
  InstallDirOverride& o = Override();
  std::lock_guard<std::mutex> lock(o.mutex);
  if (!o.configCreated) o.dir = dir;
}

std::string ExecutableDir() {
  const std::string program = ProgramPath();
  if (program.empty()) return std::string();
  return WithoutTrailingSeparators(ParentPath(program));
}

std::string ExecutableName() { return Utf8Of(PathOf(ProgramPath()).stem()); }

}  // namespace mendwell
