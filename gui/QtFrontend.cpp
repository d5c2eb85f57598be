#include "QtFrontend.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "FocusStyle.h"
#include "ShownText.h"

namespace mendwell::gui {

QtFrontend::QtFrontend() { setObjectName(QStringLiteral("qtFrontend")); }

void QtFrontend::ReportReason(const std::string& line) {
  std::lock_guard lock(reasonsMutex);
  reasons.push_back(line);
}

QString QtFrontend::TakeReasons() {
  std::lock_guard lock(reasonsMutex);
  QStringList lines;
  for (const std::string& line : reasons) lines.append(ShownText(line));
  reasons.clear();
  return lines.join(QLatin1Char('\n'));
}

ui::MessageAnswer QtFrontend::ShowMessage(const ui::MessageBox& message) {
  if (QThread::currentThread() == thread()) return ShowOnGuiThread(message);
  ui::MessageAnswer answer = ui::MessageAnswer::No;
  QMetaObject::invokeMethod(
      this, [&] { answer = ShowOnGuiThread(message); }, Qt::BlockingQueuedConnection);
  return answer;
}

ui::MessageAnswer QtFrontend::ShowOnGuiThread(const ui::MessageBox& message) {
  QWidget* owner = message.Owned() ? mainWindow.data() : nullptr;
  const ui::MessageButtons buttons = message.Buttons();

  QMessageBox box(owner);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setWindowTitle(QString::fromStdString(message.caption));
  box.setTextFormat(Qt::PlainText);  // texts from outside are never read as markup
  box.setText(ShownText(message.text));
  if (message.kind == ui::MessageKind::Failure) {
    // The reason in full sight under the text: the box's 确定 may end the program.
    if (const QString why = TakeReasons(); !why.isEmpty()) {
      box.setInformativeText(why);
      // Plain text like the text above it (the label would guess at markup otherwise).
      if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    }
  }
  // The window is Chinese throughout: the buttons too, whatever the locale.
  if (buttons == ui::MessageButtons::YesNo) {
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)
        ->setText(QString::fromUtf8(ui::AnswerText(ui::MessageAnswer::Yes)));
    box.button(QMessageBox::No)->setText(QString::fromUtf8(ui::AnswerText(ui::MessageAnswer::No)));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  } else {
    // A box with only OK tells of a failure, or that the installation is as before.
    box.setIcon(message.kind == ui::MessageKind::Restored ? QMessageBox::Information
                                                          : QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8(ui::AnswerText(ui::MessageAnswer::Ok)));
  }
  for (QAbstractButton* button : box.buttons()) button->setStyle(ButtonStyle());
  const int pressed = box.exec();
  if (buttons == ui::MessageButtons::Ok) return ui::MessageAnswer::Ok;
  return pressed == QMessageBox::Yes ? ui::MessageAnswer::Yes : ui::MessageAnswer::No;
}

std::optional<std::string> QtFrontend::AskInstallationFolder() {
  const QString folder = QFileDialog::getExistingDirectory(
      nullptr, QString::fromUtf8(ui::kChooseInstallFolderTitle), QDir::homePath());
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

void QtFrontend::EndProcess(int exitCode) {
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace mendwell::gui
