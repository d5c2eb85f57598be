// What the repair asks of a front end: message boxes answered by a person, a dialog
// or a flag, the reason of a failure, and the end of the process.
#pragma once

#include <string>

namespace mendwell::ui {

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// The button of an answer, as every front end labels it and the log names it: "确定", "是",
// "否".
inline const char* AnswerText(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Ok:
      return "确定";
    case MessageAnswer::Yes:
      return "是";
    case MessageAnswer::No:
      return "否";
  }
  return "确定";
}

// The title of the folder chooser a window shows when it was started without an
// installation (an installed program has no client beside it).
inline constexpr const char* kChooseInstallFolderTitle = "请选择要修复的游戏客户端安装目录";

// What a message box is for: a front end answers by this, never by its text.
enum class MessageKind {
  Failure,      // something failed: an OK box without owner window
  ConfirmExit,  // "您确定退出修复吗？": Yes or No, owned by the main window
  AskRestore,   // "下载还未完成，您希望恢复修复前的状态吗？": Yes or No, owned
  Restored,     // the installation is as it was before the repair: OK, owned
};

struct MessageBox {
  MessageKind kind = MessageKind::Failure;
  std::string text;     // shown as it is
  std::string caption;  // the window title
  // The buttons, and whether the box belongs to the main window: both follow the kind.
  MessageButtons Buttons() const {
    return kind == MessageKind::Failure || kind == MessageKind::Restored ? MessageButtons::Ok
                                                                         : MessageButtons::YesNo;
  }
  bool Owned() const { return kind != MessageKind::Failure; }
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  // Shows a message box and waits for the answer. May be called from any thread.
  virtual MessageAnswer ShowMessage(const MessageBox& box) = 0;
  // Why a failure happened, beyond its message box (the metainfo download's reason). The
  // main dialog also puts it on the log page; a front end without that page shows it
  // here. May be called from any thread.
  virtual void ReportReason(const std::string& /*line*/) {}
  // Ends the process with the exit code, whatever other threads are doing.
  [[noreturn]] virtual void EndProcess(int exitCode) = 0;
};

}  // namespace mendwell::ui
