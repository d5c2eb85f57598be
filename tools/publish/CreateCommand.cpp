/*
 * Defines the command line of the create subcommand and runs it. Parsing fills a CreateArgs, which
 * the run turns into builder options; it then checks that its targets can be written, hashes the
 * folder with progress on stderr, writes the metainfo and, if asked, records the info-hash in a
 * whitelist. Results go to stdout, so they stay apart from the progress lines. Failures leave as
 * exceptions, and a normal return is kExitOk.
 */
#include "CreateCommand.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ExitCodes.h"
#include "publish/Platform.h"

namespace mendwell::publish {

namespace fs = std::filesystem;

namespace {

// Adds the info-hash as a line of the whitelist file (made when missing), unless it is there.
void AddToWhitelist(const fs::path& file, const std::string& infoHash) {
  // The whole list is read, extended in memory and replaced by a rename, so its existing lines are
  // kept and a reader does not meet a half-written list.
  std::string text;
  std::error_code ec;
  if (fs::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PublishError(ErrorKind::kOutput, "cannot read " + file.string());
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line == infoHash) return;
  // Without this, a last line that lacks its newline would run together with the new hash and
  // spoil both entries.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += infoHash + "\n";
  WriteFileAtomically(file, std::vector<char>(text.begin(), text.end()));
}

}  // namespace

// The options are bound to the fields of args by reference, so args must outlive the parsing and
// is read by RunCreate after it.
CLI::App* AddCreateCommand(CLI::App& app, CreateArgs& args) {
  CLI::App* create = app.add_subcommand(
      "create",
      "Make the metainfo (.torrent) of a correct client folder. The files lie directly in the\n"
      "installation folder (name \".\"), v1 unless --hybrid; a progress line is shown while\n"
      "hashing.");
  create->add_option("client-folder", args.metainfo.folder, "The correct client folder")
      ->required();
  create->add_option("-o,--output", args.output, "The metainfo file to write")->required();
  create->add_option("--tracker", args.metainfo.trackers,
                     "Tracker announce URL (repeatable; one tier each, in order)");
  create->add_option("--web-seed", args.metainfo.webSeeds,
                     "Web seed URL, e.g. http://host:8080/files/ (repeatable: mirrors, each a "
                     "source of its own; a client goes on from the others when one is down)");
  create->add_option("--piece-size", args.metainfo.pieceSize,
                     "Piece size in bytes: a power of two from 16384 to 67108864 (default: "
                     "chosen by the client's size)");
  // capture_default_str shows in the help what the field holds at this moment, so defaults must be
  // set in args before this call.
  create
      ->add_option("--name", args.metainfo.name,
                   "Torrent name (default \".\": the files lie in the installation folder)")
      ->capture_default_str();
  create->add_flag("--hybrid", args.metainfo.hybrid,
                   "Make a hybrid metainfo: v1 and v2 hashes, with pad files so that every file "
                   "starts on a piece (pad files are never written to an installation)");
  create->add_option("--whitelist", args.whitelist,
                     "Also add the info-hash as a line of this opentracker whitelist file (made "
                     "when missing; a hash already listed is not added again)");
  create->add_option("--comment", args.metainfo.comment, "Comment stored in the metainfo");
  create->add_option("--creator", args.metainfo.creator, "Creator stored in the metainfo")
      ->capture_default_str();
  create->footer(kExitCodesHelp);
  return create;
}

int RunCreate(const CreateArgs& args) {
  MetainfoOptions options = args.metainfo;
  // Made absolute because the folder listing compares excluded files by absolute path.
  const fs::path output = fs::absolute(args.output);
  CheckWritable(output);
  const fs::path whitelist = args.whitelist.empty() ? fs::path() : fs::absolute(args.whitelist);
  // Checked before the hashing as well, so that a bad whitelist path does not surface after a long
  // run with the metainfo already written.
  if (!whitelist.empty()) CheckWritable(whitelist);
  // A metainfo written into the client folder must not describe itself.
  options.excluded = {output, output.string() + ".part", output.string() + ".probe"};
  // The suffixes are the ones WriteFileAtomically and CheckWritable append to a target; they must
  // change together, or a leftover temporary file could be published as part of the client.
  if (!whitelist.empty())
    options.excluded.insert(options.excluded.end(), {whitelist, whitelist.string() + ".part",
                                                     whitelist.string() + ".probe"});

  // No percentage equals -1, so a terminal shows its first call whatever the value. In a log, -1 /
  // 10 truncates to 0, so 0 to 9 % print nothing and the first line comes at 10 % or above.
  int lastPercent = -1;
  const bool terminal = IsTerminal(stderr);
  const Metainfo metainfo = MetainfoBuilder(options).Build([&](int done, int total) {
    // The product is taken in 64 bits: 100 * done would overflow an int beyond about 21 million
    // pieces.
    const int percent = total > 0 ? static_cast<int>(100LL * done / total) : 100;
    // A line per percent on a terminal (redrawn in place), a line per 10 % in a log.
    if (terminal ? percent == lastPercent : percent / 10 == lastPercent / 10) return;
    lastPercent = percent;
    std::cerr << (terminal ? "\r" : "") << "hashing: " << done << "/" << total << " pieces ("
              << percent << "%)" << (terminal ? "" : "\n") << std::flush;
  });
  if (terminal) std::cerr << "\n";
  for (const auto& skipped : metainfo.skipped)
    std::cerr << "skipped (not a regular file): " << skipped << "\n";
  // The metainfo goes first: if writing it throws, no hash is whitelisted for a file that was not
  // written.
  WriteFileAtomically(output, metainfo.bytes);
  std::cout << "wrote " << output.string() << ": " << metainfo.numFiles << " files, "
            << metainfo.totalSize << " bytes, " << metainfo.numPieces << " pieces of "
            << metainfo.pieceSize << " bytes, info-hash " << metainfo.infoHashHex << std::endl;
  if (!whitelist.empty()) {
    AddToWhitelist(whitelist, metainfo.infoHashHex);
    std::cout << "whitelisted " << metainfo.infoHashHex << " in " << whitelist.string()
              << std::endl;
  }
  return kExitOk;
}

}  // namespace mendwell::publish
