#include "app/RollbackCommand.h"

#include "app/CommandLog.h"
#include "app/SupportLogHeader.h"
#include "config/RepairConfig.h"
#include "fs/FileHelpers.h"
#include "fs/InstallFolder.h"
#include "fs/InstallLock.h"
#include "repair/ReasonTexts.h"
#include "repair/journal/UndoJournal.h"

namespace mendwell {

namespace {

// What the replay came to, with what its sentence names.
struct Replayed {
  RollbackOutcome outcome;
  std::string why;         // Refused: the reason and where
  JournalRefusal refusal;  // Refused: the same as data; salvaged: the damage passed
  std::string failedPath;  // Failed
};

Replayed RollBackLocked(const std::string& installDir, const std::string& metainfoName,
                        bool salvage) {
  Replayed replayed;
  RollbackOutcome& outcome = replayed.outcome;
  outcome.journalPath = JournalPathOf(installDir);
  if (LockInstallation(installDir) == InstallLockResult::Taken) {
    outcome.kind = RollbackOutcome::Kind::Locked;
    return replayed;
  }
  const ReplayResult result = salvage ? SalvageJournal(installDir) : RollBackJournal(installDir);
  outcome.salvaged = result.salvaged;
  replayed.refusal = result.refusal;
  if (result.status == ReplayStatus::Restored || result.status == ReplayStatus::NoJournal)
    DeleteFileAt(installDir + kSeparator + metainfoName);
  switch (result.status) {
    case ReplayStatus::Restored:
      outcome.kind = RollbackOutcome::Kind::Restored;
      break;
    case ReplayStatus::NoJournal:
      outcome.kind = RollbackOutcome::Kind::NoJournal;
      break;
    case ReplayStatus::Damaged:
    case ReplayStatus::Foreign:
      outcome.kind = RollbackOutcome::Kind::Refused;
      replayed.why = JournalRefusalReason(result.refusal);
      break;
    case ReplayStatus::Failed:
      outcome.kind = RollbackOutcome::Kind::Failed;
      replayed.failedPath = result.failedPath;
      break;
  }
  return replayed;
}

// The outcome in a sentence, e.g. "/games/client已恢复到修复前的状态".
std::string RollbackText(const Replayed& replayed, const std::string& installDir) {
  const RollbackOutcome& outcome = replayed.outcome;
  const JournalRefusal& refusal = replayed.refusal;
  switch (outcome.kind) {
    case RollbackOutcome::Kind::Restored:
      if (!outcome.salvaged) return installDir + "已恢复到修复前的状态";
      if (refusal.salvage->whole)
        return installDir + "已恢复到修复前的状态：撤销日志在第" + std::to_string(refusal.offset) +
               "字节处损坏，但它之前的记录完好，包含封存的全部内容";
      return "撤销日志第" + std::to_string(refusal.salvage->verifiedEnd) +
             "字节之前的记录已恢复到" + installDir +
             "；之后的记录已丢失，它们记录的文件可能仍与修复前不同（再次修复可使所有文件正确）";
    case RollbackOutcome::Kind::Locked:
      return "修复程序正在修复" + installDir + "，请等它结束后再恢复";
    case RollbackOutcome::Kind::NoJournal:
      return "没有需要恢复的修复（" + outcome.journalPath + "不存在或没有封存）";
    case RollbackOutcome::Kind::Refused: {
      const std::string text =
          "撤销日志" + outcome.journalPath + "无法使用，没有改动任何文件：" + replayed.why;
      if (refusal.salvage && refusal.salvage->verifiedEnd > 0)
        return text + "。要恢复损坏之前的记录中保存的数据，请运行“mendwell-cli --install-dir " +
               installDir + " --rollback --salvage”";
      if (refusal.handedOver)
        return text + "。请保留" + kBackupFolderName +
               "目录：修复前的安装目录只记录在这个撤销日志中";
      return text;
    }
    case RollbackOutcome::Kind::Failed:
      break;
  }
  return "文件" + replayed.failedPath +
         "无法恢复（其他文件已恢复）；撤销日志仍然保留，请在这个文件可以写入后再次运行"
         "“mendwell-cli --rollback”";
}

}  // namespace

RollbackOutcome RunRollbackCommand(const std::string& installDir, const std::string& metainfoName,
                                   bool salvage) {
  Replayed replayed = RollBackLocked(installDir, metainfoName, salvage);
  replayed.outcome.text = RollbackText(replayed, installDir);
  CommandLog log(installDir);
  for (const std::string& line : SupportLogHeader(GetRepairConfig().rateLimits)) log.Line(line);
  log.Line("mendwell rollback of " + installDir);
  log.Line(replayed.outcome.text);
  return replayed.outcome;
}

}  // namespace mendwell
