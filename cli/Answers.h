// How the terminal front end answers the repair's questions: by flags, never by a person,
// and by the kind of the question, never by its text.
#pragma once

#include "ui/Frontend.h"

namespace mendwell::cli {

// Why the front end gave the cancel command.
enum class LeaveReason {
  None,       // the front end asked nothing: a question now is unexpected
  Interrupt,  // Ctrl-C or SIGTERM during the repair
  Success,    // the repair succeeded and the front end leaves (deleting the backups)
};

enum class OnCancel { Restore, Keep };

// The answer to a message box. A failure is acknowledged. The exit question is Yes
// whenever the front end itself gave the cancel command. The restore question follows
// --on-cancel, except when leaving after success: restoring then would undo a finished
// repair, so it is No. A question the front end did not bring about is answered No,
// which changes nothing.
ui::MessageAnswer AnswerMessage(ui::MessageKind kind, LeaveReason reason, OnCancel onCancel);

}  // namespace mendwell::cli
