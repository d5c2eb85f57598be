// The tab control: a row of tabs over a framed pane. Like its Windows model it only
// selects; the pages are separate children placed inside its client area and shown or
// hidden by their own models.
#pragma once

#include <QTabBar>
#include <QWidget>
#include <string>
#include <vector>

namespace mendwell::gui {

class TabControlView : public QWidget {
  Q_OBJECT

 public:
  explicit TabControlView(QWidget* parent = nullptr);

  // Shows the tab texts and the selection without emitting selectionChanged.
  void SetTabs(const std::vector<std::string>& texts, int selection);
  QTabBar* TabBar() const { return tabBar; }
  // Where the pages go: the client area less 10 pixels left and right, 25 at the top
  // and 10 at the bottom, those margins multiplied by scale; never over the tabs.
  QRect PageRect() const;
  // The scale of a window shrunk to fit its screen (1: the model's pixel sizes); the
  // tab row takes the height of the current font.
  void SetScale(double factor);

 signals:
  // The user chose another tab.
  void selectionChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTabBar* tabBar;
  double scale = 1;
};

}  // namespace mendwell::gui
