// A front end for tests: records every message box, answers from a script and ends
// the process with the code after writing its record to a file, so that a parent
// test can read what a child process showed.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/Frontend.h"

namespace mendwell::test {

struct RecordedBox {
  std::string text;
  std::string caption;
  ui::MessageButtons buttons = ui::MessageButtons::Ok;
  bool owned = false;
  ui::MessageKind kind = ui::MessageKind::Failure;
};

// What a child process left behind: its boxes and reasons in order and its exit code (-999 when
// it wrote none).
struct FrontendRecord {
  std::vector<RecordedBox> boxes;
  std::vector<std::string> reasons;  // what ReportReason was told, in order
  int exitCode = -999;
};

class RecordingFrontend : public ui::Frontend {
 public:
  // recordPath: the file every event is appended to at once ("" for none).
  explicit RecordingFrontend(std::string recordPath = {});

  // Answers for Yes/No boxes, used in order; when they run out, No. OK boxes get Ok.
  void ScriptAnswers(std::vector<ui::MessageAnswer> answers);
  // Replaces the script: called for each box on the showing thread (it may block).
  void SetAnswerer(std::function<ui::MessageAnswer(const RecordedBox&)> answerer);

  ui::MessageAnswer ShowMessage(const ui::MessageBox& box) override;
  void ReportReason(const std::string& line) override;
  // Records the code, flushes the record and stdio, then _Exit(code).
  [[noreturn]] void EndProcess(int exitCode) override;

  std::vector<RecordedBox> Boxes() const;

  static FrontendRecord ReadRecord(const std::string& recordPath);

 private:
  void Append(const std::string& line);

  std::string recordPath;
  mutable std::mutex mutex;
  std::mutex exitMutex;
  std::vector<RecordedBox> boxes;
  std::deque<ui::MessageAnswer> answers;
  std::function<ui::MessageAnswer(const RecordedBox&)> answerer;
};

}  // namespace mendwell::test
