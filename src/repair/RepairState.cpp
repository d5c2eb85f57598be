#include "repair/RepairState.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/StateNames.h"
#include "fs/FileHelpers.h"

namespace mendwell {

namespace {

std::map<std::string, std::string> MakeStateLabels() {
  std::map<std::string, std::string> labels;
  for (const StateName& state : kStateNames)
    labels.emplace(std::string(state.name), std::string(state.caption));
  return labels;
}

}  // namespace

RepairState::RepairState(ui::Frontend& frontend)
    : frontend(frontend), stateLabels(MakeStateLabels()), freeSpaceQuery(&FreeSpaceOf) {
  window.SetTitle(kWindowTitle);
  window.Resize(kWindowWidth, kCollapsedHeight);
}

RepairState::~RepairState() = default;

void RepairState::StopAndExit(int exitCode) {
  ending.store(true);
  engine.PauseTorrent();
  engine.StopTorrent();
  engine.session.EndSession(kEndWait);
  frontend.EndProcess(exitCode);
  std::fflush(nullptr);  // only if a front end returned from EndProcess
  std::_Exit(exitCode);
}

ui::MessageAnswer RepairState::Message(const std::string& text, ui::MessageButtons buttons,
                                       bool owned) {
  return frontend.ShowMessage(text, kWindowTitle, buttons, owned);
}

std::string RepairState::LastState() const {
  std::lock_guard lock(lastStateMutex);
  return lastState;
}

void RepairState::SetLastState(std::string state) {
  std::lock_guard lock(lastStateMutex);
  lastState = std::move(state);
}

std::string RepairState::StateLabel(const std::string& state) const {
  const auto found = stateLabels.find(state);
  return found == stateLabels.end() ? std::string() : found->second;
}

}  // namespace mendwell
