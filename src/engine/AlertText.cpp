#include "engine/AlertText.h"

namespace mendwell {

namespace {

// The message without the torrent's name where the library puts it: in front ("name: state
// changed to: seeding", "name checked", "name file 3 finished downloading") or, for the
// add, behind ("added torrent: name").
std::string WithoutTorrentName(std::string message, const std::string& name) {
  if (name.empty()) return message;
  if (message.compare(0, name.size(), name) == 0) {
    message.erase(0, name.size());
    if (message.compare(0, 2, ": ") == 0)
      message.erase(0, 2);
    else if (!message.empty() && message[0] == ' ')
      message.erase(0, 1);
    return message;
  }
  const std::string behind = ": " + name;
  if (message.size() > behind.size() &&
      message.compare(message.size() - behind.size(), behind.size(), behind) == 0)
    message.erase(message.size() - behind.size());
  return message;
}

}  // namespace

std::string UrlSeedFailure(const lt::url_seed_alert& alert) {
  const std::string serverSaid = alert.error_message();
  if (!alert.error) return serverSaid;
  return serverSaid.empty() ? alert.error.message() : alert.error.message() + " " + serverSaid;
}

std::string AlertLogText(const lt::alert& alert) {
  std::string text;
  if (const auto* seed = lt::alert_cast<lt::url_seed_alert>(&alert)) {
    const std::string why = UrlSeedFailure(*seed);
    text = std::string("url seed (") + seed->server_url() + ") failed" +
           (why.empty() ? "" : ": " + why);
  } else if (const auto* torrent = dynamic_cast<const lt::torrent_alert*>(&alert)) {
    // An alert of a torrent no more valid begins with " - " in place of the name.
    text = WithoutTorrentName(
        alert.message(), torrent->handle.is_valid() ? torrent->torrent_name() : std::string(" - "));
  } else {
    text = alert.message();
  }
  return kEngineDetailMark + text;
}

}  // namespace mendwell
