// mendwell-publish: the maker's tool. Makes the metainfo of a correct client folder, serves it and
// the files over HTTP (a web seed) and seeds it.
#include <iostream>

#include <CLI/CLI.hpp>

#include "CreateCommand.h"
#include "ExitCodes.h"
#include "ServeCommand.h"

int main(int argc, char** argv) {
  using namespace mendwell::publish;
  CLI::App app(
      "mendwell-publish: publish a correct game client for repair (metainfo, web seed, "
      "seeder)");
  app.set_version_flag("--version", std::string("mendwell-publish ") + MENDWELL_PUBLISH_VERSION);
  // Exactly one subcommand must be given; none or two end as a ParseError.
  app.require_subcommand(1);
  app.footer(kExitCodesHelp);

  CreateArgs createArgs;
  createArgs.metainfo.creator = std::string("mendwell-publish ") + MENDWELL_PUBLISH_VERSION;
  CLI::App* create = AddCreateCommand(app, createArgs);
  ServeArgs serveArgs;
  CLI::App* serve = AddServeCommand(app, serveArgs);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help and --version. app.exit prints their text and returns 0, so
    // they end as kExitOk, while a real parse error gives kExitUsage.
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }

  try {
    if (create->parsed()) return RunCreate(createArgs);
    if (serve->parsed()) return RunServe(serveArgs);
  } catch (const PublishError& e) {
    std::cerr << "mendwell-publish: " << e.what() << std::endl;
    // The kind of a PublishError picks the exit code, so a caller can tell causes apart; any other
    // std::exception gives kExitFailure.
    return ExitCodeOf(e.Kind());
  } catch (const std::exception& e) {
    std::cerr << "mendwell-publish: " << e.what() << std::endl;
    return kExitFailure;
  }
  return kExitUsage;
}
