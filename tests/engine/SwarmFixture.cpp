/*
 * Compares a repaired installation with the correct client file by file, and turns the engine's
 * state, polled over time, into a list without repeats. Tests call NoteState in their polls, then
 * match the list with InOrder and print it with Join when that fails.
 */
#include "SwarmFixture.h"
#include "support/SessionFacts.h"

namespace mendwell::test {

bool ClientFolders::InstallMatchesCorrect() const {
  for (const auto& file : DefaultClientLayout()) {
    const std::string want = ReadFile(correct / file.path);
    const std::string have = ReadFile(install / file.path);
    // An empty correct file gives 0 < 0 below, which is false, so a missing copy of it has to be
    // caught here.
    if (!std::filesystem::exists(install / file.path)) return false;
    if (have.size() < want.size() || have.compare(0, want.size(), want) != 0) return false;
  }
  return true;
}

void NoteState(TorrentEngine& engine, std::vector<std::string>& states) {
  const std::string state = SessionFacts(engine.session).StateName();
  if (states.empty() || states.back() != state) states.push_back(state);
}

bool InOrder(const std::vector<std::string>& states, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const auto& state : states)
    if (next < wanted.size() && state == wanted[next]) ++next;
  return next == wanted.size();
}

std::string Join(const std::vector<std::string>& states) {
  std::string text;
  for (const auto& state : states) text += (text.empty() ? "" : " > ") + state;
  return text;
}

}  // namespace mendwell::test
