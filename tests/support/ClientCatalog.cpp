/*
 * Loads a metainfo, builds from it the catalog of its files in one installation, and runs a
 * PieceCheck over that pair, blocking until the check ends.
 */
#include "support/ClientCatalog.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/MetainfoLoader.h"
#include "engine/PieceCheck.h"
#include "support/Wait.h"

namespace mendwell::test {

ClientCatalog LoadClientCatalog(const std::string& metainfoPath,
                                const std::filesystem::path& install) {
  auto loaded = LoadMetainfo(metainfoPath);
  if (!loaded) throw std::runtime_error("the test metainfo " + metainfoPath + " does not load");
  return {loaded->info,
          TorrentCatalog::Build(*loaded->info, loaded->name, loaded->recordPrefix, install.string())};
}

std::shared_ptr<const CheckVerdict> ClientCatalog::Check(std::shared_ptr<CheckedBytesSink> sink,
                                                         int readers) const {
  PieceCheck check(info, catalog, readers, std::move(sink));
  check.Start();
  // EXPECT and not ASSERT, since gtest's fatal assertions only compile in functions returning
  // void; after a timeout the lines below still run.
  EXPECT_TRUE(WaitUntil([&] { return check.Done(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(check.Failure());
  return check.Verdict();
}

}  // namespace mendwell::test
