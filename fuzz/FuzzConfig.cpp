// The configuration loader over any file: the input becomes qn_mw_cfg.xml in a
// scratch installation folder and a RepairConfig is read from it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzScratch.h"
#include "config/RepairConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = mendwell::fuzz::ScratchFolder();
  mendwell::fuzz::WriteFile(dir + "/qn_mw_cfg.xml", data, size);
  mendwell::RepairConfig config(dir);
  // Touch every value the program reads later.
  volatile size_t sink = config.torrentURL.size() + config.torrentSavename.size() +
                         config.btdownloadparam.defaultSavePath.size() +
                         config.btdownloadparam.bindToInterface.size() +
                         static_cast<size_t>(config.infoRefreshInt);
  (void)sink;
  return 0;
}
