// How the terminal front end answers the repair's questions: by flags, never by a person.
#pragma once

#include <string>

#include "ui/Frontend.h"

namespace mendwell::cli {

inline constexpr const char* kConfirmExitQuestion = "您确定退出修复吗？";
inline constexpr const char* kRestoreQuestion = "下载还未完成，您希望恢复修复前的状态吗？";
inline constexpr const char* kSuccessText = "修复成功完成，请点击【取消修复】按钮退出程序！";

// Why the front end gave the cancel command.
enum class LeaveReason {
  None,       // the front end asked nothing: a question now is unexpected
  Interrupt,  // Ctrl-C or SIGTERM during the repair
  Success,    // the repair succeeded and the front end leaves (deleting the backups)
};

enum class OnCancel { Restore, Keep };

// The answer to a Yes/No question. The exit question is Yes whenever the front end
// itself gave the cancel command. The restore question follows --on-cancel, except
// when leaving after success: restoring then would undo a finished repair, so it is No.
// Unknown questions are answered No, which changes nothing.
ui::MessageAnswer AnswerQuestion(const std::string& text, LeaveReason reason, OnCancel onCancel);

}  // namespace mendwell::cli
