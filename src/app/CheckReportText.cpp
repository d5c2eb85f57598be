/*
 * Puts a failed check into the forms a caller shows: a ui::FailureKind, a short refusal name and a
 * sentence for a person. Each function is a plain switch over an enum and keeps no state.
 * FailureText words two kinds here and passes the others, with the matching part of the failure,
 * to shared text functions.
 */
#include "app/CheckReportText.h"

#include "app/CheckCommand.h"
#include "repair/ReasonTexts.h"

namespace mendwell {

ui::FailureKind FailureKindOf(InstallCheckFailure::Kind kind) {
  switch (kind) {
    case InstallCheckFailure::Kind::Locked:
      return ui::FailureKind::Locked;
    case InstallCheckFailure::Kind::Fetch:
      return ui::FailureKind::Fetch;
    case InstallCheckFailure::Kind::Metainfo:
      return ui::FailureKind::Metainfo;
    case InstallCheckFailure::Kind::File:
      return ui::FailureKind::File;
    case InstallCheckFailure::Kind::Interrupted:
      return ui::FailureKind::Interrupted;
  }
  // Reached only by a value outside the cases above; without a default label, compilers can warn
  // when a new kind is left out.
  return ui::FailureKind::Error;
}

const char* RefusalName(PlanRefusal refusal) {
  switch (refusal) {
    case PlanRefusal::None:
      return "";
    case PlanRefusal::NotAFile:
      return "not-a-file";
    case PlanRefusal::NoSpace:
      return "no-space";
  }
  return "";
}

std::string FailureText(const InstallCheckFailure& failure, const std::string& installDir,
                        const std::string& torrentUrl) {
  switch (failure.kind) {
    case InstallCheckFailure::Kind::Locked:
      return "修复程序正在修复或检测" + installDir + "，请等它结束后再检测";
    case InstallCheckFailure::Kind::Fetch:
      return DownloadFailureReason(torrentUrl, failure.download);
    case InstallCheckFailure::Kind::Metainfo:
      return MetainfoRefusalReason(torrentUrl, failure.metainfo);
    case InstallCheckFailure::Kind::File:
      return CheckFailureText(failure.file);
    case InstallCheckFailure::Kind::Interrupted:
      return "检测在结束前被中断，没有改动任何文件";
  }
  return {};
}

}  // namespace mendwell
