// A front end for tests: answers questions from a script and records every box. It can
// hold its answers, and the end of the process, until the test lets them go.
#pragma once

#include <chrono>
#include <condition_variable>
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
  ui::MessageKind kind;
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

  // While held, a box is recorded at once and answered once released (at most 60 s).
  void HoldAnswers(bool hold) {
    std::lock_guard lock(mutex);
    answersHeld = hold;
    released.notify_all();
  }
  // While held, EndProcess waits to be released; after 60 s it ends with kEndNeverReleased.
  void HoldEnd(bool hold) {
    std::lock_guard lock(mutex);
    endHeld = hold;
    released.notify_all();
  }
  bool EndRequested() const {
    std::lock_guard lock(mutex);
    return endRequested;
  }
  static constexpr int kEndNeverReleased = 3;

  ui::MessageAnswer ShowMessage(const ui::MessageBox& box) override {
    std::unique_lock lock(mutex);
    asked.push_back({box.text, box.caption, box.Buttons(), box.Owned(), box.kind});
    released.wait_for(lock, std::chrono::seconds(60), [this] { return !answersHeld; });
    if (box.Buttons() == ui::MessageButtons::Ok) return ui::MessageAnswer::Ok;
    if (script.empty()) return ui::MessageAnswer::No;
    const ui::MessageAnswer answer = script.front();
    script.pop_front();
    return answer;
  }
  [[noreturn]] void EndProcess(int exitCode) override {
    {
      std::unique_lock lock(mutex);
      endRequested = true;
      if (!released.wait_for(lock, std::chrono::seconds(60), [this] { return !endHeld; }))
        exitCode = kEndNeverReleased;
    }
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }

 private:
  mutable std::mutex mutex;
  std::condition_variable released;
  bool answersHeld = false;
  bool endHeld = false;
  bool endRequested = false;
  std::deque<ui::MessageAnswer> script;
  std::vector<AskedMessage> asked;
};

}  // namespace mendwell::test
