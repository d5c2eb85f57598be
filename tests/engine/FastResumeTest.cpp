// Fast-resume data beside the installation is read, but never spares the check.
#include <gtest/gtest.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/write_resume_data.hpp>

#include "SwarmFixture.h"
#include "engine/MetainfoLoader.h"
#include "support/EngineSetup.h"
#include "support/LoopbackSession.h"
#include "support/Metainfo.h"
#include "support/SessionFacts.h"
#include "support/Wait.h"

namespace mendwell::test {
namespace {

// Resume data of a plain session that checked the complete installation.
std::string MatchingResumeData(const std::string& metainfoPath, const std::string& saveDir) {
  // save_resume_data_alert belongs to the storage category. Without it in the mask the second wait
  // below would never see the data.
  lt::session session(
      LoopbackSessionPack("", lt::alert_category::status | lt::alert_category::storage));
  auto loaded = LoadMetainfo(metainfoPath);
  lt::add_torrent_params params;
  params.ti = loaded->info;
  params.save_path = saveDir;
  // By default a torrent is added paused and auto-managed. With both flags cleared it starts
  // checking at once, with no resume call needed.
  params.flags &= ~lt::torrent_flags::auto_managed;
  params.flags &= ~lt::torrent_flags::paused;
  lt::torrent_handle handle = session.add_torrent(std::move(params));
  // Seeding is reached only when every piece has passed its hash, so the data saved next vouches
  // for the whole installation.
  EXPECT_TRUE(WaitUntil([&] { return handle.status({}).state == lt::torrent_status::seeding; }));
  // The call only asks for the data, which arrives later as an alert. save_info_dict puts the info
  // dictionary into it as well.
  handle.save_resume_data(lt::torrent_handle::save_info_dict);
  std::vector<char> buffer;
  // Alert pointers are valid only until the next pop_alerts, so the data is encoded within the
  // same round. An empty buffer means that the alert has not come yet.
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<lt::alert*> alerts;
    session.pop_alerts(&alerts);
    for (auto* alert : alerts)
      if (auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert))
        buffer = lt::write_resume_data_buf(saved->params);
    return !buffer.empty();
  }));
  return {buffer.begin(), buffer.end()};
}

// The path is compared as text, so the caller must build it from the same installation path the
// engine was given.
float ProgressOf(TorrentEngine& engine, const std::filesystem::path& file) {
  for (const auto& [index, entry] : engine.GetFileList(0x100))
    if (entry.path == file.string()) return entry.progress;
  return -1;
}

TEST(FastResume, MatchingDataDoesNotHideACorruptedFile) {
  ClientFolders folders;
  WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, MetainfoOptions{}).bytes);
  // The torrent is named ".", so its fast-resume file is "..fastresume".
  WriteFile(folders.install / "..fastresume",
            MatchingResumeData(folders.metainfoPath, folders.install.string()));
  // The flip has to follow the making of the resume data: with the byte already wrong, the plain
  // session could not reach seeding. Now the data claims a piece that no longer matches its hash.
  FlipByte(folders.install / "data/b.pak", 100);  // same size, other bytes

  TorrentEngine engine;
  InitTestEngine(engine, folders.install.string());
  CheckInstallation(engine, folders.metainfoPath);
  EXPECT_LT(ProgressOf(engine, folders.install / "data/b.pak"), 1.0f);
  EXPECT_EQ(ProgressOf(engine, folders.install / "sound/d.snd"), 1.0f);
  const SessionFacts facts(engine.session);
  // The failed piece is missing from the session's own count too, not only from the file list.
  EXPECT_LT(facts.snapshot.totalDone, facts.snapshot.TotalSize());
}

TEST(FastResume, GarbageIsIgnoredSilently) {
  const std::pair<const char*, std::string> cases[] = {
      {"not bencoded", "hello world"},
      {"empty dictionary", "de"},
      {"empty file", ""},
  };
  // Every case gets its own folders and engine, so neither a file nor an alert of one case can
  // reach the next.
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    ClientFolders folders;
    WriteFile(folders.metainfoPath, MakeMetainfo(folders.correct, MetainfoOptions{}).bytes);
    WriteFile(folders.install / "..fastresume", bytes);
    FlipByte(folders.install / "data/a.pak", 5);
    TorrentEngine engine;
    InitTestEngine(engine, folders.install.string());
    CheckInstallation(engine, folders.metainfoPath);
    // The flipped byte must still be found: unreadable resume data may neither stop the check nor
    // stand in for it.
    EXPECT_LT(ProgressOf(engine, folders.install / "data/a.pak"), 1.0f);
    EXPECT_EQ(ProgressOf(engine, folders.install / "sound/d.snd"), 1.0f);
    for (const AlertLine& line : engine.TakeAlertLog())
      EXPECT_EQ(line.text.find("resume"), std::string::npos) << line.text;
    EXPECT_EQ(ReadFile(folders.install / "..fastresume"), bytes);  // never written
  }
}

}  // namespace
}  // namespace mendwell::test
