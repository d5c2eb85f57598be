// Counts the paint events a widget receives: the window repaints while work runs elsewhere.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace mendwell::test {

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Count() const { return count; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }

 private:
  int count = 0;
};

}  // namespace mendwell::test
