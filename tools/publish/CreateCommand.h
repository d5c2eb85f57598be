// `mendwell-publish create`: writes the metainfo of a client folder.
#pragma once

#include <CLI/CLI.hpp>

#include "publish/MetainfoBuilder.h"

namespace mendwell::publish {

struct CreateArgs {
  MetainfoOptions metainfo;
  std::string output;
  std::string whitelist;  // an opentracker whitelist to add the info-hash to; empty: none
};

CLI::App* AddCreateCommand(CLI::App& app, CreateArgs& args);
// Returns the exit code.
int RunCreate(const CreateArgs& args);

}  // namespace mendwell::publish
