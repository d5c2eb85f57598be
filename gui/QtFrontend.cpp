#include "QtFrontend.h"

#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace mendwell::gui {

QtFrontend::QtFrontend() { setObjectName(QStringLiteral("qtFrontend")); }

ui::MessageAnswer QtFrontend::ShowMessage(const std::string& text, const std::string& caption,
                                          ui::MessageButtons buttons, bool owned) {
  if (QThread::currentThread() == thread()) return ShowOnGuiThread(text, caption, buttons, owned);
  ui::MessageAnswer answer = ui::MessageAnswer::No;
  QMetaObject::invokeMethod(
      this, [&] { answer = ShowOnGuiThread(text, caption, buttons, owned); },
      Qt::BlockingQueuedConnection);
  return answer;
}

ui::MessageAnswer QtFrontend::ShowOnGuiThread(const std::string& text, const std::string& caption,
                                              ui::MessageButtons buttons, bool owned) {
  QWidget* owner = owned ? mainWindow.data() : nullptr;
  QString body = QString::fromStdString(text);
  body.remove(QLatin1Char('\r'));
  while (body.endsWith(QLatin1Char('\n'))) body.chop(1);

  QMessageBox box(owner);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setWindowTitle(QString::fromStdString(caption));
  box.setTextFormat(Qt::PlainText);  // texts from outside are never read as markup
  box.setText(body);
  if (buttons == ui::MessageButtons::YesNo) {
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setIcon(QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int pressed = box.exec();
  if (buttons == ui::MessageButtons::Ok) return ui::MessageAnswer::Ok;
  return pressed == QMessageBox::Yes ? ui::MessageAnswer::Yes : ui::MessageAnswer::No;
}

void QtFrontend::EndProcess(int exitCode) {
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace mendwell::gui
