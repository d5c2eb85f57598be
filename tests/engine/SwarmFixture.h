// Shared set-up of the engine tests that run against a swarm: a correct client,
// a damaged copy as the installation, and helpers to follow the engine's state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/TorrentEngine.h"
#include "support/ClientFolder.h"
#include "support/TempDir.h"

namespace mendwell::test {

// Folders "correct" (the published client) and "install" (a copy to repair).
struct ClientFolders {
  TempDir temp;
  std::filesystem::path correct = temp.Path() / "correct";
  std::filesystem::path install = temp.Path() / "install";
  std::string metainfoPath = temp.Join("client.torrent");

  ClientFolders() {
    WriteClientFolder(correct, DefaultClientLayout());
    CopyFolder(correct, install);
  }
  // The usual damage: a changed byte, a cut file, a missing file, a longer file.
  void Damage() const {
    FlipByte(install / "data/a.pak", 1000);
    CutFile(install / "data/maps/c.map", 100000);
    std::filesystem::remove(install / "sound/d.snd");
    AppendBytes(install / "readme.txt", 5000);
  }
  // True when every installed file starts with the bytes of its correct copy and
  // has at least its length.
  bool InstallMatchesCorrect() const;
};

// Appends the engine's state name to states unless it repeats the last one.
void NoteState(TorrentEngine& engine, std::vector<std::string>& states);

// True when wanted occurs in states in this order (other states may lie between).
bool InOrder(const std::vector<std::string>& states, const std::vector<std::string>& wanted);

std::string Join(const std::vector<std::string>& states);

}  // namespace mendwell::test
