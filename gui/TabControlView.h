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
  // and 10 at the bottom.
  QRect PageRect() const;

 signals:
  // The user chose another tab.
  void selectionChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTabBar* tabBar;
};

}  // namespace mendwell::gui
