// A front end for tests: answers questions from a script and records every box.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ui/Frontend.h"

namespace mendwell::test {

struct AskedMessage {
  std::string text;
  std::string caption;
  ui::MessageButtons buttons;
  bool owned;
};

class ScriptedFrontend : public ui::Frontend {
 public:
  // Answers given to Yes/No questions in order; No once the script runs out.
  void Script(std::vector<ui::MessageAnswer> answers) {
    std::lock_guard lock(mutex);
    script.assign(answers.begin(), answers.end());
  }
  std::vector<AskedMessage> Asked() const {
    std::lock_guard lock(mutex);
    return asked;
  }

  ui::MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                ui::MessageButtons buttons, bool owned) override {
    std::lock_guard lock(mutex);
    asked.push_back({text, caption, buttons, owned});
    if (buttons == ui::MessageButtons::Ok) return ui::MessageAnswer::Ok;
    if (script.empty()) return ui::MessageAnswer::No;
    const ui::MessageAnswer answer = script.front();
    script.pop_front();
    return answer;
  }
  [[noreturn]] void EndProcess(int exitCode) override {
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }

 private:
  mutable std::mutex mutex;
  std::deque<ui::MessageAnswer> script;
  std::vector<AskedMessage> asked;
};

}  // namespace mendwell::test
