/*
 * Builds the help text on an installation's files as one string. File names, defaults and limits
 * come from the constants the program defines for them, so those parts follow a change of the
 * constant. The configuration keys, the journal's name and the command options are typed into the
 * text and have to be edited here by hand.
 */
#include "app/ProgramHelp.h"

#include "config/RepairConfig.h"
#include "fs/InstallFolder.h"
#include "repair/log/RepairLogFile.h"
#include "ui/RateLimits.h"

namespace mendwell {

std::string InstallationFilesHelp() {
  // These are std::string because the chain below starts with a literal, and + needs a string
  // object on one side; from the first sum on, each result is a string again.
  const std::string config = kConfigFileName;
  const std::string backup = kBackupFolderName;
  const std::string log = kRepairLogFileName;
  // Numbers go through std::to_string, since + does not join them to text. The log's size is
  // shifted right by 20 bits to turn bytes into whole MiB: 3145728 would print as 3, and a
  // remainder is dropped.
  return "Files:\n"
         "  DIR/" +
         config +
         "\n"
         "      the configuration, read once and never written; leaves of <root>:\n"
         "      torrentURL, the metainfo's URL (default " +
         kDefaultTorrentUrl +
         ");\n"
         "      torrentSavename, the fetched metainfo's name in DIR while it is loaded\n"
         "      (default " +
         kDefaultTorrentSavename +
         "); infoRefreshInt, milliseconds between two\n"
         "      refreshes (" +
         std::to_string(kMinInfoRefreshInt) + " to " + std::to_string(kMaxInfoRefreshInt) +
         ", default " + std::to_string(kDefaultInfoRefreshInt) +
         "); downloadRateLimit and uploadRateLimit, KiB/s\n"
         "      or with K or M such as 512K or 2M (at most " +
         std::to_string(ui::kMaxRateLimit) +
         "; 0 or absent: no cap);\n"
         "      repairLog, 1 (the default) keeps " +
         log +
         ", 0 writes none. A value\n"
         "      that cannot be used gives way to its default, a file that cannot be read\n"
         "      or parsed to all defaults; the log says which and why.\n"
         "  DIR/" +
         backup +
         "/\n"
         "      the undo journal zq5undo.journal: the bytes a repair changes, kept before\n"
         "      the download writes them. A successful repair deletes it; a cancel\n"
         "      answered No (--on-cancel keep) or a killed repair leaves it, and\n"
         "      mendwell-cli --rollback puts the installation back from it.\n"
         "  DIR/" +
         log +
         "\n"
         "      the support log: every repair, check and rollback appends its lines with\n"
         "      their times (the program and its version, the system, libtorrent, the\n"
         "      settings in use, the metainfo's info-hash, every damaged file, every\n"
         "      message and its answer, the outcome). It keeps the last " +
         std::to_string(RepairLogFile::kKeptBytes >> 20) + " MiB.\n";
}

}  // namespace mendwell
