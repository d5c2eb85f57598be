/*
 * Each message box, reason and exit code becomes one tab-separated line in the record file, and
 * ReadRecord turns such a file back into a FrontendRecord. Escaping keeps tabs and line breaks
 * inside a text from splitting a line, so Escape and Unescape must stay exact inverses. Answers
 * come from the answerer if one is set, else from the scripted queue, else from a default.
 */
#include "support/RecordingFrontend.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

namespace mendwell::test {

namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Works in one pass from the left, so an escaped backslash followed by the letter n gives those
// two characters and not a line break. A lone backslash at the end is kept.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
  }
  return out;
}

// Keeps empty fields, since n tabs give n + 1 fields: an empty reason still yields the two fields
// ReadRecord asks for.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (c == '\t') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

}  // namespace

RecordingFrontend::RecordingFrontend(std::string recordPath) : recordPath(std::move(recordPath)) {}

void RecordingFrontend::ScriptAnswers(std::vector<ui::MessageAnswer> script) {
  std::lock_guard lock(mutex);
  answers.assign(script.begin(), script.end());
}

void RecordingFrontend::SetAnswerer(std::function<ui::MessageAnswer(const RecordedBox&)> fn) {
  std::lock_guard lock(mutex);
  answerer = std::move(fn);
}

// The caller holds the mutex, which keeps lines whole and in order. Opening and closing the file
// for each line leaves nothing in a buffer that a sudden end of the process would lose.
void RecordingFrontend::Append(const std::string& line) {
  if (recordPath.empty()) return;
  std::ofstream out(recordPath, std::ios::app | std::ios::binary);
  out << line << '\n';
  out.flush();
}

ui::MessageAnswer RecordingFrontend::ShowMessage(const ui::MessageBox& message) {
  const ui::MessageButtons buttons = message.Buttons();
  const bool owned = message.Owned();
  const std::string& text = message.text;
  const std::string& caption = message.caption;
  RecordedBox box{text, caption, buttons, owned, message.kind};
  std::function<ui::MessageAnswer(const RecordedBox&)> fn;
  ui::MessageAnswer answer =
      buttons == ui::MessageButtons::Ok ? ui::MessageAnswer::Ok : ui::MessageAnswer::No;
  {
    std::lock_guard lock(mutex);
    boxes.push_back(box);
    Append(std::string("BOX\t") + (owned ? "owned" : "unowned") + "\t" +
           (buttons == ui::MessageButtons::Ok ? "ok" : "yesno") + "\t" + Escape(caption) + "\t" +
           Escape(text) + "\t" + std::to_string(static_cast<int>(message.kind)));
    fn = answerer;
    // Only a Yes/No box uses up a scripted answer: with one in the queue, an OK box and two Yes/No
    // boxes in turn get Ok, the scripted answer and No.
    if (!fn && buttons == ui::MessageButtons::YesNo && !answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
  }
  // Called without the mutex, since the answerer may block or call Boxes() itself.
  return fn ? fn(box) : answer;
}

void RecordingFrontend::ReportReason(const std::string& line) {
  std::lock_guard lock(mutex);
  Append("REASON\t" + Escape(line));
}

void RecordingFrontend::EndProcess(int exitCode) {
  std::lock_guard exitLock(exitMutex);  // a second caller waits for the end
  {
    std::lock_guard lock(mutex);
    Append("EXIT\t" + std::to_string(exitCode));
  }
  // _Exit does not promise to flush stdio, and it runs no destructors, so exitMutex stays locked
  // and a second caller never records its code.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

std::vector<RecordedBox> RecordingFrontend::Boxes() const {
  std::lock_guard lock(mutex);
  return boxes;
}

FrontendRecord RecordingFrontend::ReadRecord(const std::string& recordPath) {
  FrontendRecord record;
  std::ifstream in(recordPath, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() == 6 && fields[0] == "BOX") {
      // The line holds the caption before the text, while RecordedBox starts with the text.
      record.boxes.push_back(RecordedBox{
          Unescape(fields[4]), Unescape(fields[3]),
          fields[2] == "ok" ? ui::MessageButtons::Ok : ui::MessageButtons::YesNo,
          fields[1] == "owned", static_cast<ui::MessageKind>(std::atoi(fields[5].c_str()))});
    } else if (fields.size() == 2 && fields[0] == "REASON") {
      record.reasons.push_back(Unescape(fields[1]));
    } else if (fields.size() == 2 && fields[0] == "EXIT") {
      record.exitCode = std::atoi(fields[1].c_str());
    }
  }
  return record;
}

}  // namespace mendwell::test
